/*
 * Runs a module on the emulated machine without live playback and turns what it sees into text,
 * times and cut sound. RowWatch stands in the timer vector, calls the sequencer's own handler, and
 * works out ticks, rows and loop ends from the state before and after. The run functions step the
 * machine until the watch says the song has ended or a limit is reached. SongWindow sits between
 * the mixer and another sink and reads the same watch to cut the sound at that end. Times handed
 * around are nanoseconds since the session's start, unless the paused part is taken off as well.
 */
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
  // The name stops at the first zero byte, or runs the full width if there is none. Trailing
  // blanks go after the conversion, so control characters at the end vanish too.
  std::string out;
  for (const char c : raw.substr(0, raw.find('\0'))) {
    const auto b = static_cast<uint8_t>(c);
    host::AppendUtf8(out, b < 0x20 ? U' ' : host::kCp437[b]);
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// Takes the first bytes of a record as its name. Callers pass the offset of the field that follows
// the name, which is thus the name's width.
std::string RecordName(const pc::RecordView& r, uint32_t bytes) {
  std::string raw(bytes, '\0');
  for (uint32_t i = 0; i < bytes; ++i) raw[i] = static_cast<char>(r.U8(i));
  return Name(raw);
}

// One call adds at most 255 bytes, since snprintf cuts what does not fit. The order and row lists
// stay clear of that by adding one number per call.
void Line(std::string& out, const char* format, auto... values) {
  char buf[256];
  std::snprintf(buf, sizeof buf, format, values...);
  out += buf;
}

}  // namespace

std::string InfoText(player::Player& p, const std::string& songLength) {
  std::string out;
  Line(out, "name          %s\n", Name(ctl::GetSongName(p)).c_str());
  Line(out, "format        %s, %u channels (%u used)\n", FormatName(ctl::GetFormat(p)),
       ctl::GetChannelCount(p), ctl::GetChannelsUsed(p));
  Line(out, "length        %s\n", songLength.c_str());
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
  // Gathered ahead of its line, because the line opens with the count and is left out when that is
  // zero.
  std::string unplaced;
  unsigned withoutPlace = 0;
  for (uint16_t i = 0; i < ctl::GetInstrumentCount(p); ++i)
    for (uint16_t s = 0; s < ctl::GetSampleCount(p, i); ++s)
      // An empty sample has nothing to place.
      if (ctl::GetSampleRecord(p, i, s)->noPlace() != 0 && ctl::GetSampleLength(p, i, s) != 0) {
        // Instruments are shown counting from 1 and samples from 0, as in the listing further
        // down.
        Line(unplaced, "%s instrument %u sample %u", withoutPlace == 0 ? "" : ",", i + 1, s);
        ++withoutPlace;
      }
  if (withoutPlace != 0)
    Line(out, "no place      %u sample%s, silent:%s\n", withoutPlace, withoutPlace == 1 ? "" : "s",
         unplaced.c_str());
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
      if (sample->noPlace() != 0 && sample->sampleLength() != 0)
        out += ", no place in sound memory";
      const std::string sampleName =
          RecordName(*sample, player::load::SampleRecord::kSampleAddress);
      if (!sampleName.empty()) Line(out, "  %s", sampleName.c_str());
      out += '\n';
    }
  }
  return out;
}

// Takes over the timer vector at once, so the session's sequencer must already be set up. The loop
// count read here is the baseline: only a change from it counts as a loop.
RowWatch::RowWatch(Session& session, uint32_t passes)
    : session_(session),
      vector_(ctl::TimerVector(session.player)),
      passes_(passes),
      loopCount_(ctl::GetSongLoopCount(session.player)),
      lastInterrupt_(session.machine->Now() - session.startTime()) {
  session.machine->cpu.SetVector(vector_, this);
}

RowWatch::~RowWatch() {
  pc::Cpu& cpu = session_.machine->cpu;
  // Puts the sequencer's handler back only while this watch still holds the vector; a handler set
  // later by someone else stays.
  if (cpu.GetVector(vector_) == this)
    cpu.SetVector(vector_, &ctl::SequencerHandler(session_.player));
}

pc::Time RowWatch::SongTime(pc::Time now) const {
  return now - session_.startTime() - paused_;
}

void RowWatch::Run() {
  player::Player& p = session_.player;
  // The handler overwrites the countdown and the speed, so both must be read before it runs to
  // tell what kind of tick it played.
  const ctl::TickStatus before = ctl::GetTickStatus(p);
  ctl::SequencerHandler(p).Run();
  const ctl::TickStatus after = ctl::GetTickStatus(p);
  const pc::Time now = session_.machine->Now() - session_.startTime();
  const pc::Time since = now - lastInterrupt_;
  lastInterrupt_ = now;
  if (after.interruptCount == before.interruptCount) {
    // The whole gap since the last interrupt counts as pause, which keeps song time still. Such an
    // interrupt reaches neither SeeTick nor onInterrupt.
    paused_ += since;  // not the sequencer's, or it stands paused
    return;
  }
  const bool tick = after.interruptsSinceTick == 0;
  // A tick with the countdown at 1 under a speed was a row tick.
  const bool rowTick = tick && before.speed != 0 && before.ticksToRow == 1;
  // Taken from before the tick, so a row that sets speed 0 still leaves the speed it was played at
  // for Mark.
  if (before.speed != 0) speedInForce_ = before.speed;
  const bool inSong = tick && !ended && SeeTick(ctl::GetPositionStatus(p), rowTick, now);
  if (onInterrupt) onInterrupt(inSong);
}

