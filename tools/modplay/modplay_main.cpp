// modplay: MOD, S3M and XM modules played, shown, rendered or described on the emulated PC.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/program/render_run.h"
#include "host/program/say.h"
#include "host/sound/audio.h"
#include "player/control/entry_points.h"
#include "tools/modplay/live_play.h"
#include "tools/modplay/modplay_options.h"
#include "tools/modplay/offline.h"
#include "tools/modplay/playlist.h"
#include "tools/modplay/render.h"
#include "tools/modplay/session.h"
#include "tools/modplay/trace.h"

namespace {

namespace fs = std::filesystem;
using WallClock = std::chrono::steady_clock;

int UsageError(const std::string& what) {
  host::SayLine("modplay: " + what);
  host::SayLine("Try 'modplay --help'.");
  return modplay::kUsageExitCode;
}

// The exit code of a run of several songs: that of the first that failed.
struct Outcome {
  int code = 0;
  void Fail(int c) {
    if (code == 0) code = c;
  }
};

// One song of the list: its options, and a session for it.
struct Song {
  Song(const modplay::Options& o, const std::string& path)
      : options(With(o, path)), session(options, o.rate, modplay::HostEnvironment()) {}
  static modplay::Options With(modplay::Options o, const std::string& path) {
    o.file = path;
    return o;
  }
  modplay::Options options;
  modplay::Session session;
};

// Starts playback; false (having said so) when the song has nothing to play.
bool Start(modplay::Session& session) {
  if (session.Start()) return true;
  host::SayLine("modplay: " + session.options.file + " uses no channel: nothing to play");
  return false;
}

// Adds a line to what goes to standard output, written in pieces of about 64 KB.
void Emit(std::string& out, const std::string& line) {
  out += line;
  if (out.size() > 1 << 16) {
    std::cout << out;
    out.clear();
  }
}

int Info(const modplay::Options& o, const std::vector<std::string>& songs) {
  Outcome outcome;
  for (size_t i = 0; i < songs.size(); ++i) {
    Song song(o, songs[i]);
    if (songs.size() > 1) std::cout << (i > 0 ? "\n" : "") << "file          " << songs[i] << "\n";
    if (const int code = song.session.LoadAndTell()) {
      outcome.Fail(code);
      continue;
    }
    const std::string length =
        song.session.Start()
            ? modplay::LengthText(modplay::MeasureLength(song.session, o.seconds), o.seconds)
            : std::string("nothing to play (no channel is used)");
    std::cout << modplay::InfoText(song.session.player, length) << std::flush;
  }
  return outcome.code;
}

// The timeline or the trace of each song, with a line naming the song when there are several.
int Lines(const modplay::Options& o, const std::vector<std::string>& songs, bool trace) {
  Outcome outcome;
  for (const std::string& path : songs) {
    Song song(o, path);
    if (const int code = song.session.LoadAndTell()) {
      outcome.Fail(code);
      continue;
    }
    if (!Start(song.session)) {
      outcome.Fail(1);
      continue;
    }
    std::string out = songs.size() > 1 ? "# file " + path + "\n" : std::string();
    out += std::string(trace ? modplay::kTraceHeader : modplay::kTimelineHeader) + "\n";
    modplay::RowWatch watch(song.session);
    if (trace) {
      modplay::TraceRecorder recorder(song.session, watch,
                                      [&](const std::string& line) { Emit(out, line); });
      modplay::RunToLoop(song.session, watch, o.seconds);
      recorder.Finish();
    } else {
      watch.onRow = [&](const modplay::RowMark& m) { Emit(out, modplay::TimelineLine(m)); };
      modplay::RunToLoop(song.session, watch, o.seconds);
    }
    std::cout << out << std::flush;
  }
  return outcome.code;
}

// Whether --render names a folder: one file a song.
bool RendersToFolder(const std::string& path) {
  std::error_code ec;
  return path.ends_with('/') || fs::is_directory(path, ec);
}

// The file for a song in a folder of renders: the module's name with `ending`, numbered when
// an earlier song of the run took that name.
std::string FileInFolder(const std::string& folder, const std::string& song,
                         const std::string& ending, std::set<std::string>& taken) {
  const std::string stem = fs::path(song).stem().string();
  std::string name = stem + ending;
  for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n) + ending;
  taken.insert(name);
  return (fs::path(folder) / name).string();
}

void SayRendered(double music, const std::string& file, double wall, bool ended,
                 const std::string& songs = "") {
  std::printf("rendered %.3f s of music%s to %s in %.3f s, %.0f times real time%s\n", music,
              songs.c_str(), file.c_str(), wall, wall > 0 ? music / wall : 0.0,
              ended ? "" : " (stopped at the time limit)");
}

