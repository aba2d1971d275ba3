#pragma once
// Voice output: the channel's musical state turned into GF1 voice settings.
#include <cstdint>

namespace player {
struct Player;
}

namespace player::seq {

// Once per channel and tick, after the channel's effects: envelopes, pan (written at once),
// output volume and Frequency Control.
void UpdateVoice(Player& player, uint8_t channel);
// 4th interrupt after a tick: voices about to restart or reposition ramp down to silence.
void RampDownStage(Player& player);
// 5th interrupt after a tick: positions, volume ramps and frequencies, then the restarts.
void StartStage(Player& player);

}  // namespace player::seq
