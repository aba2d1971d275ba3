#include "player/seq/voice.h"

#include <algorithm>

#include "player/card/voices.h"
#include "player/core/pitch.h"
#include "player/player.h"
#include "player/seq/envelopes.h"
#include "player/seq/instruments.h"

namespace player::seq {

namespace {

// Linear pitch values run from C-0 (0) to the top step of B-9, in 1/64 semitones; above it
// the octave would no longer fit the period's shift.
constexpr int32_t kLinearPitchMax = 10 * 12 * 64 - 1;

uint16_t CurveAt(const Player& player, uint32_t index) {
  return player.volumeCurve[std::min<uint32_t>(index, 256)];
}

uint32_t LimitPeriod(const Player& player, int64_t p) {
  const int64_t lo = player.seq.periodMin, hi = player.seq.periodMax;
  return static_cast<uint32_t>(p < lo ? lo : (p > hi ? hi : p));
}

uint8_t OctaveForShift(int octave) {
  return static_cast<uint8_t>(std::clamp(octave, 0, 9));
}

void UpdatePeriodPitch(Player& player, core::ChannelState& ch) {
  const int64_t sum = int64_t{ch.period} + ch.periodDelta + ch.autoVibratoDelta;
  const uint16_t f =
      core::FrequencyControlFor(player.seq.frequencyFactor, LimitPeriod(player, sum));
  if (ch.vibratoActive != core::VibratoSource::kNone) {
    ch.vibratoFrequencyControl = f;  // the vibrato's offset is not kept in the period
    return;
  }
  ch.frequencyControl = f;
  ch.period = LimitPeriod(player, int64_t{ch.period} + ch.periodDelta);
  core::PeriodToNote(player.song.linearFrequencies, ch);
  if (ch.glissando != 0 && ch.tonePortaActive == 1) {
    // The pitch sent moves in semitones; the period underneath slides on smoothly.
    ch.frequencyControl = core::FrequencyControlFor(
        player.seq.frequencyFactor,
        core::NotePeriod(ch.periodScale, ch.realSemitone, 0, OctaveForShift(ch.realOctave)));
  }
}

void UpdateLinearPitch(Player& player, core::ChannelState& ch) {
  int32_t v = (ch.realOctave * 12 + ch.realSemitone) * 64 + ch.fineStep - ch.periodDelta;
  v = std::clamp(v, 0, kLinearPitchMax);
  const int32_t w = std::clamp(v - ch.autoVibratoDelta, 0, kLinearPitchMax);
  if (ch.vibratoActive == core::VibratoSource::kNone) {
    ch.fineStep = static_cast<uint8_t>(v % 64);
    ch.realSemitone = static_cast<uint8_t>((v / 64) % 12);
    ch.realOctave = static_cast<int8_t>((v / 64) / 12);
  }
  uint8_t fine = static_cast<uint8_t>(w % 64);
  const uint8_t s = static_cast<uint8_t>((w / 64) % 12);
  const uint8_t o = static_cast<uint8_t>((w / 64) / 12);
  if (ch.tonePortaActive != 0 && ch.glissando != 0) fine = 0;
  ch.period = core::NotePeriod(ch.periodScale, s, fine, o);
  const uint16_t f = core::FrequencyControlFor(player.seq.frequencyFactor, ch.period);
  if (ch.vibratoActive != core::VibratoSource::kNone) {
    ch.vibratoFrequencyControl = f;
  } else {
    core::PeriodToNote(player.song.linearFrequencies, ch);
    ch.frequencyControl = f;
  }
}

// The voice's target volume at this start stage: silent when the channel is disabled or its
// sample is missing, has no place in sound memory, or is muted.
bool Audible(Player& player, unsigned c, const core::ChannelState& ch) {
  if ((player.seq.channelEnableMask >> c & 1) == 0) return false;
  const auto inst = Instrument(player, ch.instrument);
  if (!inst || ch.sampleIndex >= inst->sampleCount()) return false;
  const load::SampleRecord s = inst->Sample(static_cast<uint8_t>(ch.sampleIndex));
  return s.noPlace() != 1 && s.sampleMuted() != 1;
}

}  // namespace

void UpdateVoice(Player& player, uint8_t channel) {
  core::ChannelState& ch = player.channels[channel];
  FadeAndKeyOff(ch);
  if (ch.hasInstrumentData == 1) {
    AutoVibratoStep(ch);
    VolumeEnvelopeStep(ch);
    PanEnvelopeStep(ch);
  }

  if (player.song.panningEnabled == 1) {
    ch.previousOutputPan = ch.outputPan;
    ch.outputPan = (ch.hasInstrumentData == 1 && (ch.panEnv.flags & 1))
                       ? ApplyPanEnvelope(ch.pan, ch.panEnv.value)
                       : ch.pan;
    if (ch.outputPan != ch.previousOutputPan)
      card::SetPan(player.card(), channel, static_cast<uint8_t>(ch.outputPan >> 4));
  }

  ch.previousOutputVolume = ch.outputVolume;
  uint32_t a =
      static_cast<uint32_t>(ch.volume) * 4u * player.seq.masterVolume * player.seq.globalVolume;
  const bool envelopeOn = (ch.volEnv.flags & 1) != 0;
  if (envelopeOn && ch.keyReleased != 0)
    a = static_cast<uint32_t>((uint64_t{a} * ch.fadeoutVolume) >> 15);
  if (envelopeOn) a = static_cast<uint32_t>((uint64_t{a} * ch.volEnv.value) >> 6);
  // 256 with every factor at its maximum; the curve has no entry beyond it.
  ch.outputVolume = static_cast<uint16_t>(std::min<uint32_t>(a >> 12, 256));

  if (ch.vibratoActive == core::VibratoSource::kNone && ch.periodDelta == 0 &&
      ch.autoVibratoDelta == 0)
    return;
  if (player.song.linearFrequencies == 1) {
    UpdateLinearPitch(player, ch);
  } else {
    UpdatePeriodPitch(player, ch);
  }
}

void RampDownStage(Player& player) {
  const card::Card gus = player.card();
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) {
    core::ChannelState& ch = player.channels[c];
    if (ch.voiceAction == core::VoiceAction::kNone && ch.sampleOffset == 0) continue;
    card::SelectVoice(gus, static_cast<uint8_t>(c));
    card::RampDown(gus, CurveAt(player, ch.previousOutputVolume), player.volumeCurve[0]);
    ch.previousOutputVolume = 0;
    ch.tickStartVolume = 0;
  }
}

