#include "tools/modplay/live_play.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "host/program/say.h"
#include "host/screen/terminal_screen.h"
#include "host/sound/audio.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/display.h"
#include "tools/modplay/offline.h"
#include "tools/modplay/session.h"

namespace modplay {

namespace ctl = player::control;

namespace {

using WallClock = std::chrono::steady_clock;
const WallClock::time_point gProcessStart = WallClock::now();

constexpr int kPollMs = 50;
constexpr unsigned kPollsPerDraw = 2;  // the display ten times a second
constexpr pc::Time kRefresh = 100 * pc::kNanosPerMilli;
constexpr int kMostColumns = 400, kMostRows = 200;

double MillisSince(WallClock::time_point t) {
  return std::chrono::duration<double, std::milli>(WallClock::now() - t).count();
}

// The song's length, measured on a machine of its own on a thread of its own while the song
// plays: the run in virtual time to where it first loops, silent.
class LengthJob {
 public:
  LengthJob(const Options& o, uint32_t rate, const std::vector<std::string>& environment)
      : thread_([this, o, rate, environment] { Measure(o, rate, environment); }) {}
  ~LengthJob() {
    cancel_ = true;
    thread_.join();
  }
  LengthJob(const LengthJob&) = delete;
  LengthJob& operator=(const LengthJob&) = delete;

  bool done() const { return done_.load(std::memory_order_acquire); }
  // Once done.
  const SongLength& length() const { return length_; }
  const std::vector<pc::Time>& rowTimes() const { return rowTimes_; }
  double millis() const { return millis_; }

 private:
  void Measure(const Options& o, uint32_t rate, const std::vector<std::string>& environment) {
    const auto began = WallClock::now();
    Session session(o, rate, environment);
    if (session.Load() == ctl::PlayerError::kLoaded && session.Start())
      length_ = MeasureLength(session, o.seconds, &cancel_, &rowTimes_);
    millis_ = MillisSince(began);
    done_.store(true, std::memory_order_release);
  }
  std::atomic<bool> cancel_ = false, done_ = false;
  SongLength length_;
  std::vector<pc::Time> rowTimes_;
  double millis_ = 0;
  std::thread thread_;  // last: it starts once the rest is made
};

// The figures --stats reports.
struct Stats {
  std::optional<double> firstPlay;    // ms from the program's start until the first song played
  std::optional<double> firstLength;  // ms the first song's length took to measure
  int seeks = 0;
  double longestSeek = 0, seekTotal = 0;
  std::string Report(double wall) const {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double cpu = static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
                       static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    const auto ms = [](double v) { return std::to_string(std::lround(v)) + " ms"; };
    std::string r =
        "stats: playing " + ms(firstPlay.value_or(0)) + " after the start; the length known " +
        (firstLength ? ms(*firstLength) + " after the song began" : std::string("never")) + "; " +
        std::to_string(seeks) + (seeks == 1 ? " seek" : " seeks");
    if (seeks > 0)
      r += ", the longest " + ms(longestSeek) + ", on average " + ms(seekTotal / seeks);
    char share[80];
    std::snprintf(share, sizeof share, "; %.1f%% of a core over %.1f s",
                  wall > 0 ? 100.0 * cpu / (wall / 1000.0) : 0.0, wall / 1000.0);
    return r + share;
  }
};

// A song playing: its session, the watch in the timer's vector, and what the display reads
// once of it.
struct Playing {
  Playing(const Options& o, uint32_t rate, const std::vector<std::string>& environment)
      : session(std::make_unique<Session>(o, rate, environment)) {}
  // After the load and the start.
  void Watch() {
    watch = std::make_unique<RowWatch>(
        *session, session->options.loop == kLoopForever ? 0 : session->options.loop + 1);
  }
  std::unique_ptr<Session> session;
  std::unique_ptr<RowWatch> watch;
};

class LivePlayer {
 public:
  LivePlayer(const Options& o, const std::vector<std::string>& songs,
             const std::vector<std::string>& environment)
      : o_(o), songs_(songs), environment_(environment) {}

  int Run(const std::vector<std::string>& notes) {
    const auto began = WallClock::now();
    onTerminal_ = isatty(STDIN_FILENO) == 1 && isatty(STDOUT_FILENO) == 1;
    for (const std::string& note : notes) Tell(note);
    live_ = o_.audio == "none"
                ? host::OpenPacer(o_.rate)
                : host::OpenLiveAudio(host::AudioChoice::kSdl,
                                      [this](std::string_view w) { Tell(std::string(w)); });
    if (o_.shuffle) Tell("shuffled with --seed " + std::to_string(o_.seed.value_or(0)));
    int exit = 0;
    if (onTerminal_) {
      host::TerminalFit fit{"modplay", "the display", kLeastColumns, kLeastRows, false};
      screen_.emplace(STDIN_FILENO, STDOUT_FILENO, fit);
      if (auto error = screen_->Open()) {
        screen_.reset();
        Flush();
        host::SayLine(*error);
        return 1;
      }
    }
    PlayList();
    if (screen_) screen_->Restore();
    screen_.reset();
    Flush();
    if (o_.stats) host::SayLine(stats_.Report(MillisSince(began)));
    exit = failure_;
    return exit;
  }

