#include "tools/modplay/render.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>

#include "host/program/render_run.h"
#include "host/program/say.h"
#include "host/sound/audio.h"
#include "host/sound/gain.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/offline.h"

namespace modplay {

namespace ctl = player::control;
namespace fs = std::filesystem;

namespace {

// The machine's sink for as long as a render runs, whichever way it ends.
class SinkFor {
 public:
  SinkFor(pc::Machine& m, pc::AudioSink& sink) : m_(m) { m_.SetAudioSink(&sink); }
  ~SinkFor() { m_.SetAudioSink(nullptr); }
  SinkFor(const SinkFor&) = delete;
  SinkFor& operator=(const SinkFor&) = delete;

 private:
  pc::Machine& m_;
};

}  // namespace

SongRendered RenderSong(Session& session, pc::AudioSink& to) {
  const Options& o = session.options;
  RowWatch watch(session, o.loop + 1);
  if (o.startNanos > 0 && !RunSilentlyTo(session, watch, o.startNanos)) return {};
  SongWindow window(session, watch, to, o.seconds, o.startNanos);
  {
    SinkFor sink(*session.machine, window);
    RunToLoop(session, watch, o.seconds, o.startNanos);
  }
  window.Flush();
  return {window.framesPassed(), watch.ended};
}

Level LevelFor(const Options& options) {
  Level l{options, ""};
  if (!options.normalize) return l;
  // The first run: the song as the render plays it (from its start), nothing written.
  uint32_t peak = 0;
  {
    Session first(options, options.rate, HostEnvironment());
    if (first.Load() == ctl::PlayerError::kLoaded && first.Start()) {
      RowWatch watch(first, options.loop + 1);
      RunToLoop(first, watch, options.seconds, options.startNanos);
      peak = first.machine->outputPeak();
    }
  }
  l.options.normalize = false;
  l.options.gain = host::NormalizingGain(peak);
  l.said = host::NormalizedText(peak, *l.options.gain);
  return l;
}

RenderedFile RenderToFile(const Options& options, const std::string& path, const Tell& tell,
                          uint32_t heardVoices) {
  host::RenderRun render("modplay", path);
  std::string error;
  auto file = host::AudioFile::Create(path, options.rate, &error);
  if (!file) {
    host::SayLine("modplay: " + error);
    render.Discard();
    return {.code = 1, .stopped = true};
  }
  file->SetProgress(
      [&](double s) { render.Progress("rendered " + std::to_string(std::lround(s)) + " s"); });
  const Level level = LevelFor(options);
  Session session(level.options, level.options.rate, HostEnvironment());
  session.machine->gf1.SetHeardVoices(heardVoices);
  int code = session.LoadAndTell(tell);
  if (code == 0 && !session.Start()) {
    tell(session.options.file + " uses no channel: nothing to play");
    code = 1;
  }
  if (code != 0) {
    file->Close(&error);
    render.Discard();
    return {.code = code};
  }
  if (!level.said.empty()) tell(level.said);
  RenderedFile r;
  r.gain = level.options.gain;
  try {
    r.ended = RenderSong(session, render.Through(*file)).ended;
  } catch (const host::RenderStopped&) {
    // The file failed, is full or a signal came: the song ends here.
  }
  if (file->Close(&error)) error.clear();
  r.code = render.Finish(error, file->secondsWritten(), host::AudioFile::kFullReason);
  r.stopped = r.code != 0 || render.stopped();
  r.seconds = file->secondsWritten();
  if (!r.stopped && level.said.empty()) session.SayClipped(tell);
  return r;
}

std::vector<uint16_t> ChannelsThatPlay(const player::Player& p) {
  const ctl::SongStatus song = ctl::GetSongStatus(p);
  const unsigned n = player::core::PlayedChannels(song.channelsUsed);
  std::vector<bool> plays(n, false);
  std::vector<player::core::RowBuffer> rows(256);
  std::vector<bool> seen(256, false);
  for (const uint8_t pattern : song.orders) {
    if (seen[pattern]) continue;
    seen[pattern] = true;
    const uint16_t count = ctl::GetPatternEvents(p, pattern, 0, rows);
    for (uint16_t r = 0; r < count; ++r)
      for (unsigned c = 0; c < n; ++c) {
        const uint8_t note = rows[r][c].note;
        if (note != player::core::kNoteNone && note != player::core::kNoteKeyOff) plays[c] = true;
      }
  }
  std::vector<uint16_t> channels;
  for (unsigned c = 0; c < n; ++c)
    if (plays[c]) channels.push_back(static_cast<uint16_t>(c));
  return channels;
}

int RenderStems(const Options& options, const std::string& folder, std::set<std::string>& taken) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  std::vector<uint16_t> channels;
  {
    Session song(options, options.rate, HostEnvironment());
    if (song.Load() != ctl::PlayerError::kLoaded) return 0;  // the mix has said why
    channels = ChannelsThatPlay(song.player);
  }
  const std::string stem = fs::path(options.file).stem().string();
  std::string name = stem;
  for (int n = 2; taken.contains(name); ++n) name = stem + "-" + std::to_string(n);
  taken.insert(name);
  const auto began = std::chrono::steady_clock::now();
  const auto quiet = [](const std::string&) {};
  // Every channel plays as in the mix, at its gain; the card's output takes one voice alone.
  Options alone = options;
  alone.solo = 0;
  alone.normalize = false;
  for (const uint16_t c : channels) {
    char file[32];
    std::snprintf(file, sizeof file, ".ch%02u.wav", c + 1u);
    const RenderedFile r =
        RenderToFile(alone, (fs::path(folder) / (name + file)).string(), quiet, 1u << c);
    if (r.stopped) return r.code != 0 ? r.code : 1;
  }
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  std::printf("wrote %zu stems of %s to %s in %.3f s\n", channels.size(), options.file.c_str(),
              folder.c_str(), wall);
  return 0;
}

}  // namespace modplay
