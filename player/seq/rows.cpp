#include "player/seq/rows.h"

#include <algorithm>

#include "player/card/registers.h"
#include "player/core/packed_row.h"
#include "player/core/pitch.h"
#include "player/fx/effect_code.h"
#include "player/fx/effect_tables.h"
#include "player/fx/waveforms.h"
#include "player/player.h"
#include "player/seq/instruments.h"
#include "player/seq/voice.h"

namespace player::seq {

namespace gf1 = pc::gf1;

namespace {

using fx::Code;
using fx::EffectCode;

// The row to play at this row tick; leaves `decodeOrder` and `decodeRow` set.
void ChooseRow(Player& player) {
  core::SequencerState& s = player.seq;
  const load::SongModel& song = player.song;
  s.tickCountdown = s.speed;
  s.decodeOrder = static_cast<uint16_t>(s.orderCounter - 1);
  s.decodeRow = s.rowCounter;

  bool orderChange = true;
  if (s.patternDelayActive == 1) {
    s.patternDelayCount = static_cast<uint8_t>(s.patternDelayCount - 1);
    if (s.patternDelayCount == 0) {
      s.patternDelayActive = 0;
      s.patternDelayRow = static_cast<uint16_t>(s.patternDelayRow + 1);
    }
    s.decodeRow = s.patternDelayRow;
    // While the delay lasts the row repeats; when it ends, loop requests wait a row.
    orderChange = s.patternDelayActive == 0;
  } else {
    bool looped = false;
    const unsigned n = core::PlayedChannels(player.song.channelsUsed);
    for (unsigned c = 0; c < n; ++c) {
      core::ChannelState& ch = player.channels[c];
      if (ch.patternLoopPending == 1) {
        s.decodeRow = ch.patternLoopRow;
        ch.patternLoopPending = 0;
        looped = true;
      }
    }
    if (s.globalLoopPending == 1) {
      s.decodeRow = s.globalLoopRow;
      s.globalLoopPending = 0;
      looped = true;
    }
    orderChange = !looped;
  }

  if (orderChange) {
    bool newOrder = false;
    uint16_t next = 0;
    if (s.jumpPending == 1) {
      s.jumpPending = 0;
      next = s.jumpOrder;
      newOrder = true;
    } else if (s.rowCounter > 255 ||
               s.rowCounter > song.patternLastRow[song.orders[(s.orderCounter - 1) & 0xFF]]) {
      newOrder = true;
      if (s.orderCounter < song.songLength) {
        next = s.orderCounter;
      } else {
        // A restart position outside the song starts it again from its first order.
        next = song.restartPosition < song.songLength ? song.restartPosition : 0;
        s.songLoopCount = static_cast<uint8_t>(s.songLoopCount + 1);
      }
    }
    if (newOrder) {
      s.previousBreakRow = s.breakRow;
      s.decodeRow = s.breakRow;
      s.breakRow = 0;
      s.orderCounter = static_cast<uint16_t>(next + 1);
      s.decodeOrder = next;
    }
  }
  if (s.breakHold != 0) s.breakHold -= 1;
}

bool IsVibrato(uint8_t effect) {
  return effect == Code(EffectCode::kVibrato) || effect == Code(EffectCode::kVibratoVolSlide) ||
         effect == Code(EffectCode::kFineVibrato);
}

void Silence(core::ChannelState& ch) {
  ch.volume = ch.baseVolume = 0;
  ch.startAddress = ch.endAddress = ch.loopStartAddress = 0;
  ch.loopMode = 0;
  ch.periodScale = core::kUnityPeriodScale;
}

// The instrument's shape of one envelope into the channel; its position stays.
void CopyEnvelope(core::EnvelopeState& to, const load::EnvelopeRecord& from) {
  to.flags = from.flags();
  to.pointCount = from.pointCount();
  to.sustain = from.sustain();
  to.loopStart = from.loopStart();
  to.loopEnd = from.loopEnd();
  for (uint32_t i = 0; i < load::EnvelopeRecord::kPoints; ++i) {
    to.x[i] = from.x(i);
    to.y[i] = from.y(i);
  }
  to.value = to.y[0];
}

void CopyEnvelopes(core::ChannelState& ch, const load::InstrumentExtension& e) {
  ch.autoVibratoType = e.autoVibratoType();
  ch.autoVibratoTable = fx::AutoVibratoWaveform(ch.autoVibratoType);
  ch.autoVibratoSweep = e.autoVibratoSweep();
  ch.autoVibratoDepth = e.autoVibratoDepth();
  ch.autoVibratoRate = e.autoVibratoRate();
  ch.fadeoutRate = e.fadeoutRate();
  CopyEnvelope(ch.volEnv, e.volEnv());
  CopyEnvelope(ch.panEnv, e.panEnv());
}

// The instrument and sample of the row (or of the new note) into the channel.
void TakeSample(Player& player, core::ChannelState& ch) {
  ch.previousDefaultVolume = ch.defaultVolume;
  const bool keepPlayingSample = player.song.portaKeepsSample == 1 && ch.tonePortaActive == 1;
  auto inst = Instrument(player, ch.instrument);
  if (!inst) {
    ch.instrument = ch.previousInstrument;
    if (keepPlayingSample) {
      ch.defaultVolume = ch.volume = ch.baseVolume = ch.previousDefaultVolume;
    } else {
      Silence(ch);
      ch.hasInstrumentData = 0;
    }
    return;
  }
  ch.hasInstrumentData = inst->record.hasInstrumentData();
  ch.sampleIndex = 0;
  if (ch.hasInstrumentData == 1 && inst->extension) {
    // The map has 96 notes; higher written octaves use its top note.
    const unsigned note = std::min<unsigned>(ch.noteOctave * 12u + ch.noteSemitone, 95);
    ch.sampleIndex = inst->extension->SampleForNote(static_cast<uint8_t>(note));
  }
  if (keepPlayingSample) {
    ch.defaultVolume = ch.volume = ch.baseVolume = ch.previousDefaultVolume;
    return;
  }
  if (ch.sampleIndex >= inst->sampleCount()) {
    Silence(ch);
    return;
  }
  if (ch.hasInstrumentData == 1) CopyEnvelopes(ch, *inst->extension);

  const load::SampleRecord s = inst->Sample(static_cast<uint8_t>(ch.sampleIndex));
  if (ch.rowInstrument != load::kInstrumentNone)
    ch.volume = ch.baseVolume = ch.defaultVolume = s.defaultVolume();
  ch.startAddress = s.sampleAddress();
  ch.endAddress = s.sampleAddress() + s.playEnd();
  ch.loopStartAddress = s.sampleAddress() + s.loopStart();
  ch.sampleEnd = s.playEnd();
  ch.periodScale = s.periodScale();
  ch.loopMode = s.loopMode();
  ch.relativeSemitone = s.relativeNote() & 0x0F;
  ch.relativeOctave = static_cast<int8_t>(static_cast<int8_t>(s.relativeNote()) >> 4);
  ch.is16Bit = s.sampleWidth() == 1 ? 1 : 0;
  ch.samplePan = s.samplePan();
  if (ch.hasInstrumentData == 1) ch.pan = ch.samplePan;
  if (ch.is16Bit == 1) {
    ch.startAddress = gf1::To16BitAddress(ch.startAddress);
    ch.endAddress = gf1::To16BitAddress(ch.endAddress);
    ch.loopStartAddress = gf1::To16BitAddress(ch.loopStartAddress);
  }
}

void StartNote(Player& player, core::ChannelState& ch) {
  ch.volume = ch.baseVolume;
  ch.vibratoPos = 0;
  ch.tremoloPos = 0;
  ch.noteOnIndicator = 1;
  ch.meterClock = 0;
  ch.fineStep = 0;
  int s = ch.noteSemitone + ch.relativeSemitone;
  int o = ch.noteOctave;
  if (s >= 12) {
    s -= 12;
    o += 1;
  }
  ch.realSemitone = static_cast<uint8_t>(s);
  ch.realOctave = static_cast<int8_t>(std::clamp(o + ch.relativeOctave, 0, 9));
  uint32_t period =
      core::NotePeriod(ch.periodScale, ch.realSemitone, 0, static_cast<uint8_t>(ch.realOctave));
  const uint32_t limited = std::clamp(period, player.seq.periodMin, player.seq.periodMax);
  ch.period = limited;
  if (limited != period) core::PeriodToNote(player.song.linearFrequencies, ch);
  // The target is a pitch in the channel's own units: in linear mode the note's pitch
  // value, so a tone portamento without a note stays on the note just started.
  ch.portaTarget = player.song.linearFrequencies
                       ? static_cast<uint32_t>((ch.realOctave * 12 + ch.realSemitone) * 64)
                       : ch.period;
  ch.frequencyControl = core::FrequencyControlFor(player.seq.frequencyFactor, ch.period);
  ch.voiceAction = core::VoiceAction::kRestart;
}

}  // namespace

void TakeRowEvent(Player& player, uint8_t c) {
  core::ChannelState& ch = player.channels[c];
  const load::PatternEvent& slot = player.rowBuffer[c];
  ch.tickStartVolume = ch.volume;
  if (player.seq.patternDelayActive != 1) {
    ch.previousEffect = ch.effect;
    if (ch.effectParam != 0) ch.lastParam = ch.effectParam;
    ch.rowNote = slot.note;
    ch.rowInstrument = slot.instrument;
    ch.effect = slot.effect;
    ch.effectParam = slot.param;
    ch.volumeColumn = slot.volume;
    ch.volumeCommand = core::DecodeVolumeColumn(slot.volume);

    ch.vibratoWasActive = ch.vibratoActive != core::VibratoSource::kNone;
    ch.vibratoActive = core::VibratoSource::kNone;
    ch.arpeggioWasActive = ch.arpeggioActive;
    ch.arpeggioActive = 0;
    ch.arpeggioStep = 0;
    ch.noteTriggered = 0;
    ch.noteOnIndicator = 0;
    if (ch.effect != Code(EffectCode::kRetrigger)) ch.retrigCounter = 0;
    if (IsVibrato(ch.effect)) {
      ch.vibratoActive = core::VibratoSource::kEffect;
    } else if (ch.volumeCommand.command == core::VolumeCommand::kVibrato) {
      ch.vibratoActive = core::VibratoSource::kVolumeColumn;
    }

    const bool noteDelay = ch.effect == Code(EffectCode::kNoteDelay);
    if (ch.effect == Code(EffectCode::kTonePorta) ||
        ch.effect == Code(EffectCode::kTonePortaVolSlide) ||
        ch.volumeCommand.command == core::VolumeCommand::kTonePorta) {
      ch.tonePortaActive = 1;  // the slide takes its target from the row's note
    } else {
      ch.tonePortaActive = 0;
      if (!noteDelay) {
        if (ch.rowNote < load::kNoteKeyOff) {
          ch.noteOctave = ch.rowNote >> 4;
          ch.noteSemitone = ch.rowNote & 0x0F;
          ch.noteTriggered = 1;
        } else if (ch.rowNote == load::kNoteKeyOff) {
          ch.keyReleased = 1;
          if (ch.autoVibratoSweepPos != 0xFF) ch.autoVibratoSweepPos = 0;
        }
      }
    }

    bool takeSample = true;
    if (ch.rowInstrument == load::kInstrumentNone) {
      takeSample = ch.noteTriggered == 1;
    } else {
      ch.previousInstrument = ch.instrument;
      ch.instrument = ch.rowInstrument;
      ch.fadeoutVolume = 0x8000;
      ch.autoVibratoSweepPos = 0;
      ch.autoVibratoPos = 0;
      ch.volEnv.tick = 0;
      ch.volEnv.point = 0;
      ch.panEnv.tick = 0;
      ch.panEnv.point = 0;
      if (ch.rowNote != load::kNoteKeyOff) ch.keyReleased = 0;
    }
    if (takeSample) TakeSample(player, ch);
    if (ch.noteTriggered == 1) StartNote(player, ch);
    if (ch.volumeCommand.command == core::VolumeCommand::kSetVolume && !noteDelay)
      ch.volume = ch.baseVolume = ch.volumeCommand.amount;
  }
}

fx::EffectContext EffectContextOf(Player& player) {
  return {player.seq, player.tickClock, player.song, player.song.songLength, player.options};
}

void RunRowTickEffects(Player& player, core::ChannelState& ch) {
  ch.periodDelta = 0;
  const fx::EffectContext ctx = EffectContextOf(player);
  fx::VolumeColumnRowTick(ctx, ch);
  fx::RowTickEffects[ch.effect & 0x7F](ctx, ch, ch.effectParam);
}

namespace {

void TakeRow(Player& player, uint8_t c) {
  TakeRowEvent(player, c);
  core::ChannelState& ch = player.channels[c];
  RunRowTickEffects(player, ch);
  UpdateVoice(player, c);
  ch.rowTick = 0;
}

}  // namespace

void DecodeRow(Player& player) {
  core::SequencerState& s = player.seq;
  const load::SongModel& song = player.song;
  const pc::Memory& m = player.pc.memory;
  const uint8_t pattern = song.orders[s.decodeOrder & 0xFF];
  s.rowCounter = s.currentRow = s.decodeRow;
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) player.rowBuffer[c] = load::PatternEvent{};

