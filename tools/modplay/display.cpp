#include "tools/modplay/display.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/screen/terminal_keys.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/offline.h"

namespace modplay {

namespace ctl = player::control;

namespace {

// Attributes: background in the high four bits (bit 7 a bright background).
constexpr uint8_t kTitle = 0x1F, kLabel = 0x07, kValue = 0x0F, kMuted = 0x08, kBar = 0x0A,
                  kBarEmpty = 0x08, kNoteOn = 0x0E, kHelp = 0x03, kMessage = 0x0E, kCursor = 0x70,
                  kPlayingRow = 0x1F, kPaused = 0x4F, kInstrument = 0x03, kVolume = 0x0A,
                  kEffect = 0x0D, kHeading = 0x0B;

constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};

template <typename... V>
std::string Format(const char* format, V... values) {
  char buf[160];
  std::snprintf(buf, sizeof buf, format, values...);
  return buf;
}

// A name from the file for the screen: control bytes as spaces, no trailing spaces.
std::string Clean(std::string name) {
  for (char& c : name)
    if (static_cast<uint8_t>(c) < 0x20) c = ' ';
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return name;
}

const char* FormatName(uint8_t f) {
  return f == 1 ? "MOD" : f == 2 ? "S3M" : f == 3 ? "XM" : "";
}

// Everything the display shows of the player, read through the status snapshots.
struct Look {
  ctl::SongStatus song;
  ctl::PositionStatus position;
  uint16_t channels = 0;
  std::array<ctl::ChannelStatus, player::core::kMaxChannels> channel{};
  player::core::RowBuffer playedRow{};  // the events of the row playing
  ctl::Notation notation = ctl::Notation::kMod;
};

Look TakeLook(const player::Player& p) {
  Look l;
  l.song = ctl::GetSongStatus(p);
  l.position = ctl::GetPositionStatus(p);
  l.channels = static_cast<uint16_t>(player::core::PlayedChannels(l.song.channelsUsed));
  for (uint16_t c = 0; c < l.channels; ++c) l.channel[c] = ctl::GetChannelStatus(p, c);
  l.notation = ctl::Notation{l.song.format};
  if (l.position.playedOrder < l.song.orders.size())
    ctl::GetPatternEvents(p, l.song.orders[l.position.playedOrder], l.position.playedRow,
                          std::span(&l.playedRow, 1));
  return l;
}

// A note as trackers write it; key off as FT2 ("===") and ST3 ("^^^") show it.
std::string NoteText(uint8_t note, ctl::Notation n) {
  if (note == player::core::kNoteNone) return "...";
  if (note == player::core::kNoteKeyOff) return n == ctl::Notation::kS3m ? "^^^" : "===";
  if ((note & 15) >= 12) return "???";
  return Format("%s%u", kNoteNames[note & 15], (note >> 4) % 10);
}

// Instrument numbers as the trackers count them: hex in MOD and XM, decimal in S3M.
std::string InstrumentText(unsigned instrument, ctl::Notation n) {
  if (instrument == player::core::kInstrumentNone) return "..";
  return Format(n == ctl::Notation::kS3m ? "%02u" : "%02X", (instrument + 1) % 256);
}

std::string OrDots(std::string s, size_t width) {
  return s.empty() ? std::string(width, '.') : s;
}

// Puts labelled values one after another while they fit; returns the column after.
class Items {
 public:
  Items(host::TextGrid& g, int row, int column, int end)
      : g_(g), row_(row), column_(column), end_(end) {}
  void Add(std::string_view label, const std::string& value, uint8_t attr = kValue) {
    const int width = static_cast<int>(label.size() + value.size()) + (column_ > 1 ? 2 : 0);
    if (full_ || column_ + width > end_) {
      full_ = true;
      return;
    }
    if (column_ > 1) column_ += 2;
    column_ = g_.Put(row_, column_, label, kLabel);
    column_ = g_.Put(row_, column_, value, attr);
  }

