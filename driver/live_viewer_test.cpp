// The viewer on a live clock: the host wakes every wait late, the machine runs in chunks
// ahead of or behind the wall clock, the host stalls. The frames must be those of a virtual
// run: one ScrollToLine a frame, its start address and row scan on the same frame.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ansi/ansi_writer.h"
#include "driver/info_viewer.h"
#include "pc/machine/machine.h"
#include "tests/support/key_presses.h"
#include "tests/support/late_source.h"
#include "tests/support/temp_disk.h"

namespace driver {
namespace {

struct Shown {
  uint16_t start = 0;
  uint8_t presetRowScan = 0;
  bool operator==(const Shown&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Shown& s) {
    return os << "start " << s.start << " row scan " << int{s.presetRowScan};
  }
};

// A ScrollToLine as it ended: its frame, what it wrote, the wall clock then.
struct Call {
  uint64_t frame;
  Shown wrote;
  pc::Time wall;
};

struct LiveRun {
  std::vector<Call> calls;
  std::vector<Shown> frames;  // by frame number
};

LiveRun RunViewerLive(test::LateSource::Options options, std::vector<pc::ScriptedKey> keys) {
  test::TempDisk disk;
  std::string text;
  for (int i = 1; i <= 60; ++i) text += "row " + std::to_string(i) + "\r\n";
  disk.Write("INFO.ANS", text);
  pc::MachineConfig config;
  config.diskRoot = disk.root().string();
  pc::Machine machine(config);
  machine.keyboard.SetScript(std::move(keys));
  ansi::AnsiWriter writer(machine.memory, machine.runtime);
  writer.AnsiInit();

  LiveRun run;
  machine.vga.SetFrameObserver([&](const pc::Frame& f) {
    if (run.frames.size() <= f.number) run.frames.resize(f.number + 1);
    run.frames[f.number] = {f.startAddress, f.presetRowScan};
  });
  test::LateSource source(options);
  machine.vga.SetRetraceEndObserver([&] {
    // The read that ends a call sees the end of its frame's retrace, at the foreground's time.
    const uint64_t frame = pc::PeriodsElapsed(machine.Now(), 1, pc::kVgaFrameHz);
    run.calls.push_back(
        {frame, {machine.vga.startAddress(), machine.vga.presetRowScan()}, source.wall()});
  });
  machine.SetTimeSource(&source);
  RunInfoViewer(machine.facade(), writer, "INFO.ANS");
  // Let the machine latch what the foreground has done.
  machine.SetTimeSource(nullptr);
  machine.RunUntil(std::max(machine.timeline.now, source.wall()) + pc::Millis(100));
  return run;
}

void ExpectPacedFrames(const LiveRun& run, uint64_t stalledFrames) {
  ASSERT_GT(run.calls.size(), 100u);
  // The intro of 60 rows: 36 calls down and 36 up, one frame each.
  EXPECT_EQ(run.calls[71].frame - run.calls[0].frame, 71u);
  uint64_t skipped = 0;
  for (size_t k = 0; k < run.calls.size(); ++k) {
    const Call& c = run.calls[k];
    ASSERT_LT(c.frame, run.frames.size());
    // Start address and row scan of one call on one frame: no tearing.
    EXPECT_EQ(run.frames[c.frame], c.wrote) << "call " << k << " frame " << c.frame;
    if (k == 0) continue;
    const uint64_t step = run.calls[k].frame - run.calls[k - 1].frame;
    EXPECT_GE(step, 1u) << k;  // never two calls on one retrace
    if (step > 1) skipped += step - 1;
    // No burst: each call waits for its retrace on the wall clock too.
    EXPECT_GT(c.wall - run.calls[k - 1].wall, pc::Millis(10)) << k;
  }
  EXPECT_EQ(skipped, stalledFrames);
}

// Keys after the intro that scroll by fractions of a row, so tearing would show.
std::vector<pc::ScriptedKey> ScrollKeys() {
  return test::KeyPresses()
      .Wait(pc::Millis(1500))
      .Press(pc::keys::kDown)
      .Frames(1)
      .Press(pc::keys::kDown)
      .Frames(1)
      .Press(pc::keys::kDown)
      .Frames(20)
      .Press(pc::keys::kUp)
      .Frames(30)
      .Press(pc::keys::kEscape);
}

TEST(LiveViewer, LateWakeUpsGiveTheFramesOfAVirtualRun) {
  struct Case {
    const char* name;
    test::LateSource::Options options;
  };
  const Case cases[] = {
      {"1 ms late", {.lateBy = pc::Millis(1)}},
      {"0 to 2 ms late", {.lateJitter = pc::Millis(2)}},
      {"2048-frame chunks ahead",
       {.lateJitter = pc::Millis(2), .chunk = pc::EventTime(2048, 1, 44100)}},
      {"pacer chunks behind",
       {.lateBy = pc::Millis(1), .chunk = pc::Millis(5), .machineAhead = false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExpectPacedFrames(RunViewerLive(c.options, ScrollKeys()), 0);
  }
}

TEST(LiveViewer, AfterAStallItResumesAtTheNextRetrace) {
  test::LateSource::Options o{.lateJitter = pc::Millis(2), .chunk = pc::EventTime(2048, 1, 44100)};
  o.stallAt = pc::Millis(1200);  // while the text rests after the intro
  o.stallFor = pc::Millis(100);
  const LiveRun run = RunViewerLive(o, ScrollKeys());
  // The frames the stall took are skipped once, not raced through afterwards.
  uint64_t skipped = 0;
  for (size_t k = 1; k < run.calls.size(); ++k)
    skipped += run.calls[k].frame - run.calls[k - 1].frame - 1;
  EXPECT_GE(skipped, 6u);
  EXPECT_LE(skipped, 9u);
  ExpectPacedFrames(run, skipped);
}

}  // namespace
}  // namespace driver