 private:
  // A line for the user: on stderr at once without the display, else in the status line,
  // and on stderr once the terminal is back.
  void Tell(const std::string& line) {
    if (!screen_ && !onTerminal_) {
      SayOnStderr(line);
      return;
    }
    display_.message = line;
    held_.push_back(line);
  }
  void Flush() {
    for (const std::string& line : held_) SayOnStderr(line);
    held_.clear();
  }
  void Fail(int code) {
    if (failure_ == 0) failure_ = code;
  }

  // Loads and starts song i; null (having said why) when it does not play.
  std::unique_ptr<Playing> Open(size_t i) {
    Options o = o_;
    o.file = songs_[i];
    auto playing = std::make_unique<Playing>(o, live_->rate(), environment_);
    Session& s = *playing->session;
    if (const int code = s.LoadAndTell([this](const std::string& l) { Tell(l); })) {
      Fail(code);
      return nullptr;
    }
    if (!s.Start()) {
      Tell(o.file + " uses no channel: nothing to play");
      Fail(1);
      return nullptr;
    }
    // The master volume goes on from song to song.
    if (masterVolume_) ctl::ChangeMasterVolume(s.player, *masterVolume_);
    playing->Watch();
    return playing;
  }

  void PlayList() {
    size_t i = 0;
    bool forward = true;
    while (i < songs_.size()) {
      std::unique_ptr<Playing> playing = Open(i);
      if (!playing) {
        if (forward) {
          ++i;
        } else if (i == 0) {
          forward = true;
        } else {
          --i;
        }
        continue;
      }
      const Command c = PlaySong(i, std::move(playing));
      if (c == Command::kQuit) return;
      forward = c != Command::kPreviousSong;
      if (forward) {
        ++i;
      } else if (i > 0) {
        --i;
      }
    }
  }

  // Plays one song until it ends or a key moves on; returns why it ended.
  Command PlaySong(size_t i, std::unique_ptr<Playing> playing) {
    playing_ = std::move(playing);
    Options o = o_;
    o.file = songs_[i];
    LengthJob length(o, live_->rate(), environment_);
    facts_ = ReadSongFacts(playing_->session->player);
    display_.file = songs_[i];
    display_.song = i;
    display_.songs = songs_.size();
    display_.passes = o.loop == kLoopForever ? 0 : o.loop + 1;
    display_.lengthKnown = false;
    display_.lengthMeasuring = true;
    Command ended = Command::kNextSong;
    if (o.startNanos == 0 || Timed([&] { return SeekTo(o.startNanos); })) {
      live_->Start(*playing_->session->machine);
      if (!stats_.firstPlay) stats_.firstPlay = MillisSince(gProcessStart);
      ended = screen_ ? Show(length) : PlayOnce(length);
      live_->Stop();
    }
    masterVolume_ = ctl::GetMasterVolume(playing_->session->player);
    ctl::StopPlayback(playing_->session->player);
    playing_->session->SayClipped([this](const std::string& l) { Tell(l); });
    playing_.reset();
    return ended;
  }

  // Plays the song silently in virtual time to `target` (the song's time), from where it is
  // when that lies ahead, else from its start again; false when the song ends on the way.
  // The live driver must be stopped.
  bool SeekTo(pc::Time target) {
    Session* s = playing_->session.get();
    const bool paused = ctl::GetPositionStatus(s->player).paused;
    if (paused) ctl::TogglePause(s->player);
    const pc::Time now = playing_->watch->SongTime(s->machine->Now());
    if (target < now) {
      // Back: the song again from its start, with the channels muted and the master volume
      // as they were.
      auto again = std::make_unique<Playing>(s->options, live_->rate(), environment_);
      Session& a = *again->session;
      if (a.Load() != ctl::PlayerError::kLoaded || !a.Start()) return false;
      for (uint16_t c = 0; c < player::core::kMaxChannels; ++c)
        ctl::SetChannelMute(a.player, c, ctl::IsChannelMuted(s->player, c));
      ctl::ChangeMasterVolume(a.player, ctl::GetMasterVolume(s->player));
      ctl::StopPlayback(s->player);
      again->Watch();
      playing_ = std::move(again);
      s = playing_->session.get();
    }
    const bool on = RunSilentlyTo(*s, *playing_->watch, playing_->watch->MachineTimeOf(target));
    if (paused) ctl::TogglePause(s->player);
    return on;
  }

