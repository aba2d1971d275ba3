#pragma once
// The two operation tables the sequencer calls, indexed by effect code, and the
// volume-column commands.
#include <array>
#include <cstdint>

#include "player/core/channel_state.h"
#include "player/core/host_options.h"
#include "player/core/song_rules.h"

namespace player::fx {

// What an effect works on besides its channel: the sequencer's state and tick clock, the
// song's rules and length, the host's options. Effects compute; they never reach the card.
struct EffectContext {
  core::SequencerState& seq;
  core::TickClock& tickClock;
  const core::SongRules& song;
  uint16_t songLength;
  const core::HostOptions& options;
};

// An effect operation: the context, the channel and the parameter byte.
using EffectOperation = void (*)(const EffectContext& ctx, core::ChannelState& channel,
                                 uint8_t param);

// The first tick of a row, and every later tick of it. Codes without an operation (0x27 to
// 0x7F among them) do nothing.
extern const std::array<EffectOperation, 128> RowTickEffects;
extern const std::array<EffectOperation, 128> TickEffects;

// The volume column's command (`channel.volumeCommand`), on the row tick and on later ticks:
// the operations run with the command's amount, without the parameter memory.
void VolumeColumnRowTick(const EffectContext& ctx, core::ChannelState& channel);
void VolumeColumnTick(const EffectContext& ctx, core::ChannelState& channel);

}  // namespace player::fx