 private:
  host::TextGrid& g_;
  int row_, column_, end_;
  bool full_ = false;
};

// Text too long for `width`: its end, after an ellipsis.
std::string Tail(const std::string& s, int width) {
  if (static_cast<int>(s.size()) <= width) return s;
  if (width < 4) return s.substr(0, static_cast<size_t>(std::max(width, 0)));
  return "..." + s.substr(s.size() - static_cast<size_t>(width - 3));
}

void DrawTime(host::TextGrid& g, int row, const DisplayState& d, const Look& l) {
  const std::string total = d.lengthKnown       ? ClockText(d.length, 1)
                            : d.lengthMeasuring ? std::string("-:--.-")
                                                : std::string("no loop");
  int col = g.Put(row, 1, ClockText(d.position, 1), kValue);
  col = g.Put(row, col, " / ", kLabel);
  col = g.Put(row, col, total, kValue);
  std::string right;
  if (d.pass > 1 || d.passes != 1)
    right = d.passes == 0 ? Format("pass %u, for ever", d.pass)
                          : Format("pass %u of %u", d.pass, d.passes);
  const int rightStart =
      g.columns() - 1 - static_cast<int>(right.size()) - (l.position.paused ? 8 : 0);
  const int bar = rightStart - col - 4;
  if (bar >= 8) {
    const double done =
        d.lengthKnown && d.length > 0
            ? std::min(1.0, static_cast<double>(d.position) / static_cast<double>(d.length))
            : 0.0;
    const int filled = static_cast<int>(done * bar + 0.5);
    g.Fill(row, col + 2, filled, 0xDB, kBar);
    g.Fill(row, col + 2 + filled, bar - filled, 0xB0, kBarEmpty);
  }
  int at = g.Put(row, std::max(rightStart, col + 2), right, kLabel);
  if (l.position.paused) g.Put(row, at + 2, "PAUSED", kPaused);
}

// One channel in `width` cells: cursor, number, mark (muted, a sample without a place in sound
// memory, note on), note, instrument, volume, the row's volume column and effect, the
// instrument's name and a level bar.
void DrawChannel(host::TextGrid& g, int row, int column, int width, uint16_t c, const Look& l,
                 const SongFacts& facts, bool cursor) {
  const ctl::ChannelStatus& ch = l.channel[c];
  const player::core::PatternEvent& e = l.playedRow[c];
  const uint8_t attr = ch.muted ? kMuted : kValue;
  const int end = column + width;
  int col = g.Put(row, column, cursor ? "\x10" : " ", kValue);
  col = g.Put(row, col, Format("%2u", c + 1), cursor ? kCursor : kLabel);
  col = g.Put(row, col,
              ch.muted          ? "M"
              : ch.withoutPlace ? "!"
              : ch.noteOn       ? "\x07"
                                : " ",
              ch.muted ? kMuted : kNoteOn);
  const bool played = ch.instrument != player::core::kInstrumentNone;
  const std::string note =
      played && ch.semitone < 12 ? Format("%s%u", kNoteNames[ch.semitone], ch.octave % 10) : "...";
  col = g.Put(row, col + 1, note, attr);
  col = g.Put(row, col + 1, InstrumentText(played ? ch.instrument : 0xFF, l.notation),
              ch.muted ? kMuted : kInstrument);
  col = g.Put(row, col + 1, played ? Format("%02u", std::min<unsigned>(ch.volume, 99)) : "..",
              ch.muted ? kMuted : kVolume);
  const bool column2 = l.notation != ctl::Notation::kMod && width >= 48;
  if (column2)
    col = g.Put(row, col + 1, OrDots(ctl::VolumeNotation(l.notation, e.volume), 2),
                ch.muted ? kMuted : kVolume);
  col = g.Put(row, col + 1, OrDots(ctl::EffectNotation(l.notation, e.effect, e.param, e.volume), 3),
              ch.muted ? kMuted : kEffect);
  const int left = end - col - 1;
  const int bar = left >= 44 ? 16 : left >= 14 ? 8 : std::max(left - 1, 0);
  const int name = left - bar - 2;
  if (name >= 4 && played && ch.instrument < facts.instrumentNames.size())
    g.Put(row, col + 1, facts.instrumentNames[ch.instrument], ch.muted ? kMuted : kLabel, name);
  const int filled = ch.muted ? 0 : std::min<int>(ch.level, 64) * bar / 64;
  const int barAt = end - 1 - bar;
  g.Fill(row, barAt, filled, 0xDB, kBar);
  g.Fill(row, barAt + filled, bar - filled, 0xFA, kBarEmpty);
}

void DrawChannels(host::TextGrid& g, int top, int rows, const Look& l, const SongFacts& facts,
                  const DisplayState& d) {
  const int n = l.channels;
  if (n == 0) return;
  const int columns = n > rows && g.columns() >= 80 ? 2 : 1;
  const int perColumn = (n + columns - 1) / columns;
  const int width = g.columns() / columns;
  const int cursor = std::min<int>(d.cursor, n - 1);
  // The rows shown follow the cursor.
  const int cursorRow = cursor % perColumn;
  const int first = cursorRow < rows ? 0 : cursorRow - rows + 1;
  for (int c = 0; c < n; ++c) {
    const int r = c % perColumn - first;
    if (r < 0 || r >= rows) continue;
    DrawChannel(g, top + r, (c / perColumn) * width, width - (c / perColumn == 0 && columns > 1),
                static_cast<uint16_t>(c), l, facts, c == cursor);
  }
}

// The pattern around the row playing, as many channels as fit, following the cursor.
void DrawPattern(player::Player& p, host::TextGrid& g, int top, int rows, const Look& l,
                 const DisplayState& d) {
  const int n = l.channels;
  if (n == 0 || rows < 2 || l.position.playedOrder >= l.song.orders.size()) return;
  const bool mod = l.notation == ctl::Notation::kMod;
  const int cell = mod ? 10 : 13;
  const int visible = std::clamp((g.columns() - 4) / (cell + 1), 1, n);
  const int cursor = std::min<int>(d.cursor, n - 1);
  const int first = std::clamp(cursor - visible + 1, 0, n - visible);
  for (int v = 0; v < visible; ++v) {
    const int c = first + v;
    const std::string head = Format("%*s%-*s", cell / 2 - 1, "", cell - cell / 2 + 1,
                                    Format("%u%s", c + 1, l.channel[c].muted ? " M" : "").c_str());
    g.Put(top, 4 + v * (cell + 1), head,
          c == cursor          ? kCursor
          : l.channel[c].muted ? kMuted
                               : kHeading,
          cell);
  }
  const int lines = rows - 1;
  const int middle = lines / 2;
  const int playing = l.position.playedRow;
  const int from = playing - middle;
  std::vector<player::core::RowBuffer> events(static_cast<size_t>(lines));
  const uint8_t pattern = l.song.orders[l.position.playedOrder];
  const uint16_t count =
      from >= 0 ? ctl::GetPatternEvents(p, pattern, static_cast<uint16_t>(from), events)
                : ctl::GetPatternEvents(p, pattern, 0,
                                        std::span(events).subspan(static_cast<size_t>(-from)));
  for (int i = 0; i < lines; ++i) {
    const int r = from + i;
    if (r < 0 || r >= count) continue;
    const int y = top + 1 + i;
    const bool now = r == playing;
    const uint8_t background = now ? (kPlayingRow & 0xF0) : 0;
    if (now) g.Fill(y, 0, g.columns(), ' ', kPlayingRow);
    g.Put(y, 0, Format("%3d", r), now ? kPlayingRow : kLabel);
    const player::core::RowBuffer& row = events[static_cast<size_t>(i)];
    for (int v = 0; v < visible; ++v) {
      const int c = first + v;
      const player::core::PatternEvent& e = row[c];
      const bool muted = l.channel[c].muted;
      const auto tint = [&](uint8_t a) {
        return static_cast<uint8_t>(background | ((muted ? kMuted : a) & 0x0F));
      };
      int x = 4 + v * (cell + 1);
      g.Put(y, x - 1, "\xB3", tint(kMuted));
      x = g.Put(y, x, NoteText(e.note, l.notation), tint(kValue));
      x = g.Put(y, x + 1, InstrumentText(e.instrument, l.notation), tint(kInstrument));
      if (!mod)
        x = g.Put(y, x + 1, OrDots(ctl::VolumeNotation(l.notation, e.volume), 2), tint(kVolume));
      g.Put(y, x + 1, OrDots(ctl::EffectNotation(l.notation, e.effect, e.param, e.volume), 3),
            tint(kEffect));
    }
  }
}

// Lines that scroll: the instrument and help views.
void DrawLines(host::TextGrid& g, int top, int rows, int scroll,
               const std::vector<std::string>& lines, const std::function<uint8_t(size_t)>& attr) {
  const int first = std::clamp(scroll, 0, std::max(static_cast<int>(lines.size()) - rows, 0));
  for (int i = 0; i < rows && first + i < static_cast<int>(lines.size()); ++i) {
    const auto at = static_cast<size_t>(first + i);
    g.Put(top + i, 1, lines[at], attr(at), g.columns() - 2);
  }
}

void DrawInstruments(host::TextGrid& g, int top, int rows, const Look& l, const SongFacts& facts,
                     const DisplayState& d) {
  std::vector<bool> sounding(facts.instrumentNames.size(), false);
  for (uint16_t c = 0; c < l.channels; ++c) {
    const ctl::ChannelStatus& ch = l.channel[c];
    if (ch.instrument < sounding.size() && ch.level > 0 && !ch.muted)
      sounding[ch.instrument] = true;
  }
  std::vector<std::string> text;
  for (const SongFacts::Line& line : facts.lines) text.push_back(line.text);
  DrawLines(g, top, rows, d.scroll, text, [&](size_t i) {
    const int instrument = facts.lines[i].instrument;
    return instrument >= 0 && static_cast<size_t>(instrument) < sounding.size() &&
                   sounding[static_cast<size_t>(instrument)]
               ? kNoteOn
               : kLabel;
  });
}

// The keys line of a view, the most needed first: as many as fit.
std::string HintsFor(View v, int width) {
  std::vector<const char*> hints;
  switch (v) {
    case View::kChannels:
    case View::kPattern:
      hints = {
          "h help",           "q quit",    v == View::kChannels ? "Tab pattern" : "Tab channels",
          "i instruments",    "n p song",  "[ ] 10 s",
          "\x18\x19 channel", "m s u mute"};
      break;
    case View::kInstruments:
      hints = {"i back", "h help", "q quit", "\x18\x19 PgUp PgDn scroll", "n p song", "[ ] 10 s"};
      break;
    case View::kHelp:
      hints = {"h back", "q quit", "\x18\x19 PgUp PgDn scroll"};
      break;
  }
  std::string line;
  for (const char* h : hints) {
    const std::string next = line.empty() ? std::string(h) : line + "  " + h;
    if (static_cast<int>(next.size()) > width) break;
    line = next;
  }
  return line;
}

}  // namespace

