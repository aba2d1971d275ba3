#include "tools/modplay/session.h"

#include <filesystem>

#include "host/program/card_placement.h"
#include "host/program/say.h"
#include "host/sound/gain.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/runtime_control.h"

namespace modplay {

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
}

player::control::PlayerError Session::Load() {
  // Like other players, modplay plays what a cut file holds unless told not to.
  player::control::SetSalvage(player, options.strict ? 0 : 1);
  if (!source.error.empty()) return player::control::PlayerError::kCannotOpen;
  return player::control::LoadModule(player, source.dosName, 0, 1);
}

int Session::LoadAndTell() {
  for (const std::string& note : source.notes) host::SayLine("modplay: " + note);
  const player::control::PlayerError e = Load();
  if (e != player::control::PlayerError::kLoaded) {
    // An archive that cannot be read, or a module not in it, says so in its own words.
    host::SayLine(
        "modplay: cannot load " + options.file + ": " +
        (!source.error.empty() ? source.error : player::control::LoadErrorText(player, e)));
    return static_cast<int>(e);
  }
  if (player::control::GetMissingBytes(player) != 0)
    host::SayLine("modplay: " + options.file + " " + player::control::GetMissingText(player) +
                  "; playing what is there");
  return 0;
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

void Session::SayClipped() const {
  if (!options.gain) return;
  const std::string clipped = host::ClippedText(machine->samplesClipped(),
                                                2 * machine->framesMixed(), machine->outputPeak());
  if (!clipped.empty()) host::SayLine("modplay: " + clipped);
}

}  // namespace modplay
