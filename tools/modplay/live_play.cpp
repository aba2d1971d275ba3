#include "tools/modplay/live_play.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>

#include "host/program/say.h"
#include "host/screen/terminal_screen.h"
#include "host/sound/audio.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/offline.h"
#include "tools/modplay/session.h"

namespace modplay {

namespace ctl = player::control;

namespace {

constexpr uint32_t kTextMemory = 0xB8000;
constexpr int kColumns = 80, kRows = 25;
constexpr int kPollMs = 50;
constexpr unsigned kPollsPerDraw = 2;  // the status ten times a second
constexpr pc::Time kRefresh = 100 * pc::kNanosPerMilli;
constexpr int kBarCells = 16;  // a level of 64 fills them

// Attributes: background in the high four bits.
constexpr uint8_t kTitle = 0x1F, kLabel = 0x07, kValue = 0x0F, kMuted = 0x08, kBar = 0x0A,
                  kBarEmpty = 0x08, kNoteOn = 0x0E, kHelp = 0x03;

constexpr std::array<const char*, 12> kNoteNames = {"C-", "C#", "D-", "D#", "E-", "F-",
                                                    "F#", "G-", "G#", "A-", "A#", "B-"};

class Text {
 public:
  explicit Text(pc::Memory& m) : m_(m) {}
  void Clear() {
    for (int i = 0; i < kColumns * kRows; ++i) Cell(i, ' ', kLabel);
  }
  // Writes code page 437 text; whatever passes the row's end is dropped.
  int Put(int row, int column, std::string_view s, uint8_t attr) {
    for (const char c : s) {
      if (column >= kColumns) break;
      Cell(row * kColumns + column++, static_cast<uint8_t>(c), attr);
    }
    return column;
  }
  void Fill(int row, int column, int count, uint8_t c, uint8_t attr) {
    for (int i = 0; i < count && column < kColumns; ++i) Cell(row * kColumns + column++, c, attr);
  }

 private:
  void Cell(int index, uint8_t c, uint8_t attr) {
    m_.Write16(kTextMemory + static_cast<uint32_t>(index) * 2,
               static_cast<uint16_t>(c | (attr << 8)));
  }
  pc::Memory& m_;
};

template <typename... V>
std::string Format(const char* format, V... values) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, values...);
  return buf;
}

struct Look {
  ctl::SongStatus song;
  ctl::PositionStatus position;
  uint16_t channels;
  std::array<ctl::ChannelStatus, player::core::kMaxChannels> channel;
};

// Everything the screen shows: the song, where it plays and its channels.
Look TakeLook(const player::Player& p) {
  Look l{};
  l.song = ctl::GetSongStatus(p);
  l.position = ctl::GetPositionStatus(p);
  l.channels = static_cast<uint16_t>(player::core::PlayedChannels(l.song.channelsUsed));
  for (uint16_t c = 0; c < l.channels; ++c) l.channel[c] = ctl::GetChannelStatus(p, c);
  return l;
}

const char* FormatName(uint8_t f) {
  return f == 1 ? "MOD" : f == 2 ? "S3M" : f == 3 ? "XM" : "";
}

// One channel in 40 columns: number, mute or note-on mark, note, instrument, effect, level.
void DrawChannel(Text& t, int row, int column, uint16_t c, const ctl::ChannelStatus& ch) {
  const uint8_t attr = ch.muted ? kMuted : kValue;
  column = t.Put(row, column, Format("%2u", c + 1), kLabel);
  column = t.Put(row, column,
                 ch.muted    ? "M"
                 : ch.noteOn ? "\x07"
                             : " ",
                 ch.muted ? kMuted : kNoteOn);
  const bool played = ch.instrument != 0xFF;
  const std::string note = played && ch.semitone < 12
                               ? Format("%s%u", kNoteNames[ch.semitone], ch.octave % 10)
                               : std::string("...");
  const std::string instrument = played ? Format("%3u", ch.instrument + 1) : std::string("  .");
  const std::string effect =
      ch.effect == 0x7F ? std::string(".. ..") : Format("%02X %02X", ch.effect, ch.effectParam);
  column = t.Put(row, column, " " + note + " " + instrument + " " + effect + " ", attr);
  const int filled = ch.muted ? 0 : std::min<int>(ch.level, 64) * kBarCells / 64;
  t.Fill(row, column, filled, 0xDB, kBar);
  t.Fill(row, column + filled, kBarCells - filled, 0xFA, kBarEmpty);
}

}  // namespace

bool ApplyKey(player::Player& p, pc::Cpu& cpu, pc::Key key) {
  // What the key reads and what it changes, at one moment of the song.
  pc::Cpu::Guard noInterrupts(cpu);
  if (key.ascii == 0) {
    const uint16_t order = ctl::GetCurrentOrder(p);
    // From the first order Left starts it again, never the restart form 0xFFFF.
    if (key.scan == host::kLeftKey.scan) ctl::JumpToOrder(p, order == 0 ? 0 : order - 1);
    if (key.scan == host::kRightKey.scan) ctl::JumpToOrder(p, static_cast<uint16_t>(order + 1));
    return true;
  }
  const char c = static_cast<char>(key.ascii);
  const uint16_t volume = ctl::GetMasterVolume(p);
  const uint16_t tempo = ctl::GetTempo(p);
  switch (c) {
    case 27:
    case 'q':
    case 'Q':
      return false;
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
    default:
      if (c >= '0' && c <= '9') {
        const uint16_t channel = c == '0' ? 9 : static_cast<uint16_t>(c - '1');
        ctl::SetChannelMute(p, channel, ctl::IsChannelMuted(p, channel) ? 0 : 1);
      }
  }
  return true;
}

