#pragma once
// Run-time control and status: the host options, the song queries, position, volume, speed
// and tempo, channel pan and mute, channel and sample status, and the direct voice
// operations. All are called from the foreground while the sequencer's interrupt may run.
//
// Every operation that reads or writes what the handler also touches runs with interrupts
// disabled: one that changes several fields or selects a voice and a register on the card
// (which the handler does not save) so that the handler never sees a half-made change, and
// even a single field, because live the handler runs on another thread and a field read or
// written there at the same moment is a data race. What only a load changes (the song
// queries, the instrument and sample records) is read as it is.
//
// Arguments outside what exists are caught: a channel above 31 (except for the mute mask,
// which takes the channel modulo 32), an order index at or beyond the song's length, an
// instrument or sample that does not exist, a voice above 31. Such a call does nothing and
// returns 0 or no record.
#include <cstdint>
#include <optional>
#include <string_view>

#include "player/core/records.h"
#include "player/player.h"

namespace player::control {

// Host options; they keep their values for the whole run.
void SetPanEffects(Player& p, uint8_t flag);
void SetStopOnSpeedZero(Player& p, uint8_t flag);
void SetSpeedOnlyFxx(Player& p, uint8_t flag);  // takes effect at the next load
// 1: a file cut short after its first pattern loads with what is there (silence and empty
// rows for the rest); GetMissingBytes then says how much was missing. Takes effect at the
// next load.
void SetSalvage(Player& p, uint8_t flag);
// 1: the Amiga period limits (453 .. 3424); anything else: the wide ones (4 .. 27392). Each
// load sets its own, so this counts only after the load.
void SetAmigaLimits(Player& p, uint8_t flag);

// Song queries, meaningful after a successful load.
std::string_view GetSongName(const Player& p);  // at most 28 characters
uint8_t GetFormat(const Player& p);             // 1 MOD, 2 S3M, 3 XM
uint16_t GetSongLength(const Player& p);
uint16_t GetPatternsUsed(const Player& p);
uint16_t GetInstrumentCount(const Player& p);
uint16_t GetChannelCount(const Player& p);  // as the file declares it
uint16_t GetChannelsUsed(const Player& p);
uint16_t GetRestartPosition(const Player& p);
uint32_t GetPatternBytes(const Player& p);
uint32_t GetInstrumentBytes(const Player& p);
uint32_t GetSoundMemoryUsed(const Player& p);
uint32_t GetModuleSize(const Player& p);
// Rows of the pattern at that order (1 to 256); 0 for an order beyond the song.
uint16_t GetPatternRows(const Player& p, uint16_t order);

// Position, volume, speed and tempo. JumpToOrder(0xFFFF) starts the current order again.
void JumpToOrder(Player& p, uint16_t order);
void ChangeGlobalVolume(Player& p, uint16_t volume);  // capped at 64
void ChangeMasterVolume(Player& p, uint16_t volume);  // capped at 64
void RestoreGlobalVolume(Player& p);
void ChangeSpeed(Player& p, uint16_t speed);  // 0: rows stop advancing
void ChangeTempo(Player& p, uint16_t tempo);
void RestoreSpeedTempo(Player& p);
uint8_t GetCurrentRow(const Player& p);
// The order being played and its pattern; 0 before the first start.
uint16_t GetCurrentOrder(const Player& p);
uint8_t GetCurrentPattern(const Player& p);
uint16_t GetGlobalVolume(const Player& p);
uint16_t GetMasterVolume(const Player& p);
uint16_t GetSpeed(const Player& p);
uint16_t GetTempo(const Player& p);
uint16_t GetPlayingSeconds(const Player& p);  // 0 before the first start
uint32_t GetInterruptCount(const Player& p);
uint8_t GetSongLoopCount(const Player& p);  // 0xFF: ended by a speed-0 command

// Channels.
void ChangePanSeparation(Player& p, uint8_t separation);  // taken as signed
void ChangeChannelPan(Player& p, uint16_t channel, uint8_t pan);
void SetChannelMute(Player& p, uint16_t channel, uint8_t mute);  // 1 mutes, else unmutes
uint8_t IsChannelMuted(const Player& p, uint16_t channel);
uint8_t GetChannelSemitone(const Player& p, uint16_t channel);
uint8_t GetChannelOctave(const Player& p, uint16_t channel);
uint16_t GetChannelVolume(const Player& p, uint16_t channel);
uint8_t GetChannelEffect(const Player& p, uint16_t channel);
uint8_t GetChannelEffectParam(const Player& p, uint16_t channel);
uint16_t GetChannelInstrument(const Player& p, uint16_t channel);  // 0xFF: none
uint16_t GetChannelSample(const Player& p, uint16_t channel);
uint8_t GetChannelLevel(const Player& p, uint16_t channel);
uint8_t GetChannelNoteOn(const Player& p, uint16_t channel);
uint16_t GetChannelPan(const Player& p, uint16_t channel);

// Voices. TriggerSample plays a sample on a voice directly, outside the sequencer; the voices
// from channelsUsed up to the active voice count are the host's. A sample that found no place
// in sound memory is not played.
void TriggerSample(Player& p, uint16_t voice, uint16_t instrument, uint16_t sample,
                   uint8_t semitone, uint8_t octave);
void StopVoice(Player& p, uint16_t voice);

// Instruments and samples.
std::optional<core::InstrumentRecord> GetInstrumentRecord(Player& p, uint16_t instrument);
uint8_t GetSampleCount(Player& p, uint16_t instrument);
std::optional<core::SampleRecord> GetSampleRecord(Player& p, uint16_t instrument, uint16_t sample);
// A sample that found no place in sound memory stays muted whatever the value.
void SetSampleMuted(Player& p, uint16_t instrument, uint16_t sample, uint8_t value);
uint8_t IsSampleMuted(Player& p, uint16_t instrument, uint16_t sample);
uint32_t GetSampleLength(Player& p, uint16_t instrument, uint16_t sample);
uint16_t GetSampleC4Rate(Player& p, uint16_t instrument, uint16_t sample);
uint8_t GetSampleVolume(Player& p, uint16_t instrument, uint16_t sample);
uint8_t GetSamplePan(Player& p, uint16_t instrument, uint16_t sample);
uint8_t GetSampleLoopType(Player& p, uint16_t instrument, uint16_t sample);
uint32_t GetSampleLoopStart(Player& p, uint16_t instrument, uint16_t sample);
uint32_t GetSamplePlayEnd(Player& p, uint16_t instrument, uint16_t sample);
uint8_t GetSampleWidth(Player& p, uint16_t instrument, uint16_t sample);

}  // namespace player::control
