#pragma once
// The player's whole state: one record per player, passed to the operations that work on the
// whole of it (the entry points, the sequencer, the loaders). Its parts are the records of the
// rooms up to the loaders': the card's configuration, the song model and the loader's state,
// the sequencer's state. The effects, the card and core are given only their share.
#include <array>
#include <cstdint>

#include "pc/cpu/cpu.h"
#include "pc/machine/facade.h"
#include "player/card/gus_config.h"
#include "player/card/registers.h"
#include "player/card/sample_memory.h"
#include "player/core/channel_state.h"
#include "player/core/host_options.h"
#include "player/load/song_model.h"

namespace player {

struct Player;

namespace seq {

// The timer interrupt that runs the whole sequencer, on the card's Timer 1 or on IRQ 0; its
// work is the sequencer's (player/seq/sequencer_interrupt.cpp).
class SequencerInterrupt : public pc::InterruptHandler {
 public:
  explicit SequencerInterrupt(Player& player) : player_(player) {}
  void Run() override;

 private:
  Player& player_;
};

}  // namespace seq

struct Player {
  explicit Player(pc::Facade machine) : pc(machine) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  pc::Facade pc;

  // The card where the configuration places it, and its sound memory as a load fills it.
  card::Card card() const { return {pc.ports, gus.basePort}; }
  card::SoundMemory soundMemory() {
    return {card(), pc.memory, pc.cpu, gus, dmaPrimed, dmaFailed, song.bankUsed};
  }

  card::GusConfig gus;
  core::HostOptions options;

  load::SongModel song;
  load::LoaderState loader;
  load::RowBuffer rowBuffer{};

  // Sound memory: 0 after every card reset, 1 once the DMA warm-up has run.
  uint8_t dmaPrimed = 0;
  // Set when a DMA channel never completed during a load; the samples then went up by
  // programmed I/O.
  uint8_t dmaFailed = 0;

  core::SequencerState seq;
  core::TickClock tickClock;
  std::array<core::ChannelState, core::kMaxChannels> channels{};

  // The amplified volume curve that all playback reads; all 0 until the first start.
  std::array<uint16_t, 257> volumeCurve{};
  bool playing = false;

  // The handler StartPlayback installs on the timer's vector.
  seq::SequencerInterrupt sequencerInterrupt{*this};
};

}  // namespace player
