#pragma once
// The two operation tables the sequencer calls, indexed by effect code, and the
// volume-column commands.
#include <array>
#include <cstdint>

namespace player {
struct Player;
}

namespace player::seq {
struct ChannelState;
}

namespace player::fx {

// An effect operation: the channel and the parameter byte; song-wide state through the player.
using EffectOperation = void (*)(Player& player, seq::ChannelState& channel, uint8_t param);

// The first tick of a row, and every later tick of it. Codes without an operation (0x27 to
// 0x7F among them) do nothing.
extern const std::array<EffectOperation, 128> RowTickEffects;
extern const std::array<EffectOperation, 128> TickEffects;

// The volume-column command in `channel.volumeColumn` (0x41..0xEF), on the row tick and on
// later ticks: the operations run with the amount from the column's low nibble, without the
// parameter memory.
void VolumeColumnRowTick(Player& player, seq::ChannelState& channel);
void VolumeColumnTick(Player& player, seq::ChannelState& channel);

}  // namespace player::fx