  // A seek from the live display: the live driver stopped around it.
  bool Seek(pc::Time by, bool ahead) {
    return Timed([&] {
      live_->Stop();
      const Session& s = *playing_->session;
      const pc::Time now = playing_->watch->SongTime(s.machine->Now());
      const pc::Time target = ahead ? now + by : (now > by ? now - by : 0);
      const bool on = SeekTo(target);
      if (on) live_->Start(*playing_->session->machine);
      return on;
    });
  }

  // A seek, counted in the figures.
  template <typename SeekWork>
  bool Timed(SeekWork work) {
    const auto began = WallClock::now();
    const bool on = work();
    const double ms = MillisSince(began);
    ++stats_.seeks;
    stats_.seekTotal += ms;
    stats_.longestSeek = std::max(stats_.longestSeek, ms);
    return on;
  }

  // What the watch says of the song, with the interrupts held off; true once it has ended.
  bool Look(const LengthJob& length) {
    const RowWatch& w = *playing_->watch;
    pc::Cpu::Guard noInterrupts(playing_->session->machine->cpu);
    const pc::Time songTime = w.SongTimeNow();
    display_.position = songTime;
    const RowWatch::LastRow last = w.lastRow();
    if (length.done() && last.played) {
      const size_t at = size_t{last.order} * 256 + last.row;
      const std::vector<pc::Time>& times = length.rowTimes();
      if (at < times.size() && times[at] != RowWatch::kNotPlayed)
        display_.position = times[at] + (songTime - last.songTime);
    }
    display_.pass = std::min(w.loops + 1, display_.passes == 0 ? w.loops + 1 : display_.passes);
    return w.ended;
  }

  void SeeLength(const LengthJob& length) {
    if (!display_.lengthMeasuring || !length.done()) return;
    display_.lengthMeasuring = false;
    display_.lengthKnown = length.length().known;
    display_.length = length.length().time;
    // The job's own time, from its start beside the song's to its end.
    if (!stats_.firstLength) stats_.firstLength = length.millis();
  }

  Command Show(const LengthJob& length) {
    host::TextGrid grid;
    for (unsigned poll = 0;; ++poll) {
      SeeLength(length);
      if (Look(length)) return Command::kNextSong;
      if (poll % kPollsPerDraw == 0) Draw(grid);
      const host::TerminalScreen::Input in = screen_->Poll(grid, kPollMs);
      if (in.quit) return Command::kQuit;  // Ctrl-C or a signal
      for (const pc::Key& key : in.keys) {
        const Command c =
            ApplyKey(playing_->session->player, playing_->session->machine->cpu, key, display_);
        if (c == Command::kBack || c == Command::kForward) {
          if (!Seek(kSeekStep, c == Command::kForward)) return Command::kNextSong;
        } else if (c != Command::kNone) {
          return c;
        }
      }
      if (!in.keys.empty()) {
        Look(length);
        Draw(grid);
      }
    }
  }

  void Draw(host::TextGrid& grid) {
    const int columns = std::clamp(screen_->columns(), kLeastColumns, kMostColumns);
    const int rows = std::clamp(screen_->rows(), kLeastRows, kMostRows);
    grid.Reset(columns, rows, 0x07);
    DrawDisplay(playing_->session->player, facts_, display_, grid);
  }

  // Without a terminal to show and steer it, the song plays through.
  Command PlayOnce(const LengthJob& length) {
    pc::Machine& m = *playing_->session->machine;
    for (;;) {
      SeeLength(length);
      if (Look(length)) return Command::kNextSong;
      m.WaitUntil(m.Now() + kRefresh);
    }
  }

  const Options& o_;
  const std::vector<std::string>& songs_;
  const std::vector<std::string>& environment_;
  bool onTerminal_ = false;
  std::unique_ptr<host::LiveAudio> live_;
  std::optional<host::TerminalScreen> screen_;
  std::unique_ptr<Playing> playing_;
  SongFacts facts_;
  DisplayState display_;
  std::vector<std::string> held_;
  int failure_ = 0;
  std::optional<uint16_t> masterVolume_;
  Stats stats_;
};

}  // namespace

int PlayLive(const Options& options, const std::vector<std::string>& songs,
             const std::vector<std::string>& notes, const std::vector<std::string>& environment) {
  LivePlayer player(options, songs, environment);
  return player.Run(notes);
}

}  // namespace modplay
