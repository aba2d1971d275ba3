#include "host/screen/window_screen.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#ifndef __has_feature
#define __has_feature(x) 0  // GCC marks AddressSanitizer with __SANITIZE_ADDRESS__ instead
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define MUSICDISK_LEAK_CHECK 1
#include <sanitizer/lsan_interface.h>
#endif

#include "host/screen/frame_render.h"
#include "pc/machine/machine.h"

namespace host {
namespace {

// SDL's video drivers load Mesa and its kin, which keep some of what they allocate until the
// process ends; the leak check is not theirs to pass.
struct OutsideLeakCheck {
#ifdef MUSICDISK_LEAK_CHECK
  OutsideLeakCheck() {
    __lsan_disable();
  }
  ~OutsideLeakCheck() {
    __lsan_enable();
  }
#endif
};

// A window on SDL's offscreen driver, asked for by name, over a machine whose screen the test
// changes between frames.
struct Shown {
  Shown() : machine(pc::MachineConfig{}), window(BuiltinFont(), false, 1) {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    opened = window.Open("test");
  }
  // Runs the machine for `frames` display frames, polling the window after each.
  void Frames(int frames) {
    for (int i = 0; i < frames; ++i) {
      machine.RunUntil(machine.Now() + pc::EventTime(1, 1, pc::kVgaFrameHz));
      window.Poll(machine.vga, 0);
    }
  }
  pc::Machine machine;
  WindowScreen window;
  std::optional<std::string> opened;
};

TEST(WindowScreen, PresentsOnlyWhenTheFrameOrItsBlinkPhaseChanges) {
  [[maybe_unused]] OutsideLeakCheck unchecked;
  Shown s;
  ASSERT_FALSE(s.opened) << *s.opened;
  s.Frames(2);  // the frame before the first latch, then the first
  const uint64_t first = s.window.presents();
  EXPECT_LE(first, 2u);
  s.Frames(140);  // two seconds of a screen that does not change
  EXPECT_EQ(s.window.presents(), first);

  s.machine.vga.WriteText(0, 'A');
  s.Frames(70);
  EXPECT_EQ(s.window.presents(), first + 1);

  // A blinking cell: drawn, then each turn of the phase (every 16 frames) is drawn.
  s.machine.vga.WriteText(1, 0x87);
  s.Frames(64);
  EXPECT_EQ(s.window.presents(), first + 1 + 1 + 4);

  // Without a blinking cell the phase is not seen, so it draws nothing more.
  s.machine.vga.WriteText(1, 0x07);
  s.Frames(2);
  const uint64_t steady = s.window.presents();
  s.Frames(64);
  EXPECT_EQ(s.window.presents(), steady);

  // A start address or a colour is a change too.
  s.machine.bus.Out16(0x3D4, 0x500D);  // Start Address Low
  s.Frames(3);
  EXPECT_EQ(s.window.presents(), steady + 1);
  s.machine.bus.Out8(0x3C8, 7);
  for (int i = 0; i < 3; ++i) s.machine.bus.Out8(0x3C9, 20);
  s.Frames(3);
  EXPECT_EQ(s.window.presents(), steady + 2);
}

// Where the renderer would draw with the processor (SDL's offscreen driver has no GPU either),
// the window draws into its surface and presents only the lines that changed.
TEST(WindowScreen, DrawingItselfItPresentsOnlyTheLinesThatChanged) {
  [[maybe_unused]] OutsideLeakCheck unchecked;
  Shown s;
  ASSERT_FALSE(s.opened) << *s.opened;
  if (!s.window.drawsItself()) GTEST_SKIP() << "this SDL draws the offscreen window with a GPU";
  for (uint16_t cell = 0; cell < 80 * 26; ++cell)  // a screen full of text, a row below it
    s.machine.vga.WriteText(static_cast<uint16_t>(2 * cell), static_cast<uint8_t>('0' + cell % 40));
  s.Frames(2);
  const uint64_t whole = s.window.linesPresented();
  EXPECT_GE(whole, uint64_t{kScreenLines});  // the first present: all of them
  s.machine.vga.WriteText(3 * 160, '#');     // a cell of text row 3: some of its 16 lines
  s.Frames(2);
  const uint64_t cell = s.window.linesPresented() - whole;
  EXPECT_GT(cell, 0u);
  EXPECT_LE(cell, 16u);
  s.Frames(70);  // a second of nothing new
  EXPECT_EQ(s.window.linesPresented(), whole + cell);
  s.machine.bus.Out16(0x3D4, 0x0108);  // preset row scan 1: every line of text moves up
  s.Frames(2);
  EXPECT_GT(s.window.linesPresented(), whole + cell + kScreenLines / 2);
}

// Drawing itself, the window scales the screen by a whole number into its surface, centred,
// and where the surface is smaller than the screen (a window shrunk below its minimum size by a
// window manager, a full screen on a small display) shows what fits and writes nothing outside.
TEST(WindowScreen, DrawsScaledIntoImagesOfEverySize) {
  constexpr int kWidth = 6, kLines = 4;
  std::vector<uint32_t> screen(kWidth * kLines);
  for (size_t i = 0; i < screen.size(); ++i) screen[i] = static_cast<uint32_t>(i + 1);
  struct Case {
    int width, height, scale, left, top;
  };
  for (const Case c : {Case{6, 4, 1, 0, 0}, Case{15, 11, 2, 1, 1}, Case{20, 8, 2, 4, 0},
                       Case{4, 3, 1, 0, 0}, Case{1, 1, 1, 0, 0}, Case{11, 3, 1, 2, 0}}) {
    SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
    std::vector<uint32_t> image(static_cast<size_t>(c.width * c.height), 0);  // exactly its size
    std::vector<uint32_t> shown;
    const PixelImage to{reinterpret_cast<uint8_t*>(image.data()), c.width, c.height, c.width * 4};
    const std::vector<DrawnLines> drawn = DrawScaled(screen, kWidth, shown, to);
    for (int y = 0; y < c.height; ++y) {
      for (int x = 0; x < c.width; ++x) {
        const int sx = (x - c.left) / c.scale, sy = (y - c.top) / c.scale;
        const bool inside = x >= c.left && y >= c.top && sx < kWidth && sy < kLines;
        EXPECT_EQ(image[y * c.width + x], inside ? screen[sy * kWidth + sx] : 0u) << x << "," << y;
      }
    }
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].count, std::min(kLines, c.height / c.scale));
    EXPECT_EQ(shown.size(), screen.size());
    EXPECT_TRUE(DrawScaled(screen, kWidth, shown, to).empty());  // nothing new
    screen[2 * kWidth + 3] += 100;  // line 2 changes: it alone is drawn
    const std::vector<DrawnLines> again = DrawScaled(screen, kWidth, shown, to);
    screen[2 * kWidth + 3] -= 100;
    if (c.height / c.scale <= 2) {
      EXPECT_TRUE(again.empty());
    } else {
      ASSERT_EQ(again.size(), 1u);
      EXPECT_EQ(again[0].first, 2);
      EXPECT_EQ(again[0].count, 1);
      EXPECT_EQ(again[0].y, c.top + 2 * c.scale);
    }
  }
}

