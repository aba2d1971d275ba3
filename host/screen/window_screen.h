#pragma once
// The text screen in an SDL2 window: the latched frame drawn pixel-exactly (720 x 400, or
// 640 x 400 with 8-dot cells), scaled by the largest whole number the window holds, its shape
// kept; keys as the PC's character and scan code. A frame is presented only when what it
// shows changed (cells, start, row scan, colours, blink phase) or the window was uncovered.
// F11 or Alt+Enter toggle full screen. Closing the window counts as Escape.
//
// Where SDL's renderer would draw with the processor anyway (its software renderer, or GL on
// Mesa's llvmpipe or softpipe, as where there is no GPU), the window draws into its own surface
// instead, scaling the frame itself, and presents only the lines that changed.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "host/screen/font.h"
#include "pc/keyboard/keyboard.h"
#include "pc/vga/vga.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

namespace host {

struct SdlFunctions;

// Why no window can be shown, if none can: SDL2 is not there or cannot start its video, or it
// found only its offscreen or dummy driver (a display it cannot reach) without being asked for
// that driver by SDL_VIDEODRIVER.
std::optional<std::string> WindowUnavailable();

// An image in memory: 0x00RRGGBB pixels, `pitch` bytes a line (a window's surface).
struct PixelImage {
  uint8_t* pixels;
  int width, height, pitch;
};
// Lines `first` to `first + count - 1` of the screen, drawn at (x, y), `width` pixels wide,
// each `scale` lines high.
struct DrawnLines {
  int x, y, width, first, count, scale;
};
// Draws the screen's pixels (`width` a line) into the image, each a square of the largest whole
// scale the image holds, centred; an image smaller than the screen shows its top left corner.
// Only the lines that differ from `shown` are drawn (all of them when it does not hold a
// screen), and `shown` takes them. Gives the runs of lines drawn.
std::vector<DrawnLines> DrawScaled(const std::vector<uint32_t>& pixels, int width,
                                   std::vector<uint32_t>& shown, const PixelImage& to);

class WindowScreen {
 public:
  WindowScreen(Font font, bool narrow, int scale) : font_(font), narrow_(narrow), scale_(scale) {}
  ~WindowScreen();
  WindowScreen(const WindowScreen&) = delete;
  WindowScreen& operator=(const WindowScreen&) = delete;

  // Opens the window; on failure a message for the user.
  std::optional<std::string> Open(const char* title);

  struct Input {
    std::vector<pc::Key> keys;
    bool closed = false;
  };
  // Handles the window's events for up to waitMs milliseconds and draws the latest frame if
  // it is new.
  Input Poll(const pc::Vga& vga, int waitMs);

  // Converts and presents one frame (for the benchmark).
  void Present(const pc::Frame& frame);
  uint64_t presents() const { return presents_; }
  bool fullScreen() const { return fullScreen_; }
  // Whether the window draws into its surface, and how many of the screen's lines it has
  // presented so far there (for tests and the benchmark).
  bool drawsItself() const { return drawsItself_; }
  uint64_t linesPresented() const { return linesPresented_; }

 private:
  // The frame's pixels to the window's surface: the lines that differ from those shown, or all
  // of them after the surface changed.
  void PresentToSurface();
  Font font_;
  bool narrow_;
  int scale_;
  const SdlFunctions* sdl_ = nullptr;  // SDL2, opened by Open
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;
  std::vector<uint32_t> pixels_;
  std::vector<uint32_t> onSurface_;  // the pixels the surface shows (unscaled)
  bool drawsItself_ = false;
  bool surfaceStale_ = true;  // resized, uncovered or new: draw it all
  uint64_t linesPresented_ = 0;
  uint64_t lastFrame_ = ~uint64_t{0};
  std::optional<pc::Frame> shown_;  // what the window shows now
  uint64_t presents_ = 0;
  bool fullScreen_ = false;
  bool sdlStarted_ = false;
};

}  // namespace host
