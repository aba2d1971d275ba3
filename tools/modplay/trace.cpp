#include "tools/modplay/trace.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "player/control/runtime_control.h"

namespace modplay {

namespace {

namespace ctl = player::control;

constexpr pc::Time kStageWait = pc::kNanosPerMilli;  // a step while the last tick's stage waits

// The voice stage that programs the card for a tick comes at the tick's 5th interrupt.
constexpr uint32_t kStartStageInterrupt = 5;

char Action(const ctl::ChannelStatus& ch) {
  switch (ch.voiceAction) {
    case player::core::VoiceAction::kStop:
      return 'x';
    case player::core::VoiceAction::kRestart:
      return 'r';
    case player::core::VoiceAction::kNone:
      break;
  }
  return ch.sampleOffset != 0 ? 'o' : '-';
}

std::string VoiceFields(const player::card::VoiceRegisters& v) {
  char buf[96];
  std::snprintf(buf, sizeof buf, " %x %x %x %x %x %x %x %x", v.voiceControl, v.frequencyControl,
                v.start, v.end, v.current, v.currentVolume, v.volumeControl, v.panPosition);
  return buf;
}

std::vector<std::string_view> Split(std::string_view s, char by) {
  std::vector<std::string_view> parts;
  size_t at = 0;
  while (at <= s.size()) {
    const size_t end = std::min(s.find(by, at), s.size());
    parts.push_back(s.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

std::vector<std::string_view> Words(std::string_view s) {
  std::vector<std::string_view> words;
  for (std::string_view w : Split(s, ' '))
    if (!w.empty()) words.push_back(w);
  return words;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

TraceRecorder::TraceRecorder(Session& session, RowWatch& watch,
                             std::function<void(const std::string&)> out)
    : session_(session), out_(std::move(out)) {
  watch.onInterrupt = [this](bool songTick) { OnInterrupt(songTick); };
}

void TraceRecorder::OnInterrupt(bool songTick) {
  player::Player& p = session_.player;
  if (songTick) {
    const ctl::PositionStatus s = ctl::GetPositionStatus(p);
    Complete();  // a tick that came before the last one's stage (never at a song's tempo)
    // The row a row tick played, which the ticks after it play on in.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%u %u %u %u %u %u", tick_++, s.playedOrder, s.playedRow,
                  s.speed, s.tempo, s.globalVolume);
    pending_ = buf;
    channels_.clear();
    const unsigned n = player::core::PlayedChannels(ctl::GetChannelsUsed(p));
    for (uint16_t c = 0; c < n; ++c) {
      const ctl::ChannelStatus ch = ctl::GetChannelStatus(p, c);
      std::snprintf(buf, sizeof buf, " | %u %u %u %c", ch.period, ch.volume, ch.pan, Action(ch));
      channels_.push_back(buf);
    }
  } else if (ctl::GetTickStatus(p).interruptsSinceTick == kStartStageInterrupt) {
    Complete();
  }
}

void TraceRecorder::Complete() {
  if (pending_.empty()) return;
  for (size_t c = 0; c < channels_.size(); ++c)
    pending_ += channels_[c] +
                VoiceFields(ctl::GetVoiceRegisters(session_.player, static_cast<uint16_t>(c)));
  pending_ += '\n';
  out_(pending_);
  pending_.clear();
}

void TraceRecorder::Finish() {
  const pc::Time until = session_.machine->Now() + 4 * kStartStageInterrupt * kStageWait;
  while (!pending_.empty() && session_.machine->Now() < until)
    session_.machine->RunUntil(session_.machine->Now() + kStageWait);
  Complete();
}

std::string TraceSong(Session& session, uint32_t seconds) {
  std::string out = std::string(kTraceHeader) + "\n";
  RowWatch watch(session);
  TraceRecorder trace(session, watch, [&](const std::string& line) { out += line; });
  RunToLoop(session, watch, seconds);
  trace.Finish();
  return out;
}

std::string TraceDifference::Describe() const {
  std::string where = "line " + std::to_string(line);
  if (tick >= 0) where += ", tick " + std::to_string(tick);
  if (channel >= 0) where += ", channel " + std::to_string(channel + 1);
  return where + ", " + field + ": expected " + expected + ", got " + actual;
}

std::optional<TraceDifference> CompareTraces(std::string_view expected, std::string_view actual) {
  const std::vector<std::string_view> want = Lines(expected), got = Lines(actual);
  // Field names from the header: the song's, then one channel's.
  std::vector<std::string_view> songFields, channelFields;
  if (!want.empty() && want[0].starts_with("# ")) {
    const auto groups = Split(want[0].substr(2), '|');
    songFields = Words(groups[0]);
    if (groups.size() > 1) channelFields = Words(groups[1]);
  }
  for (size_t i = 0; i < std::max(want.size(), got.size()); ++i) {
    TraceDifference d;
    d.line = i + 1;
    if (i >= want.size() || i >= got.size()) {
      d.field = "the trace's end";
      d.expected = i < want.size() ? "a line" : "the end";
      d.actual = i < got.size() ? "a line" : "the end";
      if (i > 0) {
        const auto w = Words(Split(i < want.size() ? want[i] : got[i], '|')[0]);
        if (!w.empty()) d.tick = std::stoll(std::string(w[0]));
      }
      return d;
    }
    if (want[i] == got[i]) continue;
    if (want[i].starts_with('#') || got[i].starts_with('#')) {
      d.field = "header";
      d.expected = want[i], d.actual = got[i];
      return d;
    }
    const auto wantGroups = Split(want[i], '|'), gotGroups = Split(got[i], '|');
    for (size_t g = 0; g < std::max(wantGroups.size(), gotGroups.size()); ++g) {
      if (g == 0) {
        const auto w = Words(wantGroups[0]);
        if (!w.empty()) d.tick = std::stoll(std::string(w[0]));
      }
      d.channel = static_cast<int>(g) - 1;
      if (g >= wantGroups.size() || g >= gotGroups.size()) {
        d.field = "channel count";
        d.expected = std::to_string(wantGroups.size() - 1);
        d.actual = std::to_string(gotGroups.size() - 1);
        d.channel = -1;
        return d;
      }
      const auto w = Words(wantGroups[g]), a = Words(gotGroups[g]);
      const auto& names = g == 0 ? songFields : channelFields;
      for (size_t f = 0; f < std::max(w.size(), a.size()); ++f) {
        const std::string_view wv = f < w.size() ? w[f] : "nothing",
                               av = f < a.size() ? a[f] : "nothing";
        if (wv == av) continue;
        d.field = f < names.size() ? std::string(names[f]) : "field " + std::to_string(f + 1);
        d.expected = wv, d.actual = av;
        return d;
      }
    }
  }
  return std::nullopt;
}

}  // namespace modplay