void DrawStatus(player::Player& p, pc::Memory& memory) {
  const Look l = TakeLook(p);
  Text t(memory);
  t.Clear();
  t.Fill(0, 0, kColumns, ' ', kTitle);
  int col = t.Put(0, 1, "modplay  ", kTitle);
  col = t.Put(0, col, l.song.name, kTitle);
  t.Put(0, 62, Format("%-3s %2u channels", FormatName(l.song.format), l.channels), kTitle);

  col = t.Put(2, 1, "order ", kLabel);
  col = t.Put(2, col, Format("%3u/%-3u", l.position.order, l.song.songLength), kValue);
  col = t.Put(2, col, "  pattern ", kLabel);
  col = t.Put(2, col, Format("%3u", l.position.pattern), kValue);
  col = t.Put(2, col, "  row ", kLabel);
  col = t.Put(2, col, Format("%3u/%-3u", l.position.row, l.position.patternRows), kValue);
  col = t.Put(2, col, "  speed ", kLabel);
  col = t.Put(2, col, Format("%3u", l.position.speed), kValue);
  col = t.Put(2, col, "  tempo ", kLabel);
  col = t.Put(2, col, Format("%3u", l.position.tempo), kValue);
  col = t.Put(2, col, "  time ", kLabel);
  t.Put(2, col, Format("%02u:%02u", l.position.playingSeconds / 60, l.position.playingSeconds % 60),
        kValue);

  col = t.Put(3, 1, "global volume ", kLabel);
  col = t.Put(3, col, Format("%2u", l.position.globalVolume), kValue);
  col = t.Put(3, col, "   master volume ", kLabel);
  col = t.Put(3, col, Format("%2u", l.position.masterVolume), kValue);
  if (l.position.paused) t.Put(3, col + 4, "PAUSED", 0x8E);  // blinking

  for (uint16_t c = 0; c < l.channels; ++c)
    DrawChannel(t, 5 + c % 16, c < 16 ? 0 : 40, c, l.channel[c]);

  t.Put(23, 1, "Space pause  \x1B\x1A order  +/- volume  1..0 mute  </> tempo  r restore  q quit",
        kHelp);
}

namespace {

// The terminal front end shows the adapter's latest frame at each poll; the status is drawn
// into text memory every other poll, and keys are taken as they come. Polls far apart keep
// the terminal's share of a core small: a frame is compared cell by cell before it is sent.
std::optional<std::string> ShowOnTerminal(player::Player& p, pc::Machine& machine) {
  host::TerminalScreen screen(STDIN_FILENO, STDOUT_FILENO);
  if (auto error = screen.Open()) {
    // The front end speaks as musicdisk.
    if (error->starts_with("musicdisk: ")) error->replace(0, 9, "modplay");
    return error;
  }
  for (unsigned poll = 0;; ++poll) {
    if (poll % kPollsPerDraw == 0) DrawStatus(p, machine.memory);
    const host::TerminalScreen::Input in = screen.Poll(machine.vga, kPollMs);
    if (in.quit) break;  // Ctrl-C or a signal
    bool quit = false;
    for (const pc::Key& key : in.keys) {
      if (!ApplyKey(p, machine.cpu, key)) {
        quit = true;
        break;
      }
    }
    if (quit) break;
    if (!in.keys.empty()) DrawStatus(p, machine.memory);
  }
  screen.Restore();
  return std::nullopt;
}

bool TerminalFits() {
  winsize ws{};
  return ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) != 0 ||
         (ws.ws_col >= kColumns && ws.ws_row >= kRows);
}

// Without a terminal to show and steer it, the song plays once through.
void PlayOnce(Session& session, const RowWatch& watch) {
  pc::Machine& m = *session.machine;
  for (;;) {
    {
      pc::Cpu::Guard noInterrupts(m.cpu);
      if (watch.looped) return;
    }
    m.WaitUntil(m.Now() + kRefresh);
  }
}

}  // namespace

int PlayLive(const Options& o, const std::vector<std::string>& environment) {
  const bool onTerminal = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
  const auto warn = [](std::string_view w) { host::SayLine("modplay: " + std::string(w)); };
  std::unique_ptr<host::LiveAudio> live = o.audio == "none"
                                              ? host::OpenPacer(o.rate)
                                              : host::OpenLiveAudio(host::AudioChoice::kSdl, warn);
  Session session(o, live->rate(), environment);
  if (const int code = session.LoadAndTell()) return code;
  if (!session.Start()) {
    host::SayLine("modplay: " + o.file + " uses no channel: nothing to play");
    return 1;
  }
  RowWatch watch(session);
  live->Start(*session.machine);
  std::optional<std::string> error;
  if (onTerminal && !TerminalFits()) {
    host::SayLine(
        "modplay: the status display needs a terminal of at least 80 x 25; playing without it "
        "until the song loops (Ctrl-C ends)");
    PlayOnce(session, watch);
  } else if (onTerminal) {
    error = ShowOnTerminal(session.player, *session.machine);
  } else {
    PlayOnce(session, watch);
  }
  ctl::StopPlayback(session.player);
  live->Stop();
  session.SayClipped();
  if (error) {
    host::SayLine(*error);
    return 1;
  }
  return 0;
}

}  // namespace modplay
