#pragma once
// The modes that run in virtual time: the song description, the row timeline and the render.
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "pc/cpu/cpu.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/session.h"

namespace modplay {

// What the song queries tell of a loaded module, as text.
std::string InfoText(player::Player& p);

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
// every row tick and the first change of the song's loop count.
class RowWatch : public pc::InterruptHandler {
 public:
  explicit RowWatch(Session& session);
  ~RowWatch() override;
  void Run() override;

  std::function<void(const RowMark&)> onRow;  // not called once the song has looped
  // After every interrupt the sequencer worked in, also once the song has looped: `songTick`
  // for a tick that belongs to the song.
  std::function<void(bool songTick)> onInterrupt;
  bool looped = false;
  pc::Time loopedAt = 0;  // since playback started

 private:
  // Whether the interrupt that just ran still belongs to the song; sees the loop and the rows.
  bool StillInSong(const player::control::PositionStatus& after, bool rowTick);
  RowMark Mark(const player::control::PositionStatus& after, pc::Time now) const;
  Session& session_;
  uint8_t vector_;
  uint8_t loopCount_;
  uint16_t speedInForce_ = 0;
  bool endsAfterRow_ = false;
};

// Runs the started song until it first loops or `seconds` have passed; returns the time
// played.
pc::Time RunToLoop(Session& session, RowWatch& watch, uint32_t seconds);

// Passes on what the machine mixes from playback's start up to the song's first loop or the
// time limit, whichever comes first, so a render holds the song once through.
class SongWindow : public pc::AudioSink {
 public:
  SongWindow(Session& session, const RowWatch& watch, pc::AudioSink& to, uint32_t seconds);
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