// Each song in a file of its own; stems beside them when asked.
int RenderEach(const modplay::Options& o, const std::vector<std::string>& songs) {
  Outcome outcome;
  std::error_code ec;
  fs::create_directories(*o.render, ec);
  std::set<std::string> taken, stemsTaken;
  for (const std::string& path : songs) {
    const auto began = WallClock::now();
    const std::string out = FileInFolder(*o.render, path, ".wav", taken);
    const modplay::Options song = Song::With(o, path);
    const modplay::RenderedFile r = modplay::RenderToFile(song, out);
    if (r.code != 0) {
      outcome.Fail(r.code);
      if (r.stopped) return outcome.code;
      continue;
    }
    const double wall = std::chrono::duration<double>(WallClock::now() - began).count();
    SayRendered(r.seconds, out, wall, r.ended);
    if (o.stems) {
      modplay::Options mix = song;
      mix.gain = r.gain;
      if (const int code = modplay::RenderStems(mix, *o.stems, stemsTaken)) return code;
    }
  }
  return outcome.code;
}

// All songs one after another in one file.
int RenderAll(const modplay::Options& o, const std::vector<std::string>& songs) {
  const auto began = WallClock::now();
  host::RenderRun render("modplay", *o.render);
  std::string error;
  auto file = host::AudioFile::Create(*o.render, o.rate, &error);
  if (!file) {
    host::SayLine("modplay: " + error);
    render.Discard();
    return 1;
  }
  file->SetProgress(
      [&](double s) { render.Progress("rendered " + std::to_string(std::lround(s)) + " s"); });
  Outcome outcome;
  bool ended = true;
  std::vector<modplay::Options> rendered;  // for the stems, once the mix is written
  pc::AudioSink& sink = render.Through(*file);
  for (const std::string& path : songs) {
    // With --normalize each song takes its own gain.
    const modplay::Level level = modplay::LevelFor(Song::With(o, path));
    auto session = std::make_unique<modplay::Session>(level.options, level.options.rate,
                                                      modplay::HostEnvironment());
    if (const int code = session->LoadAndTell()) {
      outcome.Fail(code);
      continue;
    }
    if (!Start(*session)) {
      outcome.Fail(1);
      continue;
    }
    if (!level.said.empty()) modplay::SayOnStderr(level.said);
    try {
      ended = modplay::RenderSong(*session, sink).ended && ended;
    } catch (const host::RenderStopped&) {
      // The file failed, is full or a signal came: the render ends here.
      break;
    }
    rendered.push_back(level.options);
    if (level.said.empty() && level.options.gain) session->SayClipped();
  }
  if (rendered.empty() && !render.stopped()) {
    file->Close(&error);
    render.Discard();
    return outcome.code != 0 ? outcome.code : 1;
  }
  if (file->Close(&error)) error.clear();
  const int code = render.Finish(error, file->secondsWritten(), host::AudioFile::kFullReason);
  if (code != 0 || render.stopped()) return code;
  const double wall = std::chrono::duration<double>(WallClock::now() - began).count();
  SayRendered(file->secondsWritten(), *o.render, wall, ended,
              songs.size() > 1 ? " (" + std::to_string(rendered.size()) + " songs)" : "");
  std::set<std::string> stemsTaken;
  for (const modplay::Options& song : rendered) {
    if (!o.stems) break;
    if (const int c = modplay::RenderStems(song, *o.stems, stemsTaken)) return c;
  }
  return outcome.code;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  modplay::ParsedOptions parsed = modplay::ParseOptions(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  modplay::Options& o = parsed.options;
  if (o.help) {
    std::cout << modplay::UsageText();
    return 0;
  }
  if (o.version) {
    std::cout << "modplay " << MUSICDISK_VERSION << "\n";
    return 0;
  }
  if (o.shuffle && !o.seed) o.seed = std::random_device()();
  const modplay::Playlist list = modplay::MakePlaylist(o.files);
  std::vector<std::string> songs;
  for (const size_t i : modplay::PlayOrder(list.songs.size(), o.shuffle, o.seed.value_or(0)))
    songs.push_back(list.songs[i]);
  if (o.mode != modplay::Mode::kPlay) {
    for (const std::string& note : list.notes) modplay::SayOnStderr(note);
    if (o.shuffle) modplay::SayOnStderr("shuffled with --seed " + std::to_string(*o.seed));
  }
  switch (o.mode) {
    case modplay::Mode::kInfo:
      return Info(o, songs);
    case modplay::Mode::kTimeline:
      return Lines(o, songs, false);
    case modplay::Mode::kTrace:
      return Lines(o, songs, true);
    case modplay::Mode::kRender:
      return RendersToFolder(*o.render) ? RenderEach(o, songs) : RenderAll(o, songs);
    case modplay::Mode::kPlay:
      break;
  }
  return modplay::PlayLive(o, songs, list.notes, modplay::HostEnvironment());
}
