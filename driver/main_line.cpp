#include "driver/main_line.h"

#include <array>
#include <string>

#include "ansi/ansi_writer.h"
#include "driver/config_record.h"
#include "driver/info_viewer.h"
#include "driver/palette_fade.h"
#include "pc/runtime/runtime.h"
#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "player/control/ultrasnd.h"

namespace driver {

namespace {

namespace control = player::control;

// The main line's own settings for the player.
constexpr uint32_t kModuleOffset = 0;     // the module is the whole file, from its first byte
constexpr uint8_t kRequestDma = 1;        // samples go up by DMA when ULTRASND names a channel
constexpr uint8_t kPanSeparation = 36;    // how far the channels' positions spread from the centre
constexpr uint8_t kUseCardTimer = 1;      // the card's Timer 1 when ULTRASND names an IRQ
constexpr uint16_t kFadeStepMillis = 42;  // each of the fade's 64 steps; about 2.7 s in all

// The configuration buffer lives for the whole run in the program's own data: the image
// right after the PSP.
pc::FarPtr ConfigBuffer(pc::Facade& m) {
  return {static_cast<uint16_t>(m.dos.CurrentPsp() + 0x10), 0};
}

ConfigRecord ReadConfig(pc::Facade& m) {
  const pc::FarPtr buffer = ConfigBuffer(m);
  m.memory.Fill(buffer.Linear(), ConfigRecord::kSize, 0);
  pc::Runtime::File file;
  // Read only: a disk on read-only media must work. A missing file is still fatal.
  m.runtime.Reset(file, kConfigFileName, 0);
  const uint16_t got = m.runtime.BlockRead(file, buffer, ConfigRecord::kSize);
  m.runtime.Close(file);
  std::array<uint8_t, ConfigRecord::kSize> bytes{};
  m.memory.Read(buffer.Linear(), bytes);
  return ConfigRecord::FromFileBytes(std::span(bytes).first(got));
}

// The card settings from ULTRASND, in the main line's order IRQ, DMA, port. Absent or
// malformed, the player keeps its defaults: a base port of 0 would address no card.
void ConfigureCard(player::Player& p, const std::function<void(std::string_view)>& message) {
  const auto value = control::FindUltrasnd(p.pc.memory, p.pc.dos.CurrentPsp());
  const auto check = control::CheckUltrasnd(value);
  if (check.state == control::UltrasndState::kUsable) {
    control::SetGusIrq(p, control::EnvGusIrq(p));
    control::SetGusDma(p, control::EnvGusDma(p));
    control::SetGusPort(p, control::EnvGusPort(p));
    return;
  }
  if (check.state == control::UltrasndState::kMalformed) {
    message("musicdisk: ignoring ULTRASND=" + control::ValueText(value) + " (" + check.problem +
            "); using port 220, IRQ 0, DMA 0");
  }
}

// The module's name as the player takes it: up to its first zero byte. One of spaces alone
// names nothing.
std::string ModuleName(const ConfigRecord& config) {
  std::string name = config.moduleFileName();
  name = name.substr(0, name.find('\0'));
  return name.find_first_not_of(' ') == std::string::npos ? std::string() : name;
}

}  // namespace

MainLineResult Program::RunMainLine(const std::function<void(std::string_view)>& message) {
  pc::Facade& m = machine_;
  player::Player& p = player_;
  MainLineResult result;

  // The console and the ANSI writer.
  m.runtime.InitConsole();
  ansi::AnsiWriter writer(m.memory, m.runtime);
  writer.AnsiInit();

  // The configuration, read from CONFIG.KTZ into the program's own buffer.
  const ConfigRecord config = ReadConfig(m);

  // The card, where ULTRASND says.
  ConfigureCard(p, message);

  // A fatal stop from here on must not leave the player's interrupt hooked.
  m.runtime.AddExitProc([&p] {
    control::StopPlayback(p);
    control::ShutdownPlayer(p);
  });

  const auto note = [&](std::string text) {
    message(text);
    result.notes.push_back(std::move(text));
  };
  // The module; a load that fails is told and the run goes on without music.
  const std::string module = ModuleName(config);
  auto loaded = control::PlayerError::kCannotOpen;
  if (module.empty()) {
    note("musicdisk: " + std::string(kConfigFileName) + " names no module: no music");
  } else {
    loaded = control::LoadModule(p, module, kModuleOffset, kRequestDma);
    if (loaded != control::PlayerError::kLoaded)
      note("musicdisk: cannot play " + module + ": " + control::LoadErrorText(p, loaded));
    else if (control::GetMissingBytes(p) != 0)
      note("musicdisk: " + module + " " + control::GetMissingText(p) + "; playing what is there");
  }
  if (p.dmaFailed) {  // the song is loaded all the same, by programmed I/O
    note("musicdisk: DMA channel " + std::to_string(p.gus.dmaChannel) +
         " (ULTRASND) never completed a transfer; samples went up without DMA");
  }

  // The fade to black, and the colours back at once.
  PaletteFade fade;
  SavePalette(m.ports, fade);
  FadeOutPalette(m.ports, m.runtime, fade, kFadeStepMillis);
  RestorePalette(m.ports, fade);

  // Playback needs a loaded song of 1 to 32 channels.
  if (loaded == control::PlayerError::kLoaded)
    control::StartPlayback(p, control::kAutomaticAmplification, kPanSeparation, kUseCardTimer);

  // The information text, until Escape.
  RunInfoViewer(m, writer, config.infoFileName());

  // The music stops and the player gives its memory back.
  control::StopPlayback(p);
  control::ShutdownPlayer(p);

  // The credits, in the attribute the information text left selected.
  m.runtime.ClrScr();
  m.runtime.WriteLn(kNoticeLine);
  m.runtime.WriteLn(kCoderCreditLine);
  m.runtime.WriteLn("Music: " + config.musicCredit());
  m.runtime.WriteLn("Composed at: " + config.composedAt());

  // A normal end.
  result.exitCode = 0;
  return result;
}

}  // namespace driver
