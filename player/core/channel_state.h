#pragma once
// The sequencer's state: the 32 per-channel playback records, the global sequencer
// variables, and the interrupt-to-tick accumulator. Plain records, shared by the sequencer,
// the effects and the entry points.
#include <array>
#include <cstdint>

#include "player/core/channels.h"
#include "player/core/pattern_event.h"
#include "player/core/period_limits.h"

namespace player::core {

using Waveform = const int16_t*;  // one of the 256-entry waveform tables

// What the channel's voice is to do at the next start stage.
enum class VoiceAction : uint8_t {
  kNone = 0,
  kStop = 1,     // stopped where its sample's addresses are set: an offset past the end
  kRestart = 2,  // stopped, set to its sample and started again
};

// Where the vibrato that moves this tick's pitch comes from.
enum class VibratoSource : uint8_t { kNone = 0, kEffect = 1, kVolumeColumn = 2 };

struct TickClock {
  uint32_t step = 0;         // added on every interrupt; step / 2^32 ticks per interrupt
  uint32_t accumulator = 0;  // a carry out of bit 31 is a tick
};

// One instrument envelope as a channel plays it, volume or pan alike: the instrument's shape,
// copied when an instrument is taken, and the channel's position in it.
struct EnvelopeState {
  uint8_t flags = 0;  // 1 on, 2 sustain, 4 loop
  uint8_t loopStart = 0, loopEnd = 0;
  uint8_t pointCount = 0;
  uint16_t tick = 0;
  uint8_t point = 0;
  uint8_t value = 0;
  std::array<uint16_t, 12> x{};
  std::array<uint8_t, 12> y{};
  uint8_t sustain = 0;
};

struct ChannelState {
  uint8_t rowInstrument = 0;
  uint16_t instrument = 0;
  uint16_t previousInstrument = 0;
  uint16_t sampleIndex = 0;
  uint32_t startAddress = 0;
  uint32_t endAddress = 0;
  uint32_t loopStartAddress = 0;
  uint32_t sampleEnd = 0;
  uint8_t loopMode = 0;
  uint32_t periodScale = 0;
  uint16_t defaultVolume = 0;
  uint16_t previousDefaultVolume = 0;
  uint8_t samplePan = 0;

  // The volume and pan envelopes: volEnv.flags is the channel's volEnvFlags, panEnv.tick its
  // panEnvTick, and so on.
  EnvelopeState volEnv, panEnv;

  uint8_t pan = 0;
  uint8_t outputPan = 0;
  uint8_t previousOutputPan = 0;
  uint8_t hasInstrumentData = 0;
  uint8_t relativeSemitone = 0;
  int8_t relativeOctave = 0;
  uint8_t autoVibratoType = 0;
  Waveform autoVibratoTable = nullptr;
  uint8_t autoVibratoSweep = 0;
  uint8_t autoVibratoSweepPos = 0;  // 0xFF: fade-in finished
  uint8_t autoVibratoDepth = 0;
  uint8_t autoVibratoRate = 0;
  uint8_t autoVibratoPos = 0;
  int32_t autoVibratoDelta = 0;
  uint16_t fadeoutRate = 0;
  uint16_t fadeoutVolume = 0;  // 0x8000 = full
  uint8_t is16Bit = 0;