  const pc::FarPtr data = song.patternTable[pattern];
  // A row beyond the pattern's last (a break into a shorter pattern) reads as empty, so the
  // scan never leaves the pattern's data.
  if (data.IsNull() || s.decodeRow > song.patternLastRow[pattern]) return;
  const uint32_t start = data.Linear();
  // The pattern block lies below the staging buffer, well inside memory.
  const std::span<const uint8_t> bytes(m.data() + start, pc::kMemorySize - start);
  uint32_t a = 0;
  for (unsigned r = 0; r < s.decodeRow; ++r)
    for (uint8_t flags; (flags = core::PackedByte(bytes, a++)) != core::kRowEnd;)
      a = core::SkipPackedEvent(bytes, a, flags);

  for (uint8_t flags; (flags = core::PackedByte(bytes, a++)) != core::kRowEnd;) {
    const unsigned c = flags & core::kChannelBits;
    a = c < n ? core::ReadPackedEvent(bytes, a, flags, player.rowBuffer[c])
              : core::SkipPackedEvent(bytes, a, flags);
  }
}

void ProcessRowTick(Player& player) {
  ChooseRow(player);
  DecodeRow(player);
  const unsigned n = core::PlayedChannels(player.song.channelsUsed);
  for (unsigned c = 0; c < n; ++c) TakeRow(player, static_cast<uint8_t>(c));
  player.seq.rowCounter = static_cast<uint16_t>(player.seq.rowCounter + 1);
}

}  // namespace player::seq
