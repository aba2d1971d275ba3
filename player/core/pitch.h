#pragma once
// Pitch tables and conversions shared by row processing, voice output and the effects.
#include <array>
#include <cstdint>

#include "player/core/channel_state.h"

namespace player::core {

// Entry i = round(1712 * 2^(-i / 768)): 64 steps per semitone over one octave.
extern const std::array<uint16_t, 768> PeriodTable;
// Entry x = how many of the 11 semitone periods 1616 .. 960 and 1712 are greater than x.
extern const std::array<uint8_t, 1814> PeriodNoteTable;

// ((periodScale * PeriodTable[semitone * 64 + fine]) >> 8) >> octave, in 32 bits.
uint32_t NotePeriod(uint32_t periodScale, uint8_t semitone, uint8_t fine, uint8_t octave);

// frequencyFactor / period as the card takes it. The smallest periods would need more than
// 16 bits; they get the highest value the register holds rather than a wrapped one. A period
// of 0 (never produced by the limits) counts as 1.
uint16_t FrequencyControlFor(uint32_t frequencyFactor, uint32_t period);

// A frequency factor made for periods of the PC's 14317456 Hz, for periods of `clock`
// (kModClockPc, kModClockPal, kModClockNtsc of host_options.h): scaled by that clock over
// the PC's, rounded.
uint32_t ClockedFrequencyFactor(uint32_t frequencyFactor, uint8_t clock);

// Recomputes the channel's note fields from its period (period mode, `linearFrequencies` 0) or
// from its real note fields (linear mode).
void PeriodToNote(uint8_t linearFrequencies, ChannelState& channel);

}  // namespace player::core
