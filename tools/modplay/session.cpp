#include "tools/modplay/session.h"

#include <filesystem>

#include "host/program/card_placement.h"
#include "host/program/say.h"
#include "host/sound/gain.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"
#include "tools/modplay/other_formats.h"

extern char** environ;

namespace modplay {

std::vector<std::string> HostEnvironment() {
  std::vector<std::string> env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) env.emplace_back(*e);
  return env;
}

namespace {

bool NamesUltrasnd(const std::vector<std::string>& environment) {
  for (const std::string& e : environment)
    if (e.starts_with("ULTRASND=")) return true;
  return false;
}

}  // namespace

pc::MachineConfig Session::Config(const Options& options, const ModuleSource& source, uint32_t rate,
                                  const std::vector<std::string>& environment) {
  pc::MachineConfig c;
  if (options.gain) c.outputGain = *options.gain;
  c.measureOutput = options.normalize;  // the first run of a normalized render looks for the peak
  c.environment = environment;
  c.diskRoot = source.hostFolder.string();
  c.memoryDisk = source.medium;
  c.audioRate = rate;
  // Without ULTRASND the card is wired as most were: IRQ 11 for its timer, DMA 1.
  const host::CardPlacement card =
      NamesUltrasnd(environment) ? host::PlaceCard(environment) : host::CardPlacement{0x220, 11, 1};
  c.gusBasePort = card.basePort;
  c.gusIrq = card.irq;
  c.gusDma = card.dma;
  return c;
}

Session::Session(const Options& o, uint32_t rate, const std::vector<std::string>& environment)
    : options(o),
      source(FindModule(o.file)),
      machine(std::make_unique<pc::Machine>(Config(o, source, rate, environment))),
      player(machine->facade()) {
  const pc::MachineConfig& c = machine->config();
  player::control::SetGusPort(player, c.gusBasePort);
  player::control::SetGusIrq(player, c.gusIrq);
  player::control::SetGusDma(player, c.gusDma);
  // modplay draws its display itself: nobody looks at the adapter's frames.
  machine->vga.SetFramesShown(false);
}

player::control::PlayerError Session::Load() {
  // Like other players, modplay plays what a cut file holds unless told not to.
  player::control::SetSalvage(player, options.strict ? 0 : 1);
  player::control::SetPlacePlayedSamples(player, options.placePlayedSamples);
  player::control::SetModClock(player, options.modClock);
  if (!source.error.empty()) return player::control::PlayerError::kCannotOpen;
  return player::control::LoadModule(player, source.dosName, 0, 1);
}

void SayOnStderr(const std::string& line) {
  host::SayLine("modplay: " + line);
}

int Session::LoadAndTell(const Tell& tell) {
  for (const std::string& note : source.notes) tell(note);
  const player::control::PlayerError e = Load();
  if (e != player::control::PlayerError::kLoaded) {
    tell(LoadFailure(e));
    return static_cast<int>(e);
  }
  if (player::control::GetMissingBytes(player) != 0)
    tell(options.file + " " + player::control::GetMissingText(player) + "; playing what is there");
  return 0;
}

std::string Session::LoadFailure(player::control::PlayerError e) const {
  // An archive that cannot be read, or a module not in it, says so in its own words.
  if (!source.error.empty()) return "cannot load " + options.file + ": " + source.error;
  const std::string why = player::control::LoadErrorText(player, e);
  if (e == player::control::PlayerError::kUnknownFormat &&
      why == player::control::PlayerErrorText(e)) {
    // No loader knew the file: say what it is, when its signature tells.
    if (const auto other = OtherFormat(source.Start(player::load::kHeaderBufferSize)))
      return options.file + ": " + std::string(*other) + "; " + std::string(kFormatsPlayed);
    return "cannot load " + options.file + ": " + why + "; " + std::string(kFormatsPlayed);
  }
  return "cannot load " + options.file + ": " + why;
}

bool Session::Start() {
  player::control::StartPlayback(player, options.amplify, static_cast<uint8_t>(options.separation),
                                 options.pit ? 0 : 1);
  if (options.solo != 0) {
    for (uint16_t c = 0; c < player::core::kMaxChannels; ++c)
      player::control::SetChannelMute(player, c, c + 1 == options.solo ? 0 : 1);
  }
  startTime_ = machine->Now();
  return player::control::IsPlaying(player);
}

void Session::SayClipped(const Tell& tell) const {
  if (!options.gain) return;
  const std::string clipped = host::ClippedText(machine->samplesClipped(),
                                                2 * machine->framesMixed(), machine->outputPeak());
  if (!clipped.empty()) tell(clipped);
}

}  // namespace modplay