std::vector<std::string> HelpLines() {
  // Each line fits the least display (kLeastColumns - 2).
  return {
      "Keys",
      "",
      "  Space       pause and go on",
      "  n  p        the next and the previous song",
      "  [  ]        10 seconds back and on, exactly",
      "  \x1B  \x1A        the previous and the next order",
      "  +  -        master volume up and down (0 to 64)",
      "  <  >        tempo down and up (32 to 255)",
      "  r           the song's own speed and tempo again",
      "  \x18  \x19        the channel cursor (PgUp PgDn Home End)",
      "  m           mute or unmute the channel at the cursor",
      "  s           that channel alone (again: every channel)",
      "  u           every channel unmuted",
      "  1 .. 9, 0   mute or unmute channels 1 to 10",
      "  Tab         the channels or the pattern",
      "  i           the instruments and samples",
      "  h  ?        this help",
      "  q  Escape   quit (Ctrl-C too)",
      "",
      "In the instruments and help views \x18 \x19 PgUp PgDn Home",
      "and End scroll. The time counts to where the song first",
      "loops; the bar fills up to its length, as a render ends.",
  };
}

SongFacts ReadSongFacts(player::Player& p) {
  SongFacts f;
  const uint16_t count = ctl::GetInstrumentCount(p);
  for (uint16_t i = 0; i < count; ++i) {
    const std::string name = Clean(ctl::GetInstrumentName(p, i));
    f.instrumentNames.push_back(name);
    const uint8_t samples = ctl::GetSampleCount(p, i);
    if (samples == 0 && name.empty()) continue;  // an empty slot (MOD and S3M have fixed ones)
    f.lines.push_back(
        {Format("%3u %-28s %u sample%s", i + 1, name.c_str(), samples, samples == 1 ? "" : "s"),
         i});
    for (uint16_t s = 0; s < samples; ++s) {
      const std::string sampleName = Clean(ctl::GetSampleName(p, i, s));
      // XM instruments keep empty slots among their samples.
      if (ctl::GetSampleLength(p, i, s) == 0 && sampleName.empty()) continue;
      const uint8_t loop = ctl::GetSampleLoopType(p, i, s);
      // The name last, so that a narrow display cuts only the name.
      std::string line =
          Format("    %2u %7u bytes %-9s vol %2u %5u Hz %-6s", s, ctl::GetSampleLength(p, i, s),
                 loop == 0   ? ""
                 : loop == 1 ? "loop"
                             : "ping-pong",
                 ctl::GetSampleVolume(p, i, s), ctl::GetSampleC4Rate(p, i, s),
                 ctl::GetSampleWidth(p, i, s) == 1 ? "16-bit" : "8-bit");
      const auto record = ctl::GetSampleRecord(p, i, s);
      // An empty sample has nothing to place.
      if (record && record->noPlace() != 0 && record->sampleLength() != 0)
        line += " (no place in sound memory)";
      line += ' ';
      line += sampleName;
      f.lines.push_back({line, i});
    }
  }
  if (f.lines.empty()) f.lines.push_back({"The song has no instruments.", -1});
  return f;
}