// Closes one pass. With passes_ at 2 the first call only notes loopedAt and the second sets ended;
// with 0 only a speed-0 stop ends the song.
void RowWatch::PassEnds(pc::Time now, bool stopped) {
  if (!looped) {
    looped = true;
    loopedAt = now;
  }
  ++loops;
  endsAfterRow_ = false;
  // Moves the baseline up to the present count, or the same loop would be seen again at the next
  // tick.
  loopCount_ = ctl::GetSongLoopCount(session_.player);
  if (stopped || (passes_ != 0 && loops >= passes_)) {
    ended = true;
    endedAt = now;
  }
}

// Returns whether this tick still belongs to the first pass. While endsAfterRow_ is set, further
// count changes are ignored until the next row tick closes the pass.
bool RowWatch::SeeTick(const ctl::PositionStatus& s, bool rowTick, pc::Time now) {
  bool firstPass = !looped;
  if (endsAfterRow_ && rowTick) {
    PassEnds(now, false);
    firstPass = false;
  } else if (s.songLoopCount != loopCount_ && !endsAfterRow_) {
    // A jump back (or a break off the last order) counts the loop in its own row, which is
    // still the pass's: the pass ends at the next row. The order list's wrap counts it in the
    // row that starts the next pass, and a speed-0 stop in the row that freezes, which is
    // the song's last.
    const bool frozen = s.songLoopCount == 0xFF;
    if (!frozen && s.leavesOrder) {
      endsAfterRow_ = true;
    } else {
      // After a wrap the row already belongs to the next pass, so this turns false. For a freeze
      // it stays true only if the stopping tick began a row of the first pass.
      firstPass = frozen && rowTick && firstPass;
      if (firstPass) SeeRow(s, now, true);
      PassEnds(now, frozen);
      // Returns ahead of the ended test below, so the freezing row's tick still counts as part of
      // the song.
      if (frozen) return firstPass;
    }
  }
  if (ended) return false;
  if (rowTick) SeeRow(s, now, firstPass);
  return firstPass;
}

void RowWatch::SeeRow(const ctl::PositionStatus& s, pc::Time now, bool firstPass) {
  lastRow_ = {s.playedOrder, s.playedRow, now - paused_, true};
  if (!firstPass) return;
  // Each order has 256 slots, so order 2, row 5 lands at 517. A row played again within the pass
  // keeps its first time, and an empty table records nothing.
  const size_t at = size_t{s.playedOrder} * 256 + s.playedRow;
  if (at < rowTimes_.size() && rowTimes_[at] == kNotPlayed) rowTimes_[at] = lastRow_.songTime;
  if (onRow) onRow(Mark(s, now));
}

// The row the tick played: a jump in it has already moved the song's position on. A row
// that stops the song with speed 0 still played at the speed before it.
RowMark RowWatch::Mark(const ctl::PositionStatus& s, pc::Time now) const {
  const ctl::SongStatus song = ctl::GetSongStatus(session_.player);
  // An order past the end of the list is reported by its own number with pattern 0, rather than
  // read out of bounds.
  const bool known = s.playedOrder < song.orders.size();
  return {known ? uint16_t{song.fileOrders[s.playedOrder]} : s.playedOrder,
          s.playedOrder,
          known ? song.orders[s.playedOrder] : uint8_t{0},
          static_cast<uint8_t>(s.playedRow),
          s.speed != 0 ? s.speed : speedInForce_,
          s.tempo,
          now};
}

pc::Time RunToLoop(Session& session, RowWatch& watch, uint32_t seconds, pc::Time from) {
  // The limit counts from the starting point, not from the song's start: from 10 s with 60 seconds
  // given, the run stops at 70 s.
  const pc::Time limit = from + static_cast<pc::Time>(seconds) * pc::kNanosPerSecond;
  pc::Time played = session.machine->Now() - session.startTime();
  while (!watch.ended && played < limit) {
    played = std::min(played + kStep, limit);
    session.machine->RunUntil(session.startTime() + played);
  }
  // A step can run on past the end by up to 5 ms, so the watch's own time is returned, not the
  // machine's.
  return watch.ended ? std::min(watch.endedAt, limit) : played;
}

// Leaves the machine without an audio sink, so a caller that wants sound afterwards must set one.
// Returns false when the song ends before the target.
bool RunSilentlyTo(Session& session, RowWatch& watch, pc::Time at) {
  pc::Machine& m = *session.machine;
  m.SetAudioSink(nullptr);
  const pc::Time target = session.startTime() + at;
  while (!watch.ended && m.Now() < target) m.RunUnheard(std::min(m.Now() + kStep, target), target);
  return !watch.ended;
}

