#pragma once
// Instrument envelopes, fade-out and auto-vibrato: steps of the voice update, per channel
// and tick.
#include "player/core/channel_state.h"

namespace player::seq {

void FadeAndKeyOff(core::ChannelState& channel);
void AutoVibratoStep(core::ChannelState& channel);
void VolumeEnvelopeStep(core::ChannelState& channel);
void PanEnvelopeStep(core::ChannelState& channel);
// The channel's pan shifted by the pan envelope value.
uint8_t ApplyPanEnvelope(uint8_t pan, uint8_t envelopeValue);

}  // namespace player::seq
