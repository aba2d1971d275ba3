#include "tools/modplay/offline.h"

#include <algorithm>
#include <cstdio>

#include "host/screen/cp437.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "player/load/records.h"

namespace modplay {

namespace ctl = player::control;

namespace {

constexpr pc::Time kStep = 5 * pc::kNanosPerMilli;  // shorter than the shortest tick
constexpr size_t kHeldFrames = 4096;                // 16 KB: enough for few writes, little memory

const char* FormatName(uint8_t format) {
  switch (format) {
    case 1:
      return "MOD";
    case 2:
      return "S3M";
    case 3:
      return "XM";
  }
  return "none";
}

const char* LoopName(uint8_t type) {
  switch (type) {
    case 0:
      return "none";
    case 1:
      return "forward";
  }
  return "bidirectional";
}

const char* WidthName(uint8_t width) {
  switch (width) {
    case 0:
      return "8-bit";
    case 1:
      return "16-bit";
  }
  return "16-bit kept as 8-bit";
}

// A name from the file, code page 437, as UTF-8; control characters become spaces.
std::string Name(std::string_view raw) {
  std::string out;
  for (const char c : raw.substr(0, raw.find('\0'))) {
    const auto b = static_cast<uint8_t>(c);
    host::AppendUtf8(out, b < 0x20 ? U' ' : host::kCp437[b]);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

std::string RecordName(const pc::RecordView& r, uint32_t bytes) {
  std::string raw(bytes, '\0');
  for (uint32_t i = 0; i < bytes; ++i) raw[i] = static_cast<char>(r.U8(i));
  return Name(raw);
}

void Line(std::string& out, const char* format, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, values...);
  out += buf;
}

}  // namespace

std::string InfoText(player::Player& p) {
  std::string out;
  Line(out, "name          %s\n", Name(ctl::GetSongName(p)).c_str());
  Line(out, "format        %s, %u channels (%u used)\n", FormatName(ctl::GetFormat(p)),
       ctl::GetChannelCount(p), ctl::GetChannelsUsed(p));
  const uint16_t length = ctl::GetSongLength(p);
  Line(out, "orders        %u, restart at %u:", length, ctl::GetRestartPosition(p));
  for (const uint8_t pattern : ctl::GetSongStatus(p).orders) Line(out, " %u", pattern);
  out += '\n';
  Line(out, "patterns      %u, %u bytes packed; rows by order:", ctl::GetPatternsUsed(p),
       ctl::GetPatternBytes(p));
  for (uint16_t i = 0; i < length; ++i) Line(out, " %u", ctl::GetPatternRows(p, i));
  out += '\n';
  Line(out, "instruments   %u, %u bytes\n", ctl::GetInstrumentCount(p), ctl::GetInstrumentBytes(p));
  Line(out, "sound memory  %u bytes\n", ctl::GetSoundMemoryUsed(p));
  Line(out, "module size   %u bytes\n", ctl::GetModuleSize(p));
  for (uint16_t i = 0; i < ctl::GetInstrumentCount(p); ++i) {
    const auto record = ctl::GetInstrumentRecord(p, i);
    if (!record) continue;
    const uint8_t samples = ctl::GetSampleCount(p, i);
    const std::string name =
        RecordName(*record, player::load::InstrumentRecord::kHasInstrumentData);
    if (samples == 0 && name.empty()) continue;  // an empty slot (MOD and S3M have fixed ones)
    Line(out, "instrument %3u  %u sample%s  %s\n", i + 1, samples, samples == 1 ? " " : "s",
         name.c_str());
    for (uint16_t s = 0; s < samples; ++s) {
      Line(out, "  sample %2u  length %u, loop %s", s, ctl::GetSampleLength(p, i, s),
           LoopName(ctl::GetSampleLoopType(p, i, s)));
      if (ctl::GetSampleLoopType(p, i, s) != 0)
        Line(out, " %u..%u", ctl::GetSampleLoopStart(p, i, s), ctl::GetSamplePlayEnd(p, i, s));
      Line(out, ", volume %u, rate %u Hz, %s%s", ctl::GetSampleVolume(p, i, s),
           ctl::GetSampleC4Rate(p, i, s), WidthName(ctl::GetSampleWidth(p, i, s)),
           ctl::IsSampleMuted(p, i, s) == 1 ? ", muted" : "");
      const auto sample = ctl::GetSampleRecord(p, i, s);
      if (sample->noPlace() != 0) out += ", no place in sound memory";
      const std::string sampleName =
          RecordName(*sample, player::load::SampleRecord::kSampleAddress);
      if (!sampleName.empty()) Line(out, "  %s", sampleName.c_str());
      out += '\n';
    }
  }
  return out;
}

RowWatch::RowWatch(Session& session)
    : session_(session),
      vector_(ctl::TimerVector(session.player)),
      loopCount_(ctl::GetSongLoopCount(session.player)) {
  session.machine->cpu.SetVector(vector_, this);
}

RowWatch::~RowWatch() {
  pc::Cpu& cpu = session_.machine->cpu;
  if (cpu.GetVector(vector_) == this)
    cpu.SetVector(vector_, &ctl::SequencerHandler(session_.player));
}

void RowWatch::Run() {
  player::Player& p = session_.player;
  const ctl::TickStatus before = ctl::GetTickStatus(p);
  ctl::SequencerHandler(p).Run();
  const ctl::TickStatus after = ctl::GetTickStatus(p);
  if (after.interruptCount == before.interruptCount) return;  // not the sequencer's
  const bool tick = after.interruptsSinceTick == 0;
  // A tick with the countdown at 1 under a speed was a row tick.
  const bool rowTick = tick && before.speed != 0 && before.ticksToRow == 1;
  if (before.speed != 0) speedInForce_ = before.speed;
  const bool inSong = !looped && (!tick || StillInSong(ctl::GetPositionStatus(p), rowTick));
  if (onInterrupt) onInterrupt(tick && inSong);
}

bool RowWatch::StillInSong(const ctl::PositionStatus& s, bool rowTick) {
  const pc::Time now = session_.machine->Now() - session_.startTime();
  if (endsAfterRow_ && rowTick) {
    looped = true;
    loopedAt = now;
    return false;
  }
  if (s.songLoopCount != loopCount_ && !endsAfterRow_) {
    // A jump back (or a break off the last order) counts the loop in its own row, which is
    // still the song's: the song ends at the next row. The order list's wrap counts it in the
    // row that starts again, and a speed-0 stop in the row that freezes.
    const bool byThisRow = s.songLoopCount != 0xFF && s.leavesOrder;
    const bool frozen = s.songLoopCount == 0xFF;
    if (byThisRow) {
      endsAfterRow_ = true;
    } else {
      if (frozen && rowTick && onRow) onRow(Mark(s, now));
      looped = true;
      loopedAt = now;
      return frozen && rowTick;
    }
  }
  if (rowTick && onRow) onRow(Mark(s, now));
  return true;
}

// The row the tick played: a jump in it has already moved the song's position on. A row
// that stops the song with speed 0 still played at the speed before it.
RowMark RowWatch::Mark(const ctl::PositionStatus& s, pc::Time now) const {
  const ctl::SongStatus song = ctl::GetSongStatus(session_.player);
  const bool known = s.playedOrder < song.orders.size();
  return {known ? uint16_t{song.fileOrders[s.playedOrder]} : s.playedOrder,
          s.playedOrder,
          known ? song.orders[s.playedOrder] : uint8_t{0},
          static_cast<uint8_t>(s.playedRow),
          s.speed != 0 ? s.speed : speedInForce_,
          s.tempo,
          now};
}

pc::Time RunToLoop(Session& session, RowWatch& watch, uint32_t seconds) {
  const pc::Time limit = static_cast<pc::Time>(seconds) * pc::kNanosPerSecond;
  pc::Time played = 0;
  while (!watch.looped && played < limit) {
    played = std::min(played + kStep, limit);
    session.machine->RunUntil(session.startTime() + played);
  }
  return watch.looped ? std::min(watch.loopedAt, limit) : played;
}

SongWindow::SongWindow(Session& session, const RowWatch& watch, pc::AudioSink& to, uint32_t seconds)
    : session_(session),
      watch_(watch),
      to_(to),
      at_(session.machine->framesMixed()),
      first_(Frame(0)),
      limit_(Frame(static_cast<pc::Time>(seconds) * pc::kNanosPerSecond)) {
  held_.reserve(2 * kHeldFrames);
}

uint64_t SongWindow::Frame(pc::Time sinceStart) const {
  const pc::Time t = session_.startTime() + sinceStart;
  return pc::FramesBy(t, session_.machine->audioRate());
}

void SongWindow::Write(const int16_t* stereo, size_t frames) {
  // The loop is known before the sound after it is mixed: the handler that sees it runs
  // first.
  const uint64_t last = watch_.looped ? std::min(limit_, Frame(watch_.loopedAt)) : limit_;
  const uint64_t from = std::max(at_, first_), to = std::min<uint64_t>(at_ + frames, last);
  if (from < to) {
    const int16_t* begin = stereo + 2 * (from - at_);
    const int16_t* end = begin + 2 * (to - from);
    passed_ += to - from;
    while (begin != end) {
      const auto n =
          std::min<size_t>(static_cast<size_t>(end - begin), held_.capacity() - held_.size());
      held_.insert(held_.end(), begin, begin + n);
      begin += n;
      if (held_.size() == held_.capacity()) Flush();
    }
  }
  at_ += frames;
}

void SongWindow::Flush() {
  if (!held_.empty()) to_.Write(held_.data(), held_.size() / 2);
  held_.clear();
}

std::string TimelineLine(const RowMark& m) {
  const pc::Time ms = (m.time + pc::kNanosPerMilli / 2) / pc::kNanosPerMilli;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%u %u %u %u %u %llu.%03llu\n", m.order, m.pattern, m.row, m.speed,
                m.tempo, static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return buf;
}

}  // namespace modplay
