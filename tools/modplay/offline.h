#pragma once
// The modes that run in virtual time: the song description, the row timeline and the render.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/session.h"

namespace modplay {

// What the song queries tell of a loaded module, as text; `length` is its line.
std::string InfoText(player::Player& p, const std::string& length);

// One row as the sequencer took it.
struct RowMark {
  uint16_t order;  // its position in the file's order list, markers counted
  uint16_t index;  // its index in the song's order list
  uint8_t pattern;
  uint8_t row;
  uint16_t speed;  // in force for the row: a speed-0 stop leaves the one before
  uint16_t tempo;
  pc::Time time;  // since playback started
};

// Sits in the timer's vector in front of the sequencer's handler while playback runs: sees
// every row tick, each time the song counts a loop, and the song's own time.
class RowWatch : public pc::InterruptHandler {
 public:
  // The song ends after `passes` times through (0: never, unless it stops itself).
  explicit RowWatch(Session& session, uint32_t passes = 1);
  ~RowWatch() override;
  void Run() override;

  std::function<void(const RowMark&)> onRow;  // not called once the song has looped
  // After every interrupt the sequencer worked in, also once the song has looped: `songTick`
  // for a tick that belongs to the song's first pass.
  std::function<void(bool songTick)> onInterrupt;
  bool looped = false;    // the first pass is over
  pc::Time loopedAt = 0;  // since playback started
  uint32_t loops = 0;     // passes completed
  // The passes asked for are over, or the song stopped itself (a speed-0 command).
  bool ended = false;
  pc::Time endedAt = 0;  // since playback started

  // The song's own time at `now` (the machine's): since playback started, without the time it
  // stood paused.
  pc::Time SongTime(pc::Time now) const;
  // The song's time at the last interrupt, for a thread that does not run the machine (with
  // the interrupts held off).
  pc::Time SongTimeNow() const { return lastInterrupt_ - paused_; }
  // The machine's time (since playback started) at which the song's time reaches `songTime`,
  // if it plays on without a pause from now.
  pc::Time MachineTimeOf(pc::Time songTime) const { return songTime + paused_; }
  // When each row first played in the song's first pass, in song time (kNotPlayed for one
  // that did not), by order * 256 + row; recorded from the construction on.
  static constexpr pc::Time kNotPlayed = ~pc::Time{0};
  void RecordRows() { rowTimes_.assign(size_t{256} * 256, kNotPlayed); }
  const std::vector<pc::Time>& rowTimes() const { return rowTimes_; }
  // The last row a row tick played and its song time.
  struct LastRow {
    uint16_t order = 0, row = 0;
    pc::Time songTime = 0;
    bool played = false;
  };
  LastRow lastRow() const { return lastRow_; }

 private:
  // Whether the interrupt that just ran still belongs to the song's first pass; sees the
  // loops and the rows.
  bool SeeTick(const player::control::PositionStatus& after, bool rowTick, pc::Time now);
  void SeeRow(const player::control::PositionStatus& s, pc::Time now, bool firstPass);
  void PassEnds(pc::Time now, bool stopped);
  RowMark Mark(const player::control::PositionStatus& after, pc::Time now) const;
  Session& session_;
  uint8_t vector_;
  uint32_t passes_;
  uint8_t loopCount_;
  uint16_t speedInForce_ = 0;
  bool endsAfterRow_ = false;
  pc::Time lastInterrupt_ = 0;  // since playback started
  pc::Time paused_ = 0;         // the time between interrupts the sequencer stood still
  LastRow lastRow_;
  std::vector<pc::Time> rowTimes_;
};

// Runs the started song until its watch says it has ended or `seconds` have passed since
// `from` (after its start); returns the time played.
pc::Time RunToLoop(Session& session, RowWatch& watch, uint32_t seconds, pc::Time from = 0);

// Runs the started song silently (what is mixed goes nowhere) to `at` after its start, or
// until it ends first; false when it ended.
bool RunSilentlyTo(Session& session, RowWatch& watch, pc::Time at);

// The song's length: from the start of playback to where it first loops (or stops itself),
// as a render ends. Unknown when that is not within `seconds`, or when `cancel` turns true.
// With `rowTimes`, also when each row first played (RowWatch::rowTimes).
struct SongLength {
  bool known = false;
  pc::Time time = 0;
  bool stops = false;  // the song stops itself rather than loops
};
SongLength MeasureLength(Session& session, uint32_t seconds,
                         const std::atomic<bool>* cancel = nullptr,
                         std::vector<pc::Time>* rowTimes = nullptr);
// "2:53.218, to where it first loops", or why the length is not known.
std::string LengthText(const SongLength& length, uint32_t seconds);

// A time as a clock shows it: "1:02.3" with one decimal, "1:02.345" with three; hours too
// when there are any ("1:02:03.4").
std::string ClockText(pc::Time t, int decimals);

// Passes on what the machine mixes from `from` after playback's start up to the song's end
// (its watch says when) or the time limit, whichever comes first, so a render holds the song
// once through (or as many times as the watch lets it play).
class SongWindow : public pc::AudioSink {
 public:
  SongWindow(Session& session, const RowWatch& watch, pc::AudioSink& to, uint32_t seconds,
             pc::Time from = 0);
  ~SongWindow() override { Flush(); }
  void Write(const int16_t* stereo, size_t frames) override;
  // Passes on what is held back: the machine mixes in small pieces, a file wants large ones.
  void Flush();
  uint64_t framesPassed() const { return passed_; }

 private:
  uint64_t Frame(pc::Time sinceStart) const;
  Session& session_;
  const RowWatch& watch_;
  pc::AudioSink& to_;
  uint64_t at_;     // the machine's frame count at the next write
  uint64_t first_;  // the first frame of playback
  uint64_t limit_;  // the frame at the time limit
  uint64_t passed_ = 0;
  std::vector<int16_t> held_;
};

inline constexpr const char* kTimelineHeader = "# order pattern row speed tempo seconds";
// One timeline line: the numbers of the header, seconds with three decimals.
std::string TimelineLine(const RowMark& mark);

}  // namespace modplay
