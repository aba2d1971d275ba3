#include "host/screen/window_screen.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "host/dynlib/sdl.h"
#include "host/screen/frame_render.h"
#include "host/screen/key_layout.h"

namespace host {

namespace {

// SDL's drivers that show nothing on any screen.
bool Invisible(const char* driver) {
  return driver != nullptr &&
         (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}

// Whether SDL was told to use `driver` by name.
bool AskedFor(const char* driver) {
  const char* wanted = std::getenv("SDL_VIDEODRIVER");
  return wanted != nullptr && driver != nullptr && strcasecmp(wanted, driver) == 0;
}

std::optional<std::string> NoRealDisplay(const SdlFunctions& sdl) {
  const char* driver = sdl.GetCurrentVideoDriver();
  if (Invisible(driver) && !AskedFor(driver)) {
    const char* display = std::getenv("DISPLAY");
    return std::string("SDL reached no display") +
           (display != nullptr ? std::string(" (DISPLAY=") + display + ")" : std::string()) +
           " and has only its " + driver + " driver";
  }
  return std::nullopt;
}

std::optional<pc::Key> KeyFor(const SDL_Keysym& k) {
  namespace keys = pc::keys;
  switch (k.sym) {
    case SDLK_ESCAPE:
      return keys::kEscape;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return keys::kEnter;
    case SDLK_SPACE:
      return keys::kSpace;
    case SDLK_HOME:
      return keys::kHome;
    case SDLK_END:
      return keys::kEnd;
    case SDLK_UP:
      return keys::kUp;
    case SDLK_DOWN:
      return keys::kDown;
    case SDLK_PAGEUP:
      return keys::kPageUp;
    case SDLK_PAGEDOWN:
      return keys::kPageDown;
    default:
      return std::nullopt;
  }
}

// Whether the renderer draws with the processor: SDL's software renderer, or GL on one of Mesa's
// software rasterisers. Its GL context is current once it is made.
bool DrawsWithTheProcessor(const SdlFunctions& sdl, SDL_Renderer* renderer) {
  SDL_RendererInfo info;
  if (sdl.GetRendererInfo(renderer, &info) != 0) return false;
  if (info.flags & SDL_RENDERER_SOFTWARE) return true;
  if (info.name == nullptr || std::strncmp(info.name, "opengl", 6) != 0) return false;
  using GetString = const unsigned char* (*)(unsigned int);
  const auto getString = reinterpret_cast<GetString>(sdl.GL_GetProcAddress("glGetString"));
  if (getString == nullptr) return false;
  constexpr unsigned int kGlRenderer = 0x1F01;
  const auto* name = reinterpret_cast<const char*>(getString(kGlRenderer));
  return name != nullptr &&
         (std::strstr(name, "llvmpipe") != nullptr || std::strstr(name, "softpipe") != nullptr ||
          std::strstr(name, "Software Rasterizer") != nullptr);
}

// Without a Wayland display SDL's Wayland driver has nothing to find, and its library says so on
// standard error: only X is tried then, unless SDL_VIDEODRIVER says otherwise.
void SkipAbsentWayland(const SdlFunctions& sdl) {
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if (std::getenv("SDL_VIDEODRIVER") == nullptr && (wayland == nullptr || *wayland == '\0'))
    sdl.SetHint(SDL_HINT_VIDEODRIVER, "x11,offscreen,dummy");
}

}  // namespace

WindowScreen::~WindowScreen() {
  if (sdl_ == nullptr) return;
  if (texture_) sdl_->DestroyTexture(texture_);
  if (renderer_) sdl_->DestroyRenderer(renderer_);
  if (window_) sdl_->DestroyWindow(window_);
  if (sdlStarted_) sdl_->QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> WindowUnavailable() {
  std::string error;
  const SdlFunctions* sdl = Sdl(&error);
  if (sdl == nullptr) return "a window needs " + error;
  SkipAbsentWayland(*sdl);
  if (sdl->InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string(sdl->GetError());
  auto why = NoRealDisplay(*sdl);
  sdl->QuitSubSystem(SDL_INIT_VIDEO);
  return why;
}

std::optional<std::string> WindowScreen::Open(const char* title) {
  std::string error;
  sdl_ = Sdl(&error);
  if (sdl_ == nullptr) return "musicdisk: no window: a window needs " + error;
  const SdlFunctions& sdl = *sdl_;
  SkipAbsentWayland(sdl);
  if (sdl.InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::string("musicdisk: no window: ") + sdl.GetError();
  sdlStarted_ = true;
  if (const auto why = NoRealDisplay(sdl)) return "musicdisk: no window: " + *why;
  const int width = ScreenWidth(narrow_);
  window_ = sdl.CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale_,
                             kScreenLines * scale_, SDL_WINDOW_RESIZABLE);
  if (window_ == nullptr) return std::string("musicdisk: no window: ") + sdl.GetError();
  renderer_ = sdl.CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return std::string("musicdisk: no renderer: ") + sdl.GetError();
  pixels_.assign(static_cast<size_t>(width) * kScreenLines, 0);
  if (DrawsWithTheProcessor(sdl, renderer_)) {
    // Drawing through GL would only add the rasteriser's work to ours: the surface it is, as a
    // plain image (no renderer behind it), if it has the frame's pixel form.
    sdl.DestroyRenderer(renderer_);
    renderer_ = nullptr;
    sdl.SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    const SDL_Surface* surface = sdl.GetWindowSurface(window_);
    if (surface != nullptr && surface->format->BytesPerPixel == 4 &&
        surface->format->Rmask == 0xFF0000 && surface->format->Gmask == 0xFF00 &&
        surface->format->Bmask == 0xFF && !SDL_MUSTLOCK(surface)) {
      drawsItself_ = true;
      sdl.SetWindowMinimumSize(window_, width, kScreenLines);
      sdl.StartTextInput();
      return std::nullopt;
    }
    renderer_ = sdl.CreateRenderer(window_, -1, 0);  // no such surface: the renderer after all
    if (renderer_ == nullptr) return std::string("musicdisk: no renderer: ") + sdl.GetError();
  }
  sdl.SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  // However the window is sized, the screen keeps its shape at a whole multiple, centred.
  sdl.RenderSetLogicalSize(renderer_, width, kScreenLines);
  sdl.RenderSetIntegerScale(renderer_, SDL_TRUE);
  sdl.SetWindowMinimumSize(window_, width, kScreenLines);
  texture_ = sdl.CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, kScreenLines);
  if (texture_ == nullptr) return std::string("musicdisk: no texture: ") + sdl.GetError();
  sdl.StartTextInput();
  return std::nullopt;
}

void WindowScreen::Present(const pc::Frame& frame) {
  const SdlFunctions& sdl = *sdl_;
  const int width = ScreenWidth(narrow_);
  RenderFrame(frame, font_, narrow_, pixels_.data(), static_cast<size_t>(width));
  if (drawsItself_) {
    PresentToSurface();
    ++presents_;
    return;
  }
  sdl.UpdateTexture(texture_, nullptr, pixels_.data(), width * static_cast<int>(sizeof(uint32_t)));
  sdl.RenderClear(renderer_);
  sdl.RenderCopy(renderer_, texture_, nullptr, nullptr);
  sdl.RenderPresent(renderer_);
  ++presents_;
}

std::vector<DrawnLines> DrawScaled(const std::vector<uint32_t>& pixels, int width,
                                   std::vector<uint32_t>& shown, const PixelImage& to) {
  const int lines = static_cast<int>(pixels.size()) / width;
  const int scale = std::max(1, std::min(to.width / width, to.height / lines));
  const int left = std::max(0, (to.width - width * scale) / 2);
  const int top = std::max(0, (to.height - lines * scale) / 2);
  // What fits: all of it unless the image is smaller than the screen.
  const int columns = std::min(width, to.width / scale);
  const int rows = std::min(lines, to.height / scale);
  const auto row = [&](int y) { return reinterpret_cast<uint32_t*>(to.pixels + y * to.pitch); };
  if (shown.size() != pixels.size()) shown.assign(pixels.size(), ~uint32_t{0});  // all differ
  std::vector<DrawnLines> drawn;
  const auto same = [&](int l) {
    return std::equal(pixels.begin() + l * width, pixels.begin() + (l + 1) * width,
                      shown.begin() + l * width);
  };
  for (int line = 0; line < rows;) {
    if (same(line)) {
      ++line;
      continue;
    }
    const int first = line;
    for (; line < rows && !same(line); ++line) {
      const uint32_t* from = pixels.data() + line * width;
      uint32_t* out = row(top + line * scale) + left;
      for (int x = 0; x < columns; ++x) std::fill_n(out + x * scale, scale, from[x]);
      for (int k = 1; k < scale; ++k)
        std::copy_n(out, columns * scale, row(top + line * scale + k) + left);
      std::copy_n(from, width, shown.begin() + line * width);
    }
    drawn.push_back({left, top + first * scale, columns * scale, first, line - first, scale});
  }
  return drawn;
}

void WindowScreen::PresentToSurface() {
  const SdlFunctions& sdl = *sdl_;
  SDL_Surface* surface = sdl.GetWindowSurface(window_);  // a new one after a resize
  if (surface == nullptr) return;
  const PixelImage image{static_cast<uint8_t*>(surface->pixels), surface->w, surface->h,
                         surface->pitch};
  if (surfaceStale_) {
    for (int y = 0; y < image.height; ++y)  // the border
      std::fill_n(reinterpret_cast<uint32_t*>(image.pixels + y * image.pitch), image.width, 0);
    onSurface_.clear();  // all to be drawn
  }
  const std::vector<DrawnLines> drawn =
      DrawScaled(pixels_, ScreenWidth(narrow_), onSurface_, image);
  // Each run of changed lines presented as one rectangle, or the whole surface after a change.
  std::vector<SDL_Rect> rects;
  for (const DrawnLines& d : drawn) {
    rects.push_back({d.x, d.y, d.width, d.count * d.scale});
    linesPresented_ += static_cast<uint64_t>(d.count);
  }
  if (surfaceStale_) {
    rects.assign(1, {0, 0, image.width, image.height});
    surfaceStale_ = false;
  }
  if (!rects.empty())
    sdl.UpdateWindowSurfaceRects(window_, rects.data(), static_cast<int>(rects.size()));
}

WindowScreen::Input WindowScreen::Poll(const pc::Vga& vga, int waitMs) {
  const SdlFunctions& sdl = *sdl_;
  Input in;
  SDL_Event e;
  bool got = sdl.WaitEventTimeout(&e, waitMs) != 0;
  while (got) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      in.closed = true;
    } else if (e.type == SDL_KEYDOWN) {
      const SDL_Keysym& k = e.key.keysym;
      const bool alt = (k.mod & KMOD_ALT) != 0;
      if (k.sym == SDLK_F11 || (alt && (k.sym == SDLK_RETURN || k.sym == SDLK_KP_ENTER))) {
        if (e.key.repeat == 0) {
          fullScreen_ = !fullScreen_;
          sdl.SetWindowFullscreen(window_, fullScreen_ ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
          shown_.reset();
          surfaceStale_ = true;
        }
      } else if (const auto key = KeyFor(k)) {
        in.keys.push_back(*key);
      }
    } else if (e.type == SDL_TEXTINPUT) {
      // Printable keys come as text (with the keyboard's layout); space is a key above.
      for (const char* p = e.text.text; *p != '\0'; ++p)
        if (*p > 0x20 && *p < 0x7F) in.keys.push_back(KeyForChar(*p));
    } else if (e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                                             e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)) {
      shown_.reset();  // draw again
      surfaceStale_ = true;
    }
    got = sdl.PollEvent(&e) != 0;
  }
  if (vga.frameCount() != lastFrame_ || !shown_) {
    pc::Frame f = vga.LatestFrame();
    lastFrame_ = f.number;
    if (!shown_ || !SameLook(f, *shown_)) {
      Present(f);
      shown_ = std::move(f);
    }
  }
  return in;
}

}  // namespace host
