#pragma once
// Instrument envelopes, fade-out and auto-vibrato: steps of the voice update, per channel
// and tick.
#include "player/seq/channel_state.h"

namespace player::seq {

void FadeAndKeyOff(ChannelState& channel);
void AutoVibratoStep(ChannelState& channel);
void VolumeEnvelopeStep(ChannelState& channel);
void PanEnvelopeStep(ChannelState& channel);
// The channel's pan shifted by the pan envelope value.
uint8_t ApplyPanEnvelope(uint8_t pan, uint8_t envelopeValue);

}  // namespace player::seq
