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
#include <span>
#include <string>
#include <string_view>

#include "player/card/voices.h"
#include "player/fx/notation.h"
#include "player/load/records.h"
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
// 1: when placing every sample in the file's order would leave a sample the song plays
// without a place in sound memory, only the played samples go up, packed, a 16-bit one as
// 8-bit where that is what lets them in; 0 (the default): every sample, by the format's own
// placement. Takes effect at the next load.
void SetPlacePlayedSamples(Player& p, uint8_t flag);
// The clock a MOD's periods count: core::kModClockPc (the default, 14317456 Hz),
// kModClockPal or kModClockNtsc (the Amiga's); other formats keep their own pitch. Takes
// effect at the next load.
void SetModClock(Player& p, uint8_t clock);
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
// A pattern's events as the song holds them (notes as octave * 16 + semitone, effects in the
// player's codes, the volume column's byte): `rows.size()` rows from `first` on, each channel's
// event in its slot, empty events where the row has none. A row past the pattern's last, and
// every row of a pattern without data, reads as empty. Returns the pattern's row count.
uint16_t GetPatternEvents(const Player& p, uint8_t pattern, uint16_t first,
                          std::span<core::RowBuffer> rows);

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

// The song's effects and volume column in the notation of its own tracker (player/fx), with
// GetFormat's number as the notation.
using fx::EffectNotation;
using fx::Notation;
using fx::VolumeNotation;

// Snapshots for a host's display, each read with interrupts disabled so that its fields
// belong to one moment of the song. References in them stay valid until the next load.
struct SongStatus {
  std::string_view name;  // at most 28 characters
  uint8_t format = 0;     // 1 MOD, 2 S3M, 3 XM
  uint16_t songLength = 0, patternsUsed = 0, instrumentCount = 0;
  uint16_t channelCount = 0, channelsUsed = 0, restartPosition = 0;
  std::span<const uint8_t> orders;  // the song's order list, songLength patterns
  // For each order, its position in the file's order list: the same but for an S3M with
  // markers, which the song's list leaves out.
  std::span<const uint8_t> fileOrders;
};
SongStatus GetSongStatus(const Player& p);

struct PositionStatus {
  uint16_t order = 0;  // the order being played (GetCurrentOrder), its pattern and row
  uint8_t pattern = 0, row = 0;
  uint16_t patternRows = 0;
  // The order and row the last row tick played; a jump or break in that row has moved
  // `order` on already.
  uint16_t playedOrder = 0, playedRow = 0;
  uint16_t speed = 0, tempo = 0, globalVolume = 0, masterVolume = 0;
  uint16_t ticksToRow = 0;           // ticks until the next row, counted down to 1
  uint32_t interruptCount = 0;       // the sequencer's interrupts since the start
  uint32_t interruptsSinceTick = 0;  // 0 right after a tick
  uint16_t playingSeconds = 0;
  uint8_t songLoopCount = 0;  // 0xFF: ended by a speed-0 command
  // The row played leaves its order by a jump or a break: the next row tick plays another.
  bool leavesOrder = false;
  bool paused = false;
};
PositionStatus GetPositionStatus(const Player& p);

// Where the tick clock stands, cheap enough to read around every interrupt.
struct TickStatus {
  uint32_t interruptCount = 0;       // the sequencer's interrupts since the start
  uint32_t interruptsSinceTick = 0;  // 0 right after a tick
  uint16_t speed = 0;
  uint16_t ticksToRow = 0;  // ticks until the next row, counted down to 1
};
inline TickStatus GetTickStatus(const Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  return {p.seq.interruptCount, p.seq.subTickCounter, p.seq.speed, p.seq.tickCountdown};
}

// A channel as the last tick left it (all 0 for a channel above 31).
struct ChannelStatus {
  uint8_t semitone = 0, octave = 0;  // the note sounding
  uint16_t instrument = 0xFF;        // 0xFF: none
  uint16_t sample = 0;
  uint16_t volume = 0;
  uint8_t effect = 0x7F, effectParam = 0;
  uint8_t level = 0, noteOn = 0;
  uint16_t pan = 0;  // the output pan, the pan envelope applied
  bool muted = false;
  uint32_t period = 0;
  // What the next voice stage does to the channel's voice, and the sample offset it starts
  // or moves the voice at (0: none).
  core::VoiceAction voiceAction = core::VoiceAction::kNone;
  uint16_t sampleOffset = 0;
  // The channel's sample found no place in sound memory, so it sounds silent.
  bool withoutPlace = false;
};
ChannelStatus GetChannelStatus(const Player& p, uint16_t channel);

// A voice's registers as the card reports them (all 0 for a voice above 31).
card::VoiceRegisters GetVoiceRegisters(Player& p, uint16_t voice);

// Voices. TriggerSample plays a sample on a voice directly, outside the sequencer; the voices
// from channelsUsed up to the active voice count are the host's. A sample that found no place
// in sound memory is not played.
void TriggerSample(Player& p, uint16_t voice, uint16_t instrument, uint16_t sample,
                   uint8_t semitone, uint8_t octave);
void StopVoice(Player& p, uint16_t voice);

// Instruments and samples.
std::optional<load::InstrumentRecord> GetInstrumentRecord(Player& p, uint16_t instrument);
uint8_t GetSampleCount(Player& p, uint16_t instrument);
std::optional<load::SampleRecord> GetSampleRecord(Player& p, uint16_t instrument, uint16_t sample);
// Names as the file holds them: code page 437 bytes of the record's name field, up to the
// first zero; empty for one that does not exist.
std::string GetInstrumentName(Player& p, uint16_t instrument);
std::string GetSampleName(Player& p, uint16_t instrument, uint16_t sample);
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
