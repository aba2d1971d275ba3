#include "player/control/playback.h"

#include <algorithm>

#include "pc/pic/ports.h"
#include "pc/pit/ports.h"
#include "player/card/voices.h"
#include "player/core/tick_clock.h"
#include "player/fx/waveforms.h"
#include "player/player.h"

namespace player::control {

namespace gf1 = pc::gf1;

const std::array<uint16_t, 257> kBaseVolumeCurve = {
    0x4000, 0x7000, 0x7FF0, 0x8FF0, 0x9400, 0x9C00, 0x9FF0, 0xA400, 0xA600, 0xAA00, 0xAC00, 0xAFF0,
    0xB100, 0xB300, 0xB400, 0xB600, 0xB700, 0xB900, 0xBA00, 0xBC00, 0xBD00, 0xBF00, 0xBFF0, 0xC100,
    0xC180, 0xC280, 0xC300, 0xC400, 0xC480, 0xC580, 0xC600, 0xC700, 0xC780, 0xC880, 0xC900, 0xCA00,
    0xCA80, 0xCB80, 0xCC00, 0xCD00, 0xCD80, 0xCE80, 0xCF00, 0xCFF0, 0xD040, 0xD0C0, 0xD100, 0xD180,
    0xD1C0, 0xD240, 0xD280, 0xD300, 0xD340, 0xD3C0, 0xD400, 0xD480, 0xD4C0, 0xD540, 0xD580, 0xD600,
    0xD640, 0xD6C0, 0xD700, 0xD780, 0xD7C0, 0xD840, 0xD880, 0xD900, 0xD940, 0xD9C0, 0xDA00, 0xDA80,
    0xDAC0, 0xDB40, 0xDB80, 0xDC00, 0xDC40, 0xDCC0, 0xDD00, 0xDD80, 0xDDC0, 0xDE40, 0xDE80, 0xDF00,
    0xDF40, 0xDFC0, 0xDFF0, 0xE040, 0xE060, 0xE0A0, 0xE0C0, 0xE100, 0xE120, 0xE160, 0xE180, 0xE1C0,
    0xE1E0, 0xE220, 0xE240, 0xE280, 0xE2A0, 0xE2E0, 0xE300, 0xE340, 0xE360, 0xE3A0, 0xE3C0, 0xE400,
    0xE420, 0xE460, 0xE480, 0xE4C0, 0xE4E0, 0xE520, 0xE540, 0xE580, 0xE5A0, 0xE5E0, 0xE600, 0xE640,
    0xE660, 0xE6A0, 0xE6C0, 0xE700, 0xE720, 0xE760, 0xE780, 0xE7C0, 0xE7E0, 0xE820, 0xE840, 0xE880,
    0xE8A0, 0xE8E0, 0xE900, 0xE940, 0xE960, 0xE9A0, 0xE9C0, 0xEA00, 0xEA20, 0xEA60, 0xEA80, 0xEAC0,
    0xEAE0, 0xEB20, 0xEB40, 0xEB80, 0xEBA0, 0xEBE0, 0xEC00, 0xEC40, 0xEC60, 0xECA0, 0xECC0, 0xED00,
    0xED20, 0xED60, 0xED80, 0xEDC0, 0xEDE0, 0xEE20, 0xEE40, 0xEE80, 0xEEA0, 0xEEE0, 0xEF00, 0xEF40,
    0xEF60, 0xEFA0, 0xEFC0, 0xEFF0, 0xF010, 0xF030, 0xF040, 0xF060, 0xF070, 0xF090, 0xF0A0, 0xF0C0,
    0xF0D0, 0xF0F0, 0xF100, 0xF120, 0xF130, 0xF150, 0xF160, 0xF180, 0xF190, 0xF1B0, 0xF1C0, 0xF1E0,
    0xF1F0, 0xF210, 0xF220, 0xF240, 0xF250, 0xF270, 0xF280, 0xF2A0, 0xF2B0, 0xF2D0, 0xF2E0, 0xF300,
    0xF310, 0xF330, 0xF340, 0xF360, 0xF370, 0xF390, 0xF3A0, 0xF3C0, 0xF3D0, 0xF3F0, 0xF400, 0xF420,
    0xF430, 0xF450, 0xF460, 0xF480, 0xF490, 0xF4B0, 0xF4C0, 0xF4E0, 0xF4F0, 0xF510, 0xF520, 0xF540,
    0xF550, 0xF570, 0xF580, 0xF5A0, 0xF5B0, 0xF5D0, 0xF5E0, 0xF600, 0xF610, 0xF630, 0xF640, 0xF660,
    0xF670, 0xF690, 0xF6A0, 0xF6C0, 0xF6D0, 0xF6F0, 0xF700, 0xF720, 0xF730, 0xF750, 0xF760, 0xF780,
    0xF790, 0xF7B0, 0xF7C0, 0xF7E0, 0xF7F0,
};

const std::array<uint8_t, core::kMaxChannels> kAutoAmplification = {
    64, 64, 64, 64, 64, 63, 63, 62, 62, 61, 61, 60, 60, 59, 59, 58,
    58, 58, 57, 57, 57, 56, 56, 56, 56, 55, 55, 55, 55, 54, 54, 54,
};

namespace {

constexpr uint8_t kPitVector = pc::pic::kMasterVectorBase;  // IRQ 0
// About 1000 interrupts a second while playing; 0 loads 65536, the standard rate.
constexpr uint16_t kPlaybackDivisor = 1193;
constexpr uint16_t kStandardDivisor = 0;

uint8_t IrqVector(uint16_t irq) {
  return static_cast<uint8_t>(irq < 8 ? pc::pic::kMasterVectorBase + irq
                                      : pc::pic::kSlaveVectorBase + (irq - 8));
}

void LoadTimerDivisor(pc::Bus& bus, uint16_t divisor) {
  bus.Out8(pc::pit::kModeControl, pc::pit::kChannel0SquareWave);
  bus.Out8(pc::pit::kChannel0Data, static_cast<uint8_t>(divisor & 0xFF));
  bus.Out8(pc::pit::kChannel0Data, static_cast<uint8_t>(divisor >> 8));
}

// Sets or clears one IRQ line's bit in both controllers' masks, read and written as one
// 16-bit mask with the slave in the high byte.
void SetIrqMasked(pc::Bus& bus, uint16_t irq, bool masked) {
  uint16_t mask =
      static_cast<uint16_t>((bus.In8(pc::pic::kSlaveMask) << 8) | bus.In8(pc::pic::kMasterMask));
  const uint16_t bit = static_cast<uint16_t>(1u << (irq & 15));
  mask = masked ? static_cast<uint16_t>(mask | bit) : static_cast<uint16_t>(mask & ~bit);
  bus.Out8(pc::pic::kMasterMask, static_cast<uint8_t>(mask));
  bus.Out8(pc::pic::kSlaveMask, static_cast<uint8_t>(mask >> 8));
}

uint8_t InputBits(const card::GusConfig& gus) {
  return static_cast<uint8_t>(gus.lineInBit | gus.micBit);
}

}  // namespace

ChannelPan PanFromCode(uint8_t code, int8_t separation) {
  if (code & 0x20) return {static_cast<uint8_t>((code & 0x0F) * 17), code};
  const auto position = static_cast<int8_t>(code - 1);
  const auto v = static_cast<uint16_t>(128 + position * separation);
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 4)};
}

