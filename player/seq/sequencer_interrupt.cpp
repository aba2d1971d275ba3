#include "player/seq/sequencer_interrupt.h"

#include <algorithm>

#include "pc/pic/ports.h"
#include "player/card/registers.h"
#include "player/fx/effect_tables.h"
#include "player/player.h"
#include "player/seq/rows.h"
#include "player/seq/voice.h"

namespace player::seq {

namespace gf1 = pc::gf1;

namespace {

constexpr uint16_t kPitChainInterval = 55;

void EndOfInterrupt(pc::Bus& bus) {
  bus.Out8(pc::pic::kSlaveCommand, pc::pic::kNonSpecificEoi);
  bus.Out8(pc::pic::kMasterCommand, pc::pic::kNonSpecificEoi);
}

}  // namespace

void SequencerWork(Player& player) {
  core::SequencerState& s = player.seq;
  if (s.paused == 1) return;
  s.interruptCount += 1;
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) {
    core::ChannelState& ch = player.channels[c];
    ch.meterClock = static_cast<uint8_t>(ch.meterClock + 1);
    if (ch.meterClock % 16 == 0 && ch.levelMeter != 0) ch.levelMeter -= 1;
    if (ch.meterClock >= 96) {
      ch.meterClock = 0;
      ch.noteOnIndicator = 0;
    }
  }
  s.subTickCounter += 1;
  const uint32_t before = player.tickClock.accumulator;
  player.tickClock.accumulator = before + player.tickClock.step;
  if (player.tickClock.accumulator < before) {  // carried out of 32 bits: a tick
    s.subTickCounter = 0;
    bool rowTick = false;
    if (s.speed != 0) {
      s.tickCountdown = static_cast<uint16_t>(s.tickCountdown - 1);
      if (s.tickCountdown == 0) {
        s.tickCountdown = s.speed;
        rowTick = true;
      }
    }
    if (rowTick) {
      ProcessRowTick(player);
    } else {
      ProcessTick(player);
    }
  } else if (s.subTickCounter == 4) {
    RampDownStage(player);
  } else if (s.subTickCounter == 5) {
    StartStage(player);
  }
}

void RunTickEffects(Player& player, core::ChannelState& ch) {
  ch.rowTick = static_cast<uint8_t>(ch.rowTick + 1);
  ch.tickStartVolume = ch.volume;
  ch.arpeggioStep = ch.arpeggioStep >= 2 ? 0 : static_cast<uint16_t>(ch.arpeggioStep + 1);
  ch.periodDelta = 0;
  const fx::EffectContext ctx = EffectContextOf(player);
  fx::VolumeColumnTick(ctx, ch);
  fx::TickEffects[ch.effect & 0x7F](ctx, ch, ch.effectParam);
}

void ProcessTick(Player& player) {
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) {
    RunTickEffects(player, player.channels[c]);
    UpdateVoice(player, static_cast<uint8_t>(c));
  }
}

void SequencerInterrupt::Run() {
  Player& player = player_;
  pc::Bus& bus = player.pc.ports;
  if (player.gus.useCardTimer) {
    // The card raises this line for other reasons too; only Timer 1 is ours.
    if (bus.In8(card::Port(player.card(), gf1::kIrqStatus)) & gf1::kIrqStatusTimer1) {
      card::WriteRegister8(player.card(), gf1::kTimerControl, 0x00);  // clear, keep Timer 1 enabled
      card::WriteRegister8(player.card(), gf1::kTimerControl, gf1::kTimer1IrqEnable);
      SequencerWork(player);
    }
    card::ReadRegister(player.card(), gf1::kIrqSource);
    EndOfInterrupt(bus);
    return;
  }
  SequencerWork(player);
  player.seq.pitChainCounter = static_cast<uint16_t>(player.seq.pitChainCounter - 1);
  if (player.seq.pitChainCounter == 0) {
    player.seq.pitChainCounter = kPitChainInterval;
    // Passed on, not called back: the previous handler keeps the system clock and sends
    // the end of interrupt itself.
    if (pc::Vector previous = player.gus.savedVector) previous->Run();
    return;
  }
  EndOfInterrupt(bus);
}

}  // namespace player::seq
