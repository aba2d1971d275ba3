#include "host/screen/window_screen.h"

#include <SDL.h>

#include "host/screen/frame_render.h"
#include "host/screen/key_layout.h"

namespace host {

namespace {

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

}  // namespace

WindowScreen::~WindowScreen() {
  if (texture_) SDL_DestroyTexture(texture_);
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (window_) SDL_DestroyWindow(window_);
  if (sdlStarted_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::optional<std::string> WindowScreen::Open(const char* title) {
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return std::string("musicdisk: no window: ") + SDL_GetError();
  sdlStarted_ = true;
  const int width = ScreenWidth(narrow_);
  window_ = SDL_CreateWindow(title, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width * scale_,
                             kScreenLines * scale_, 0);
  if (window_ == nullptr) return std::string("musicdisk: no window: ") + SDL_GetError();
  renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ == nullptr) return std::string("musicdisk: no renderer: ") + SDL_GetError();
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                               width, kScreenLines);
  if (texture_ == nullptr) return std::string("musicdisk: no texture: ") + SDL_GetError();
  pixels_.assign(static_cast<size_t>(width) * kScreenLines, 0);
  SDL_StartTextInput();
  return std::nullopt;
}

void WindowScreen::Present(const pc::Frame& frame) {
  const int width = ScreenWidth(narrow_);
  RenderFrame(frame, font_, narrow_, pixels_.data(), static_cast<size_t>(width));
  SDL_UpdateTexture(texture_, nullptr, pixels_.data(), width * static_cast<int>(sizeof(uint32_t)));
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
  SDL_RenderPresent(renderer_);
}

WindowScreen::Input WindowScreen::Poll(const pc::Vga& vga, int waitMs) {
  Input in;
  SDL_Event e;
  bool got = SDL_WaitEventTimeout(&e, waitMs) != 0;
  while (got) {
    if (e.type == SDL_QUIT ||
        (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE)) {
      in.closed = true;
    } else if (e.type == SDL_KEYDOWN) {
      if (const auto key = KeyFor(e.key.keysym)) in.keys.push_back(*key);
    } else if (e.type == SDL_TEXTINPUT) {
      // Printable keys come as text (with the keyboard's layout); space is a key above.
      for (const char* p = e.text.text; *p != '\0'; ++p)
        if (*p > 0x20 && *p < 0x7F) in.keys.push_back(KeyForChar(*p));
    } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
      lastFrame_ = ~uint64_t{0};  // draw again
    }
    got = SDL_PollEvent(&e) != 0;
  }
  if (vga.frameCount() != lastFrame_) {
    const pc::Frame f = vga.LatestFrame();
    lastFrame_ = f.number;
    Present(f);
  }
  return in;
}

}  // namespace host