  uint8_t rowNote = 0;
  uint8_t noteSemitone = 0, realSemitone = 0;
  uint8_t noteOctave = 0;
  int8_t realOctave = 0;
  uint8_t fineStep = 0;
  uint32_t period = 0;
  int32_t periodDelta = 0;
  uint16_t frequencyControl = 0;
  uint16_t lastFrequencyControl = 0;
  uint16_t writtenFrequencyControl = 0;
  uint16_t volume = 0;
  uint16_t baseVolume = 0;
  uint16_t tickStartVolume = 0;
  uint16_t outputVolume = 0;
  uint16_t previousOutputVolume = 0;
  uint8_t volumeColumn = 0;  // the row's column byte, and the command it holds
  VolumeColumn volumeCommand = DecodeVolumeColumn(0);
  uint8_t keyReleased = 0;
  uint8_t effect = 0;
  uint8_t effectParam = 0;
  uint8_t previousEffect = 0;
  uint8_t lastParam = 0;
  uint8_t rowTick = 0;
  uint8_t retrigCounter = 0;
  uint8_t vibratoPos = 0, vibratoDepth = 0, vibratoSpeed = 0;
  uint8_t vibratoWasActive = 0;
  VibratoSource vibratoActive = VibratoSource::kNone;
  uint16_t vibratoFrequencyControl = 0;
  uint8_t tremoloPos = 0, tremoloDepth = 0, tremoloSpeed = 0;
  uint32_t portaTarget = 0;
  uint16_t portaSpeed = 0;
  uint8_t tonePortaActive = 0;
  uint8_t tremorCounter = 0, tremorState = 0, tremorOnTicks = 0, tremorOffTicks = 0;
  uint16_t tremorSavedVolume = 0;
  uint8_t patternLoopPending = 0;
  uint8_t patternLoopCount = 0;
  uint16_t patternLoopRow = 0;
  std::array<uint8_t, 6> arpeggioNotes{};
  std::array<uint16_t, 3> arpeggioFrequencyControl{};
  uint16_t arpeggioStep = 0;
  uint8_t arpeggioActive = 0;
  uint8_t arpeggioWasActive = 0;
  uint8_t glissando = 0;
  uint16_t sampleOffset = 0;
  VoiceAction voiceAction = VoiceAction::kNone;
  uint8_t levelMeter = 0;
  uint8_t meterClock = 0;
  uint8_t noteTriggered = 0;
  uint8_t noteOnIndicator = 0;
};

// The period scale of a sample tuned to C-4 at 8363 Hz, and a channel's period before its
// first note.
inline constexpr uint32_t kUnityPeriodScale = 0x1000;
inline constexpr uint32_t kRestingPeriod = 0x3580;

// What playback start and a jump to an order give every channel: no instrument and no effect
// (none before either), the unity scale and the resting period.
inline void ResetChannel(ChannelState& ch) {
  ch.instrument = ch.previousInstrument = kInstrumentNone;
  ch.effect = ch.previousEffect = kEffectNone;
  ch.periodScale = kUnityPeriodScale;
  ch.period = kRestingPeriod;
}

struct SequencerState {
  uint16_t orderCounter = 0;  // index of the order being played, plus one
  uint16_t rowCounter = 0;    // row to play at the next row tick
  uint16_t decodeOrder = 0;
  uint16_t decodeRow = 0;
  uint16_t currentRow = 0;
  uint16_t speed = 0;
  uint16_t tickCountdown = 0;
  uint8_t tempo = 0;
  uint16_t songSpeed = 0;
  uint16_t songTempo = 0;
  uint16_t masterVolume = 64;
  uint16_t globalVolume = 0;
  uint32_t channelEnableMask = 0xFFFFFFFF;
  uint32_t subTickCounter = 0;
  uint32_t interruptCount = 0;
  uint16_t pitChainCounter = 0;
  uint16_t interruptRate = 0;
  uint8_t paused = 0;
  uint8_t songLoopCount = 0;
  uint8_t jumpPending = 0;
  uint16_t jumpOrder = 0;
  uint16_t breakRow = 0;
  uint16_t previousBreakRow = 0;
  uint8_t breakHold = 0;
  uint8_t patternDelayActive = 0;
  uint8_t patternDelayCount = 0;
  uint16_t patternDelayRow = 0;
  uint8_t globalLoopPending = 0;
  uint8_t globalLoopCount = 0;
  uint16_t globalLoopRow = 0;
  Waveform vibratoWaveform = nullptr;
  Waveform tremoloWaveform = nullptr;
  uint32_t frequencyFactor = 0;
  uint32_t periodMin = kPeriodMin;
  uint32_t periodMax = kPeriodMax;
};

// No pattern delay running: what playback start and a jump to an order leave.
inline void ClearPatternDelay(SequencerState& s) {
  s.patternDelayActive = 0;
  s.patternDelayCount = 0;
  s.patternDelayRow = 0;
}

}  // namespace player::core