void StartStage(Player& player) {
  const card::Card gus = player.card();
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) {
    core::ChannelState& ch = player.channels[c];
    card::SelectVoice(gus, static_cast<uint8_t>(c));
    if (ch.voiceAction != core::VoiceAction::kNone) {
      card::PlaceVoice(gus, ch.startAddress + ch.sampleOffset, ch.endAddress, ch.loopStartAddress);
    } else if (ch.sampleOffset != 0) {
      card::MoveVoice(gus, ch.startAddress + ch.sampleOffset);
    }

    if (ch.volume != ch.tickStartVolume) ch.levelMeter = static_cast<uint8_t>(ch.volume);
    uint16_t target = ch.outputVolume;
    if (!Audible(player, c, ch)) {
      target = 0;
      ch.levelMeter = 0;
    }

    card::RampTo(gus, CurveAt(player, ch.previousOutputVolume), CurveAt(player, target));

    uint16_t frequency = ch.frequencyControl;
    bool write = true;
    if (ch.vibratoActive != core::VibratoSource::kNone) {
      frequency = ch.vibratoFrequencyControl;
    } else if (ch.arpeggioActive != 0) {
      frequency = ch.arpeggioFrequencyControl[std::min<uint16_t>(ch.arpeggioStep, 2)];
    } else {
      write = ch.frequencyControl != ch.lastFrequencyControl || ch.vibratoWasActive != 0 ||
              ch.arpeggioWasActive != 0;
    }
    if (write) {
      card::SetFrequency(gus, frequency);
      ch.writtenFrequencyControl = frequency;
    }
    ch.lastFrequencyControl = ch.frequencyControl;
  }

  // All restarts together, so that the notes of one row start at the same moment.
  for (unsigned c = 0; c < n; ++c) {
    core::ChannelState& ch = player.channels[c];
    if (ch.voiceAction == core::VoiceAction::kRestart) {
      card::SelectVoice(gus, static_cast<uint8_t>(c));
      card::StartVoice(gus, card::VoiceControlFor(ch.loopMode, ch.is16Bit == 1));
    }
    ch.voiceAction = core::VoiceAction::kNone;
    ch.sampleOffset = 0;
  }
}

}  // namespace player::seq
