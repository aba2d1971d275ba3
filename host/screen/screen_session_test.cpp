#include "host/screen/screen_session.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include "host/sound/audio.h"

namespace host {
namespace {

// Without a window or sound SDL stays unstarted: no display or sound server is touched.
TEST(ScreenSession, OnlyAWindowStartsSdlVideoAndOnlySdlSoundItsAudio) {
  pc::Machine machine;
  for (const Video video : {Video::kNone, Video::kTerminal}) {
    ScreenOptions options;
    options.video = video;
    bool ran = false;
    // Under the test runner standard input is no terminal, so the terminal refuses.
    RunOnScreen(machine, options, [&] { ran = true; });
    EXPECT_EQ(ran, video == Video::kNone);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
  }
  auto silent = OpenLiveAudio(AudioChoice::kNone, [](std::string_view) {});
  silent->Start(machine);
  machine.WaitUntil(machine.Now() + pc::Millis(20));
  silent->Stop();
  EXPECT_EQ(SDL_WasInit(SDL_INIT_AUDIO), 0u);
  EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

}  // namespace
}  // namespace host