// Plays the session forward to find the length, so its position is used up. A cancel, or no end
// within the limit, gives an empty result and leaves rowTimes untouched.
SongLength MeasureLength(Session& session, uint32_t seconds, const std::atomic<bool>* cancel,
                         std::vector<pc::Time>* rowTimes) {
  RowWatch watch(session);
  if (rowTimes != nullptr) watch.RecordRows();
  const pc::Time limit = static_cast<pc::Time>(seconds) * pc::kNanosPerSecond;
  pc::Machine& m = *session.machine;
  m.SetAudioSink(nullptr);
  while (!watch.ended && m.Now() - session.startTime() < limit) {
    // Asked once per step, so a cancel waits for at most 5 ms of song to be computed.
    if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) return {};
    m.RunUnheard(std::min(m.Now() + kStep, session.startTime() + limit), pc::kNever);
  }
  if (!watch.ended || watch.endedAt > limit) return {};
  if (rowTimes != nullptr) *rowTimes = watch.rowTimes();
  return {true, watch.endedAt, ctl::GetSongLoopCount(session.player) == 0xFF};
}

std::string LengthText(const SongLength& length, uint32_t seconds) {
  if (!length.known)
    return "more than " + ClockText(pc::Time{seconds} * pc::kNanosPerSecond, 0) +
           " (no loop within " + std::to_string(seconds) + " s)";
  return ClockText(length.time, 3) +
         (length.stops ? ", to where it stops" : ", to where it first loops");
}

std::string ClockText(pc::Time t, int decimals) {
  decimals = std::clamp(decimals, 0, 9);
  uint64_t scale = 1;
  for (int i = 0; i < decimals; ++i) scale *= 10;
  // Counts half units, adds one and halves, which rounds to nearest. With 3 decimals, 1.2346 s is
  // 2469 halves and becomes 1235, or 0:01.235. Rounding before the split lets 59.9996 s carry over
  // to 1:00.000.
  const uint64_t units = (t / (pc::kNanosPerSecond / (2 * scale)) + 1) / 2;  // rounded
  const uint64_t seconds = units / scale;
  char buf[48];
  if (seconds >= 3600) {
    std::snprintf(buf, sizeof buf, "%llu:%02llu:%02llu",
                  static_cast<unsigned long long>(seconds / 3600),
                  static_cast<unsigned long long>(seconds / 60 % 60),
                  static_cast<unsigned long long>(seconds % 60));
  } else {
    std::snprintf(buf, sizeof buf, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
  }
  std::string text = buf;
  if (decimals > 0) {
    // Zeros are put in front to fill the width: 7 thousandths must read .007, not .7.
    std::string fraction = std::to_string(units % scale);
    while (fraction.size() < static_cast<size_t>(decimals)) fraction.insert(0, 1, '0');
    text += "." + fraction;
  }
  return text;
}

// Positions are the machine's absolute frame numbers, so counting starts from what it has already
// mixed.
SongWindow::SongWindow(Session& session, const RowWatch& watch, pc::AudioSink& to, uint32_t seconds,
                       pc::Time from)
    : session_(session),
      watch_(watch),
      to_(to),
      at_(session.machine->framesMixed()),
      first_(Frame(from)),
      limit_(Frame(from + static_cast<pc::Time>(seconds) * pc::kNanosPerSecond)) {
  // The reserved capacity is also the mark at which Write flushes; Write fills up to it and never
  // beyond, so the buffer does not grow.
  held_.reserve(2 * kHeldFrames);
}

uint64_t SongWindow::Frame(pc::Time sinceStart) const {
  const pc::Time t = session_.startTime() + sinceStart;
  return pc::FramesBy(t, session_.machine->audioRate());
}

void SongWindow::Write(const int16_t* stereo, size_t frames) {
  // The loop is known before the sound after it is mixed: the handler that sees it runs
  // first.
  const uint64_t last = watch_.ended ? std::min(limit_, Frame(watch_.endedAt)) : limit_;
  // Cuts the block to the window. A block of 512 frames at 1000, with a window from 1200 to 1400,
  // passes 200 frames, starting 400 values in because each frame has two.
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
  // Moves on by the whole block, dropped frames included, to stay in step with the mixer.
  at_ += frames;
}

// Write calls this only when the buffer is full, so the last part stays held until a further call
// after the run.
void SongWindow::Flush() {
  if (!held_.empty()) to_.Write(held_.data(), held_.size() / 2);
  held_.clear();
}

std::string TimelineLine(const RowMark& m) {
  // Rounded to the nearest millisecond before splitting, so 1.9996 s prints as 2.000.
  const pc::Time ms = (m.time + pc::kNanosPerMilli / 2) / pc::kNanosPerMilli;
  char buf[96];
  std::snprintf(buf, sizeof buf, "%u %u %u %u %u %llu.%03llu\n", m.order, m.pattern, m.row, m.speed,
                m.tempo, static_cast<unsigned long long>(ms / 1000),
                static_cast<unsigned long long>(ms % 1000));
  return buf;
}

}  // namespace modplay
