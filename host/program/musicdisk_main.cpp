// musicdisk: the music disk in a folder, played on the emulated PC.
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "driver/main_line.h"
#include "host/program/card_placement.h"
#include "host/program/credits.h"
#include "host/program/disk_choice.h"
#include "host/program/dos_prompt.h"
#include "host/program/key_script.h"
#include "host/program/live_stats.h"
#include "host/program/options.h"
#include "host/program/render_run.h"
#include "host/program/say.h"
#include "host/screen/screen_session.h"
#include "host/screen/window_screen.h"
#include "host/sound/audio.h"
#include "host/sound/gain.h"
#include "host/video/still_picture.h"
#include "host/video/video_file.h"
#include "pc/machine/machine.h"
#include "pc/runtime/runtime.h"
#include "player/control/runtime_control.h"

extern char** environ;

namespace {

std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

// The player's host options of the command line.
void SetPlayerOptions(player::Player& player, const host::Options& options) {
  if (options.salvage) player::control::SetSalvage(player, 1);
  player::control::SetPlacePlayedSamples(player, options.placePlayedSamples);
  player::control::SetModClock(player, options.modClock);
}

// The first run of a normalized render: the whole session in virtual time as the render will
// run it, with nothing written and nothing said; the loudest sample the card played.
uint32_t LoudestSample(pc::MachineConfig config, const std::vector<pc::ScriptedKey>& script,
                       const std::string& dosFolder, const host::Options& options) {
  config.measureOutput = true;
  pc::Machine machine(config);
  machine.keyboard.SetScript(script);
  host::ShowDosPrompt(machine, dosFolder, "musicdisk");
  pc::Facade facade = machine.facade();
  driver::Program program(facade);
  SetPlayerOptions(program.player(), options);
  try {
    program.RunMainLine([](std::string_view) {});
    facade.runtime.RunExitProcs();
  } catch (const pc::FatalIoError&) {
  }
  return machine.outputPeak();
}

int UsageError(const std::string& what) {
  host::SayLine("musicdisk: " + what);
  host::SayLine("Try 'musicdisk --help'.");
  return host::kUsageExitCode;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  const host::ParsedOptions parsed = host::ParseOptions(args);
  if (!parsed.error.empty()) return UsageError(parsed.error);
  const host::Options& options = parsed.options;
  if (options.help) {
    std::cout << host::UsageText();
    return 0;
  }
  if (options.version) {
    std::cout << "musicdisk " << MUSICDISK_VERSION << "\n";
    return 0;
  }
  std::error_code ec;
  // The disk: the folder holding CONFIG.KTZ at or below the path given, in a host folder or an
  // archive; without a path, the current folder.
  const host::DiskChoice disk =
      host::ChooseDisk(options.diskNamed ? std::optional(options.diskDir) : std::nullopt);
  for (const std::string& line : disk.lines) host::SayLine(line);
  if (disk.exitCode) {
    if (disk.usage) host::SayLine("Try 'musicdisk --help'.");
    return *disk.exitCode;
  }

  // Everything the command line names is checked before any device opens.
  // A render without a script would end at the first key read, right after the fade: it
  // plays for a minute instead, then ends as on Escape.
  // A picture's run ends just after its moment.
  const host::RenderKind renderKind =
      options.render ? host::RenderKindFor(*options.render) : host::RenderKind::kNone;
  const std::optional<std::string> keys =
      options.keys ? options.keys
                   : (options.render && renderKind != host::RenderKind::kPicture
                          ? std::optional<std::string>(host::kRenderKeys)
                          : std::nullopt);
  std::optional<std::vector<pc::ScriptedKey>> script;
  if (keys) {
    std::string error;
    script = host::LoadKeyScript(*keys, &error);
    if (!script) return UsageError(error);
  } else if (renderKind == host::RenderKind::kPicture) {
    const uint64_t frame = pc::Vga::FrameShownAt(*options.at);
    script = {{pc::EventTime(frame + 2, 1, pc::kVgaFrameHz), pc::keys::kEscape}};
  }

  // A folder without a configuration file ends at the main line's first step with its fatal
  // report: no sound device or screen is opened for that.
  const bool noDisk = !disk.found;

  // The screen: a window, the terminal, or none.
  const bool batch = options.virtualTime || options.render.has_value() || noDisk;
  host::ScreenOptions screen;
  screen.narrow = options.narrow;
  screen.signalsAreEscape = !options.render;
  screen.scale = options.scale;
  if (!options.video.empty()) {
    screen.video = *host::VideoByName(options.video);
  } else {
    screen.video = batch ? host::Video::kNone : host::DefaultVideo();
  }
  if (options.font) {
    std::string error;
    auto font = host::LoadPsfFont(*options.font, &error);
    if (!font) return UsageError(error);
    screen.font = *font;
  }
  if (screen.video == host::Video::kWindow) {
    // A display SDL cannot reach leaves it its offscreen driver: no window anyone sees.
    if (const auto why = host::WindowUnavailable()) {
      host::SayLine("musicdisk: no window: " + *why);
      if (!options.video.empty()) return 1;
      screen.video = host::TerminalOrNone();
    }
  }
  if (!batch && screen.video == host::Video::kNone && options.video.empty())
    host::SayLine(
        "musicdisk: no screen (no display, and this is not a terminal): playing without one");

  pc::MachineConfig config;
  config.environment = HostEnvironment();
  config.diskRoot = disk.hostFolder;
  config.memoryDisk = disk.medium;
  const host::CardPlacement card = host::PlaceCard(config.environment);
  config.gusBasePort = card.basePort;
  config.gusIrq = card.irq;
  config.gusDma = card.dma;
  if (options.gain) config.outputGain = *options.gain;

  // Who drives the clock: a file in virtual time, virtual time alone, or live sound (the
  // device's callback, or the wall-clock pacer when there is no device).
  std::optional<host::RenderRun> render;
  std::unique_ptr<host::AudioFile> audioFile;
  std::unique_ptr<host::VideoFile> videoFile;
  std::optional<host::StillPicture> still;
  std::unique_ptr<host::LiveAudio> live;
  const auto started = std::chrono::steady_clock::now();
  if (renderKind == host::RenderKind::kVideo) {
    render.emplace("musicdisk", *options.render);
    host::VideoOptions video;
    if (options.fps != 0) video.fps = options.fps;
    video.size = options.videoSize;
    video.narrow = screen.narrow;
    video.font = screen.font;
    config.audioRate = host::VideoAudioRate(*host::VideoFormatFor(*options.render));
    std::string error;
    videoFile = host::VideoFile::Create(*options.render, video, config.audioRate, &error);
    if (!videoFile) {
      host::SayLine("musicdisk: " + error);
      render->Discard();
      return 1;
    }
    videoFile->SetProgress([&, started](uint64_t frames, double s) {
      const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
      char speed[32];
      std::snprintf(speed, sizeof speed, "%.1f", s / wall.count());
      render->Progress("rendered " + std::to_string(frames) + " frames, " +
                       std::to_string(std::lround(s)) + " s of the session, " + speed +
                       " times real time");
    });
  } else if (renderKind == host::RenderKind::kPicture) {
    still.emplace(*options.render, *options.at, screen.font, screen.narrow, options.videoSize);
  } else if (renderKind == host::RenderKind::kSound) {
    render.emplace("musicdisk", *options.render);
    std::string error;
    audioFile = host::AudioFile::Create(*options.render, config.audioRate, &error);
    if (!audioFile) {
      host::SayLine("musicdisk: " + error);
      render->Discard();
      return 1;
    }
    audioFile->SetProgress(
        [&](double s) { render->Progress("rendered " + std::to_string(std::lround(s)) + " s"); });
  } else if (!options.virtualTime && !noDisk) {
    live = host::OpenLiveAudio(
        options.audio == "none" ? host::AudioChoice::kNone : host::AudioChoice::kSdl,
        [](std::string_view w) { host::SayLine("musicdisk: " + std::string(w)); });
    config.audioRate = live->rate();
  }
  if (options.normalize) {
    const uint32_t peak = LoudestSample(config, script.value_or(std::vector<pc::ScriptedKey>{}),
                                        host::DosFolderName(disk.name), options);
    config.outputGain = host::NormalizingGain(peak);
    host::SayLine("musicdisk: " + host::NormalizedText(peak, config.outputGain));
  }
  pc::Machine machine(config);
  // What a gain clipped, once the run is over.
  const auto sayClipped = [&] {
    if (!options.gain) return;
    const std::string clipped = host::ClippedText(machine.samplesClipped(),
                                                  2 * machine.framesMixed(), machine.outputPeak());
    if (!clipped.empty()) host::SayLine("musicdisk: " + clipped);
  };
  if (audioFile) machine.SetAudioSink(&render->Through(*audioFile));
  if (videoFile)
    machine.SetAudioSink(&render->Through(*videoFile, [&] {
      return videoFile->failed() ? host::RenderRun::Output::kFailed
                                 : host::RenderRun::Output::kWriting;
    }));
  if (script) machine.keyboard.SetScript(std::move(*script));
  host::ShowDosPrompt(machine, host::DosFolderName(disk.name), "musicdisk");
  // Pictures from the prompt on.
  if (videoFile) videoFile->Attach(machine);
  if (still) still->Attach(machine.vga);

  host::LiveStats stats;
  if (options.stats) stats.Attach(machine.vga);
  if (live) live->Start(machine);

  pc::Facade facade = machine.facade();
  driver::Program program(facade);
  SetPlayerOptions(program.player(), options);
  driver::MainLineResult result;
  std::optional<pc::FatalIoError> fatal;
  // Messages during the run would land on the terminal's screen: they wait until it is back.
  // They are the DOS program's, names from the disk in them.
  std::vector<std::string> deferred;
  const auto message = [&](std::string_view line) {
    if (screen.video == host::Video::kTerminal) {
      deferred.emplace_back(line);
    } else {
      host::SayLine(line, host::Origin::kDisk);
    }
  };
  const auto run = [&] {
    try {
      result = program.RunMainLine(message);
      facade.runtime.RunExitProcs();
    } catch (const pc::FatalIoError& e) {
      fatal = e;
    } catch (const host::RenderStopped&) {
      // The file failed, is full or a signal came: nothing more runs.
    }
  };
  auto screenError = host::RunOnScreen(machine, screen, run);
  if (screenError && options.video.empty() && screen.video == host::Video::kWindow) {
    // No window after all: the terminal, or nothing.
    host::SayLine(*screenError);
    screen.video = host::TerminalOrNone();
    screenError = host::RunOnScreen(machine, screen, run);
  }
  for (const std::string& line : deferred) host::SayLine(line, host::Origin::kDisk);
  // The sound file, closed however the run ended, says what became of it.
  int renderCode = 0;
  if (audioFile) {
    std::string error;
    if (audioFile->Close(&error)) error.clear();
    renderCode = render->Finish(error, audioFile->secondsWritten(), host::AudioFile::kFullReason);
    if (render->stopped()) return renderCode;
    sayClipped();
  }
  if (videoFile) {
    // After a whole session the last screen (the credits) is held a moment.
    if (!render->stopped() && !screenError && !fatal) {
      try {
        videoFile->Hold(machine);
      } catch (const host::RenderStopped&) {
      }
    }
    std::string error;
    if (videoFile->Close(&error)) error.clear();
    renderCode = render->Finish(error, videoFile->secondsWritten(), "");
    if (render->stopped()) return renderCode;
    sayClipped();
  }
  if (screenError || fatal) {
    if (live) live->Stop();
    std::cout.flush();
    if (screenError) host::SayLine(*screenError);
    if (fatal) {
      host::SayLine(fatal->Report(), host::Origin::kDisk);
      // A file of an archive that does not decode says why.
      if (fatal->code == pc::dos_error::kInvalidData && !machine.dos.LastOpenProblem().empty())
        host::SayLine("musicdisk: " + std::string(machine.dos.LastOpenProblem()));
      if (fatal->code == pc::dos_error::kFileNotFound &&
          pc::SameDosName(fatal->fileName, driver::kConfigFileName)) {
        const std::string where =
            disk.medium ? disk.name : std::filesystem::canonical(disk.hostFolder, ec).string();
        host::SayLine("musicdisk: looked for it in " + where +
                      (disk.searchedBelow ? " and below" : "") +
                      "; run musicdisk in a music disk's folder, or name it with -C PATH (a "
                      "folder or an archive)");
        if (!options.diskNamed)
          if (const auto hint = host::DisksBesideHint(disk.hostFolder))
            host::SayLine("musicdisk: " + *hint);
      }
    }
    return fatal ? fatal->code : 1;
  }

  if (live) {
    live->Stop();
    sayClipped();
  }
  if (options.stats) host::SayLine(stats.Report());
  if (still) {
    // Nothing is written before the moment is there: only the writing is a render's.
    host::RenderRun writing("musicdisk", *options.render);
    std::string error;
    if (still->Write(&error)) error.clear();
    if (const int code = writing.Finish(error, 0, ""); code != 0) return code;
  }
  std::cout << host::CreditsText(facade.runtime.transcript(), isatty(STDOUT_FILENO) == 1);
  std::cout.flush();
  for (const std::string& note : result.notes) host::SayLine(note, host::Origin::kDisk);
  return renderCode != 0 ? renderCode : result.exitCode;
}
