#pragma once
// The tick trace: one line of text per tick of the song, the sequencer's state and each
// voice's registers as the card reports them, so two builds can be compared tick by tick.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/modplay/offline.h"
#include "tools/modplay/session.h"

namespace modplay {

// The first line of every trace: the fields of a line, by name.
inline constexpr const char* kTraceHeader =
    "# tick order row speed tempo global | period volume pan action voice-control "
    "frequency-control start end current current-volume volume-control pan-position | ...";

// Collects the trace of a started song through its RowWatch: a tick's line is complete once
// the card has been programmed for it, at the tick's 5th interrupt, and is then handed on.
class TraceRecorder {
 public:
  TraceRecorder(Session& session, RowWatch& watch, std::function<void(const std::string&)> out);
  // After RunToLoop: lets the last tick reach its voice stage, and hands on its line.
  void Finish();

 private:
  void OnInterrupt(bool songTick);
  void Complete();
  Session& session_;
  std::function<void(const std::string&)> out_;
  uint32_t tick_ = 0;
  std::string pending_;  // the tick's sequencer fields; the card's registers follow at its stage
  std::vector<std::string> channels_;
};

// The whole trace of a loaded song, header first: playback started, run to its first loop or
// `seconds`.
std::string TraceSong(Session& session, uint32_t seconds);

// Where two traces first part: the line (from 1), the tick and channel (-1: the song's fields),
// the field's name and both values.
struct TraceDifference {
  size_t line = 0;
  int64_t tick = -1;
  int channel = -1;
  std::string field, expected, actual;
  std::string Describe() const;
};
std::optional<TraceDifference> CompareTraces(std::string_view expected, std::string_view actual);

}  // namespace modplay