Command ApplyKey(player::Player& p, pc::Cpu& cpu, pc::Key key, DisplayState& d) {
  const uint16_t channels =
      static_cast<uint16_t>(player::core::PlayedChannels(ctl::GetSongStatus(p).channelsUsed));
  const bool scrolls = d.view == View::kInstruments || d.view == View::kHelp;
  // The display's own keys.
  if (key == host::kTabKey || key == host::kBackTabKey) {
    d.view = d.view == View::kPattern ? View::kChannels : View::kPattern;
    d.back = d.view;
    return Command::kNone;
  }
  const int step = key == pc::keys::kUp         ? -1
                   : key == pc::keys::kDown     ? 1
                   : key == pc::keys::kPageUp   ? -8
                   : key == pc::keys::kPageDown ? 8
                   : key == pc::keys::kHome     ? -10000
                   : key == pc::keys::kEnd      ? 10000
                                                : 0;
  if (step != 0) {
    if (scrolls) {
      d.scroll = std::max(d.scroll + step, 0);
    } else if (channels > 0) {
      d.cursor = static_cast<uint16_t>(std::clamp<int>(d.cursor + step, 0, channels - 1));
    }
    return Command::kNone;
  }
  if (key.ascii == 0) {
    // What the key reads and what it changes, at one moment of the song.
    pc::Cpu::Guard noInterrupts(cpu);
    const uint16_t order = ctl::GetCurrentOrder(p);
    // From the first order Left starts it again, never the restart form 0xFFFF.
    if (key == host::kLeftKey) ctl::JumpToOrder(p, order == 0 ? 0 : order - 1);
    if (key == host::kRightKey) ctl::JumpToOrder(p, static_cast<uint16_t>(order + 1));
    return Command::kNone;
  }
  const char c = static_cast<char>(key.ascii);
  switch (c) {
    case 27:
    case 'q':
    case 'Q':
      return Command::kQuit;
    case 'n':
    case 'N':
      return Command::kNextSong;
    case 'p':
    case 'P':
      return Command::kPreviousSong;
    case '[':
      return Command::kBack;
    case ']':
      return Command::kForward;
    case 'i':
    case 'I':
      d.view = d.view == View::kInstruments ? d.back : View::kInstruments;
      d.scroll = 0;
      return Command::kNone;
    case 'h':
    case 'H':
    case '?':
      d.view = d.view == View::kHelp ? d.back : View::kHelp;
      d.scroll = 0;
      return Command::kNone;
    default:
      break;
  }
  pc::Cpu::Guard noInterrupts(cpu);
  const uint16_t volume = ctl::GetMasterVolume(p);
  const uint16_t tempo = ctl::GetTempo(p);
  const uint16_t at = std::min<uint16_t>(d.cursor, channels == 0 ? 0 : channels - 1);
  switch (c) {
    case ' ':
      ctl::TogglePause(p);
      break;
    case '+':
    case '=':
      ctl::ChangeMasterVolume(p, std::min<uint16_t>(volume + kMasterVolumeStep, 64));
      break;
    case '-':
      ctl::ChangeMasterVolume(p, volume < kMasterVolumeStep ? 0 : volume - kMasterVolumeStep);
      break;
    case '<':
    case ',':
      // Never raised by the key that lowers it, from a song's own tempo below the range.
      if (tempo > kTempoLowest)
        ctl::ChangeTempo(p, std::max<int>(tempo - kTempoStep, kTempoLowest));
      break;
    case '>':
    case '.':
      ctl::ChangeTempo(p, std::clamp<int>(tempo + kTempoStep, kTempoLowest, kTempoHighest));
      break;
    case 'r':
    case 'R':
      ctl::RestoreSpeedTempo(p);
      break;
    case 'm':
    case 'M':
      ctl::SetChannelMute(p, at, ctl::IsChannelMuted(p, at) ? 0 : 1);
      break;
    case 's':
    case 'S': {
      // Alone already: every channel again.
      bool alone = ctl::IsChannelMuted(p, at) == 0;
      for (uint16_t ch = 0; ch < channels; ++ch)
        if (ch != at && ctl::IsChannelMuted(p, ch) == 0) alone = false;
      for (uint16_t ch = 0; ch < player::core::kMaxChannels; ++ch)
        ctl::SetChannelMute(p, ch, alone || ch == at ? 0 : 1);
      break;
    }
    case 'u':
    case 'U':
      for (uint16_t ch = 0; ch < player::core::kMaxChannels; ++ch) ctl::SetChannelMute(p, ch, 0);
      break;
    default:
      if (c >= '0' && c <= '9') {
        const uint16_t channel = c == '0' ? 9 : static_cast<uint16_t>(c - '1');
        ctl::SetChannelMute(p, channel, ctl::IsChannelMuted(p, channel) ? 0 : 1);
      }
  }
  return Command::kNone;
}

