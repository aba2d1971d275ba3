// modplay: a MOD, S3M or XM module played, shown, rendered or described on the emulated PC.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "host/program/render_run.h"
#include "host/program/say.h"
#include "host/sound/audio.h"
#include "host/sound/gain.h"
#include "player/control/entry_points.h"
#include "tools/modplay/live_play.h"
#include "tools/modplay/modplay_options.h"
#include "tools/modplay/offline.h"
#include "tools/modplay/session.h"
#include "tools/modplay/trace.h"

extern char** environ;

namespace {

std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

int UsageError(const std::string& what) {
  host::SayLine("modplay: " + what);
  host::SayLine("Try 'modplay --help'.");
  return modplay::kUsageExitCode;
}

// Loads the module for a run without a screen; on failure says why and returns the exit code.
int Load(modplay::Session& session) {
  session.machine->vga.SetFramesShown(false);
  return session.LoadAndTell();
}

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

int Info(const modplay::Options& o) {
  modplay::Session session(o, o.rate, HostEnvironment());
  if (const int code = Load(session)) return code;
  std::cout << modplay::InfoText(session.player);
  return 0;
}

// The timeline (a line a row) or the trace (a line a tick) of the song once through.
int PrintLines(const modplay::Options& o) {
  modplay::Session session(o, o.rate, HostEnvironment());
  if (const int code = Load(session)) return code;
  if (!Start(session)) return 1;
  const bool trace = o.mode == modplay::Mode::kTrace;
  std::string out = std::string(trace ? modplay::kTraceHeader : modplay::kTimelineHeader) + "\n";
  modplay::RowWatch watch(session);
  std::optional<modplay::TraceRecorder> recorder;
  if (trace) {
    recorder.emplace(session, watch, [&](const std::string& line) { Emit(out, line); });
  } else {
    watch.onRow = [&](const modplay::RowMark& m) { Emit(out, modplay::TimelineLine(m)); };
  }
  modplay::RunToLoop(session, watch, o.seconds);
  if (recorder) recorder->Finish();
  std::cout << out;
  std::cout.flush();
  return 0;
}

// The first run of a normalized render: the song as the render plays it, with nothing written
// and nothing said; the loudest sample the card played (0 when it does not play).
uint32_t LoudestSample(const modplay::Options& o) {
  modplay::Session session(o, o.rate, HostEnvironment());
  session.machine->vga.SetFramesShown(false);
  if (session.Load() != player::control::PlayerError::kLoaded || !session.Start()) return 0;
  modplay::RowWatch watch(session);
  modplay::RunToLoop(session, watch, o.seconds);
  return session.machine->outputPeak();
}

int Render(modplay::Options o) {
  using WallClock = std::chrono::steady_clock;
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
  const uint32_t peak = o.normalize ? LoudestSample(o) : 0;
  if (o.normalize) o.gain = host::NormalizingGain(peak);
  modplay::Session session(o, o.rate, HostEnvironment());
  int code = Load(session);
  if (code == 0 && !Start(session)) code = 1;
  if (code != 0) {
    file->Close(&error);
    render.Discard();
    return code;
  }
  if (o.normalize) host::SayLine("modplay: " + host::NormalizedText(peak, *o.gain));
  modplay::RowWatch watch(session);
  modplay::SongWindow window(session, watch, render.Through(*file), o.seconds);
  session.machine->SetAudioSink(&window);
  try {
    modplay::RunToLoop(session, watch, o.seconds);
    window.Flush();
  } catch (const host::RenderStopped&) {
    // The file failed, is full or a signal came: the song ends here.
  }
  session.machine->SetAudioSink(nullptr);
  if (file->Close(&error)) error.clear();
  code = render.Finish(error, file->secondsWritten(), host::AudioFile::kFullReason);
  if (code != 0 || render.stopped()) return code;
  if (!o.normalize) session.SayClipped();
  const double wall = std::chrono::duration<double>(WallClock::now() - began).count();
  const double music = static_cast<double>(window.framesPassed()) / o.rate;
  std::printf("rendered %.3f s of music to %s in %.3f s, %.0f times real time%s\n", music,
              o.render->c_str(), wall, wall > 0 ? music / wall : 0.0,
              watch.looped ? "" : " (stopped at the time limit)");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const modplay::ParsedOptions parsed = modplay::ParseOptions(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const modplay::Options& o = parsed.options;
  if (o.help) {
    std::cout << modplay::UsageText();
    return 0;
  }
  if (o.version) {
    std::cout << "modplay " << MUSICDISK_VERSION << "\n";
    return 0;
  }
  switch (o.mode) {
    case modplay::Mode::kInfo:
      return Info(o);
    case modplay::Mode::kTimeline:
    case modplay::Mode::kTrace:
      return PrintLines(o);
    case modplay::Mode::kRender:
      return Render(o);
    case modplay::Mode::kPlay:
      break;
  }
  return modplay::PlayLive(o, HostEnvironment());
}