void BuildVolumeCurve(Player& player, uint8_t amplification) {
  uint32_t factor;
  if (amplification == kAutomaticAmplification) {
    const unsigned channels = std::clamp<unsigned>(player.song.channelsUsed, 1, core::kMaxChannels);
    factor = kAutoAmplification[channels - 1];
  } else {
    factor = (std::min<uint8_t>(amplification, 50) + 16u) % 256u;
  }
  const uint32_t base0 = kBaseVolumeCurve[0];
  player.volumeCurve[0] = kBaseVolumeCurve[0];
  for (size_t i = 1; i < player.volumeCurve.size(); ++i)
    player.volumeCurve[i] =
        static_cast<uint16_t>(base0 + (((kBaseVolumeCurve[i] - base0) * factor) >> 6));
}

void SetTickStep(Player& player) {
  player.tickClock.step =
      core::ComputeTickStep(player.seq.tempo, player.song.tempoRateMode, player.seq.interruptRate);
}

void StartPlayback(Player& player, uint8_t amplification, uint8_t panSeparation,
                   uint8_t useCardTimer) {
  const load::SongModel& song = player.song;
  if (song.channelsUsed < 1 || song.channelsUsed > core::kMaxChannels)
    return;  // no playable song loaded
  // Installing over our own handler would save it as the previous one.
  if (player.playing) StopPlayback(player);

  card::GusConfig& gus = player.gus;
  core::SequencerState& s = player.seq;
  pc::Bus& bus = player.pc.ports;

  gus.useCardTimer = (useCardTimer != 0 && gus.irq != 0) ? 1 : 0;
  s.interruptRate = gus.useCardTimer ? 1250 : 1000;
  BuildVolumeCurve(player, amplification);
  s.globalVolume = song.initialGlobalVolume;
  s.speed = song.initialSpeed != 0 ? song.initialSpeed : 6;
  s.songSpeed = s.speed;
  s.tickCountdown = s.speed;
  s.tempo = song.initialTempo;
  s.songTempo = s.tempo;
  SetTickStep(player);
  player.tickClock.accumulator = 0;
  s.subTickCounter = 0;
  s.interruptCount = 0;
  s.channelEnableMask = 0xFFFFFFFF;
  s.orderCounter = 1;
  s.rowCounter = 0;
  s.vibratoWaveform = fx::kWaveforms.sine.data();
  s.tremoloWaveform = fx::kWaveforms.sine.data();
  s.songLoopCount = 0;
  s.paused = 0;
  core::ClearPatternDelay(s);
  s.masterVolume = 64;

  pc::Cpu::Guard noInterrupts(player.pc.cpu);
  player.channels.fill(core::ChannelState{});
  const auto separation = static_cast<int8_t>(panSeparation);
  for (uint8_t c = 0; c < song.channelsUsed; ++c) {
    core::ChannelState& ch = player.channels[c];
    core::ResetChannel(ch);
    const ChannelPan pan = PanFromCode(song.channelPan[c], separation);
    ch.pan = pan.pan;
    ch.outputPan = ch.pan;
    card::SetPan(player.card(), c, pan.cardPan);
  }

  gus.mixControlSaved = bus.In8(card::Port(player.card(), gf1::kMixControl));
  if (gus.useCardTimer) {
    bus.Out8(card::Port(player.card(), gf1::kMixControl),
             static_cast<uint8_t>(gf1::kMixSelectIrqLatch | gf1::kMixLatchesOn | InputBits(gus)));
    bus.Out8(card::Port(player.card(), gf1::kIrqDmaControl), gus.irqLatchCode[gus.irq & 15]);
    SetIrqMasked(bus, gus.irq, false);
    const uint8_t vector = IrqVector(gus.irq);
    gus.savedVector = player.pc.cpu.GetVector(vector);
    player.pc.cpu.SetVector(vector, &player.sequencerInterrupt);
    // 10 units of 80 us: 1250 interrupts a second.
    card::WriteRegister8(player.card(), gf1::kTimer1Count, 0xF6);
    card::WriteRegister8(player.card(), gf1::kTimerControl, gf1::kTimer1IrqEnable);
    bus.Out8(card::Port(player.card(), gf1::kTimerCommand), gf1::kTimerCommandControl);
    bus.Out8(card::Port(player.card(), gf1::kTimerData), gf1::kTimerDataStart1);
  } else {
    bus.Out8(card::Port(player.card(), gf1::kMixControl), InputBits(gus));
    s.pitChainCounter = 55;
    gus.savedVector = player.pc.cpu.GetVector(kPitVector);
    player.pc.cpu.SetVector(kPitVector, &player.sequencerInterrupt);
    LoadTimerDivisor(bus, kPlaybackDivisor);
  }
  player.playing = true;
}

