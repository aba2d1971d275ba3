#pragma once
// The player's whole state: one record per player, passed explicitly to every operation.
// Each subsystem keeps its part in the record its folder defines.
#include <array>
#include <cstdint>

#include "pc/machine/facade.h"
#include "player/card/registers.h"
#include "player/control/gus_config.h"
#include "player/core/channel_state.h"
#include "player/core/host_options.h"
#include "player/load/song_model.h"
#include "player/seq/sequencer_interrupt.h"

namespace player {

struct Player {
  explicit Player(pc::Facade machine) : pc(machine) {}
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  pc::Facade pc;

  // The card where the configuration places it.
  card::Card card() const { return {pc.ports, gus.basePort}; }

  control::GusConfig gus;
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