TEST(WindowScreen, AnUnreachableDisplayLeavesNoWindow) {
  [[maybe_unused]] OutsideLeakCheck unchecked;
  unsetenv("SDL_VIDEODRIVER");
  setenv("DISPLAY", ":9973", 1);  // no server there
  unsetenv("WAYLAND_DISPLAY");
  const auto why = WindowUnavailable();
  ASSERT_TRUE(why);
  EXPECT_FALSE(why->empty());
  // Asked for by name, the offscreen driver is what the caller wants.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  EXPECT_FALSE(WindowUnavailable());
}

}  // namespace
}  // namespace host

namespace host {
namespace {

SDL_Event KeyDown(SDL_Keycode sym, uint16_t mod) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = sym;
  e.key.keysym.mod = mod;
  return e;
}

// F11 and Alt+Enter toggle full screen and are no keys of the PC's; Enter alone is one.
TEST(WindowScreen, FullScreenKeysToggleAndAreNotPassedOn) {
  [[maybe_unused]] OutsideLeakCheck unchecked;
  Shown s;
  ASSERT_FALSE(s.opened) << *s.opened;
  struct Case {
    SDL_Keycode sym;
    uint16_t mod;
    bool fullScreen;
    size_t keys;
  };
  const Case cases[] = {{SDLK_F11, KMOD_NONE, true, 0},
                        {SDLK_F11, KMOD_NONE, false, 0},
                        {SDLK_RETURN, KMOD_LALT, true, 0},
                        {SDLK_RETURN, KMOD_NONE, true, 1},
                        {SDLK_RETURN, KMOD_RALT, false, 0}};
  for (const Case& c : cases) {
    SDL_Event e = KeyDown(c.sym, c.mod);
    SDL_PushEvent(&e);
    const auto in = s.window.Poll(s.machine.vga, 0);
    EXPECT_EQ(s.window.fullScreen(), c.fullScreen) << c.sym << " " << c.mod;
    ASSERT_EQ(in.keys.size(), c.keys) << c.sym << " " << c.mod;
    if (c.keys) {
      EXPECT_EQ(in.keys[0], pc::keys::kEnter);
    }
  }
}

}  // namespace
}  // namespace host