void StopPlayback(Player& player) {
  if (!player.playing) return;
  card::GusConfig& gus = player.gus;
  pc::Bus& bus = player.pc.ports;
  {
    pc::Cpu::Guard noInterrupts(player.pc.cpu);
    bus.Out8(card::Port(player.card(), gf1::kMixControl),
             static_cast<uint8_t>(gus.mixControlSaved | InputBits(gus)));
    if (gus.useCardTimer) {
      SetIrqMasked(bus, gus.irq, true);
      player.pc.cpu.SetVector(IrqVector(gus.irq), gus.savedVector);
      card::WriteRegister8(player.card(), gf1::kTimerControl, 0x00);
    } else {
      LoadTimerDivisor(bus, kStandardDivisor);
      player.pc.cpu.SetVector(kPitVector, gus.savedVector);
    }
  }
  for (int v = static_cast<int>(core::PlayedChannels(player.song.channelsUsed)) - 1; v >= 0; --v)
    card::SilenceVoice(player.card(), static_cast<uint8_t>(v));
  player.seq.interruptCount = 0;
  player.playing = false;
}

bool IsPlaying(const Player& player) {
  return player.playing;
}

pc::InterruptHandler& SequencerHandler(Player& player) {
  return player.sequencerInterrupt;
}

uint8_t TimerVector(const Player& player) {
  return player.gus.useCardTimer ? IrqVector(player.gus.irq) : kPitVector;
}

uint8_t TogglePause(Player& player) {
  pc::Cpu::Guard noInterrupts(player.pc.cpu);
  player.seq.paused ^= 1;
  const uint8_t lineOut =
      player.seq.paused ? gf1::kMixLatchesOn | gf1::kMixLineOutOff : gf1::kMixLatchesOn;
  player.pc.ports.Out8(card::Port(player.card(), gf1::kMixControl),
                       static_cast<uint8_t>(lineOut | InputBits(player.gus)));
  return player.seq.paused;
}

}  // namespace player::control