void DrawDisplay(player::Player& p, const SongFacts& facts, const DisplayState& d,
                 host::TextGrid& g) {
  const Look l = TakeLook(p);
  const int w = g.columns(), h = g.rows();
  g.Reset(w, h, kLabel);
  const bool full = w >= 80 && h >= 25;
  g.Fill(0, 0, w, ' ', kTitle);
  std::string right =
      Format(full ? "%s  %u channels" : "%s %uch", FormatName(l.song.format), l.channels);
  if (d.songs > 1) right += Format(full ? "  song %zu of %zu" : "  %zu/%zu", d.song + 1, d.songs);
  const int rightAt = w - 1 - static_cast<int>(right.size());
  int col = g.Put(0, 1, "modplay  ", kTitle);
  g.Put(0, col, Clean(std::string(l.song.name)), kTitle, rightAt - col - 1);
  g.Put(0, rightAt, right, kTitle);
  int row = 1;
  if (full) g.Put(row++, 1, Tail(d.file, w - 2), kLabel);
  {
    const ctl::PositionStatus& s = l.position;
    Items items(g, row++, 1, w - 1);
    if (full) {
      items.Add("order ", Format("%3u/%u", s.order, l.song.songLength));
      items.Add("pattern ", Format("%3u", s.pattern));
      items.Add("row ", Format("%3u/%u", s.row, s.patternRows));
      items.Add("speed ", Format("%2u", s.speed));
      items.Add("tempo ", Format("%3u", s.tempo));
      items.Add("volume ", Format("%2u/%2u", s.globalVolume, s.masterVolume));
    } else {
      items.Add("ord ", Format("%u/%u", s.order, l.song.songLength));
      items.Add("pat ", Format("%u", s.pattern));
      items.Add("row ", Format("%u/%u", s.row, s.patternRows));
      items.Add("spd ", Format("%u", s.speed));
      items.Add("tmp ", Format("%u", s.tempo));
      items.Add("vol ", Format("%u/%u", s.globalVolume, s.masterVolume));
    }
  }
  DrawTime(g, row++, d, l);
  if (full) ++row;
  // A message too long for the status line takes the line above it too, from a space.
  std::string message = d.message, before;
  if (static_cast<int>(message.size()) > w - 2) {
    const size_t cut = message.rfind(' ', static_cast<size_t>(w - 2));
    const size_t at = cut == std::string::npos || cut == 0 ? static_cast<size_t>(w - 2) : cut;
    before = message.substr(0, at);
    message = message.substr(message[at] == ' ' ? at + 1 : at);
  }
  const int top = row, rows = h - 2 - top - (before.empty() ? 0 : 1);
  switch (d.view) {
    case View::kChannels:
      DrawChannels(g, top, rows, l, facts, d);
      break;
    case View::kPattern:
      DrawPattern(p, g, top, rows, l, d);
      break;
    case View::kInstruments:
      DrawInstruments(g, top, rows, l, facts, d);
      break;
    case View::kHelp: {
      DrawLines(g, top, rows, d.scroll, HelpLines(),
                [](size_t i) { return i == 0 ? kHeading : kLabel; });
      break;
    }
  }
  if (!before.empty()) g.Put(h - 3, 1, before, kMessage, w - 2);
  g.Put(h - 2, 1, message, kMessage, w - 2);
  g.Put(h - 1, 1, HintsFor(d.view, w - 2), kHelp);
}

}  // namespace modplay
