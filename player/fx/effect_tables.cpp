#include "player/fx/effect_tables.h"

#include <algorithm>

#include "player/core/c4_rate_table.h"
#include "player/core/pattern_event.h"
#include "player/core/pitch.h"
#include "player/core/tick_clock.h"
#include "player/fx/effect_code.h"
#include "player/fx/waveforms.h"

namespace player::fx {

namespace {

constexpr uint8_t kNoteFirstNonNote = 0xFD;  // 0xFD and above: no note to start
constexpr uint16_t kMaxVolume = 64;

uint8_t High(uint8_t p) {
  return static_cast<uint8_t>(p >> 4);
}
uint8_t Low(uint8_t p) {
  return static_cast<uint8_t>(p & 15);
}

// A zero parameter continues with the channel's last non-zero one, whatever effect left it;
// stored back so the later ticks and the next row's memory see the same value.
uint8_t Remembered(core::ChannelState& c, uint8_t p) {
  if (p == 0) {
    p = c.lastParam;
    c.effectParam = p;
  }
  return p;
}

const int16_t* Table(core::Waveform w) {
  return w ? w : kWaveforms.sine.data();
}

// The period of a sounding note; a semitone beyond B carries into the octave and the octave
// stays within 0..9, so the tables are never read outside.
uint32_t NotePeriodOf(const core::ChannelState& c, int semitone, int octave) {
  while (semitone >= 12) {
    semitone -= 12;
    ++octave;
  }
  octave = std::clamp(octave, 0, 9);
  return core::NotePeriod(c.periodScale, static_cast<uint8_t>(semitone), 0,
                          static_cast<uint8_t>(octave));
}

// Frequency Control for a period, limited like the voice output's own.
uint16_t FrequencyOf(const EffectContext& ctx, uint32_t period) {
  return core::FrequencyControlFor(ctx.seq.frequencyFactor, period);
}

int32_t LinearPitch(const core::ChannelState& c) {
  return (c.realOctave * 12 + c.realSemitone) * 64 + c.fineStep;
}

void Nothing(const EffectContext&, core::ChannelState&, uint8_t) {}

// ---- pitch ----

void ArpeggioSetup(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (p != 0) {
    const int n = c.realSemitone, o = c.realOctave;
    c.arpeggioNotes[0] = static_cast<uint8_t>(n);
    c.arpeggioNotes[1] = static_cast<uint8_t>(o);
    c.arpeggioFrequencyControl[0] = c.frequencyControl;
    const uint8_t offsets[2] = {High(p), Low(p)};
    for (int step = 0; step < 2; ++step) {
      int s = n + offsets[step], q = o;
      while (s >= 12) {
        if (q + 1 > 9) {  // no octave above 9: the step plays B-9
          s = 11;
          q = 9;
          break;
        }
        ++q;
        s -= 12;
      }
      c.arpeggioNotes[2 + 2 * step] = static_cast<uint8_t>(s);
      c.arpeggioNotes[3 + 2 * step] = static_cast<uint8_t>(q);
      c.arpeggioFrequencyControl[1 + step] = FrequencyOf(ctx, NotePeriodOf(c, s, q));
    }
  }
  // Parameter 0 plays the channel's previous arpeggio values again.
  c.arpeggioActive = 1;
}

void SlideUp(core::ChannelState& c, int32_t amount) {
  c.periodDelta -= amount;
}
void SlideDown(core::ChannelState& c, int32_t amount) {
  c.periodDelta += amount;
}

void MemoryOnly(const EffectContext&, core::ChannelState& c, uint8_t p) {
  Remembered(c, p);
}
void PortaUpTick(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideUp(c, 4 * p);
}
void PortaDownTick(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideDown(c, 4 * p);
}
void FinePortaUp(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideUp(c, 4 * Remembered(c, p));
}
void FinePortaDown(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideDown(c, 4 * Remembered(c, p));
}
void ExtraFinePortaUp(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideUp(c, Remembered(c, p));
}
void ExtraFinePortaDown(const EffectContext&, core::ChannelState& c, uint8_t p) {
  SlideDown(c, Remembered(c, p));
}

// The pitch the row's note would have had: the tone portamento's goal.
void TargetSetup(const EffectContext& ctx, core::ChannelState& c) {
  if (c.rowNote >= kNoteFirstNonNote) return;
  int s = (c.rowNote & 15) + c.relativeSemitone;
  int q = c.rowNote >> 4;
  if (s >= 12) {
    s -= 12;
    ++q;
  }
  q = std::clamp(q + c.relativeOctave, 0, 9);
  if (ctx.song.linearFrequencies) {
    c.portaTarget = static_cast<uint32_t>((q * 12 + s) * 64);
  } else {
    c.portaTarget = NotePeriodOf(c, s, q);
  }
}

void PortaStep(const EffectContext& ctx, core::ChannelState& c) {
  if (ctx.song.linearFrequencies) {
    const int64_t target = c.portaTarget, current = LinearPitch(c);
    if (target >= current)
      c.periodDelta -= static_cast<int32_t>(std::min<int64_t>(target - current, c.portaSpeed));
    else
      c.periodDelta += static_cast<int32_t>(std::min<int64_t>(current - target, c.portaSpeed));
    return;
  }
  if (c.portaTarget == c.period) return;
  const uint32_t distance =
      c.portaTarget > c.period ? c.portaTarget - c.period : c.period - c.portaTarget;
  const int32_t step = static_cast<int32_t>(std::min<uint32_t>(distance, c.portaSpeed));
  if (c.portaTarget > c.period)
    c.periodDelta += step;
  else
    c.periodDelta -= step;
}

void TonePortaRow(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (p != 0) c.portaSpeed = static_cast<uint16_t>(4 * p);
  TargetSetup(ctx, c);
}
void TonePortaTick(const EffectContext& ctx, core::ChannelState& c, uint8_t) {
  PortaStep(ctx, c);
}

void VibratoSetup(const EffectContext&, core::ChannelState& c, uint8_t p) {
  if (Low(p) != 0) c.vibratoDepth = Low(p);
  if (High(p) != 0) c.vibratoSpeed = static_cast<uint8_t>(4 * High(p));
}

void VibratoStep(const EffectContext& ctx, core::ChannelState& c, int shift) {
  c.vibratoPos = static_cast<uint8_t>(c.vibratoPos + c.vibratoSpeed);
  const int16_t v =
      static_cast<int16_t>(Table(ctx.seq.vibratoWaveform)[c.vibratoPos] * c.vibratoDepth);
  c.periodDelta += v >> shift;
}
void VibratoTick(const EffectContext& ctx, core::ChannelState& c, uint8_t) {
  VibratoStep(ctx, c, 5);
}
void FineVibratoTick(const EffectContext& ctx, core::ChannelState& c, uint8_t) {
  VibratoStep(ctx, c, 7);
}

void Glissando(const EffectContext&, core::ChannelState& c, uint8_t p) {
  c.glissando = p;
}

void VibratoWaveform(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  if (const int16_t* table = EffectWaveform(p)) ctx.seq.vibratoWaveform = table;
}

void SetFinetune(const EffectContext&, core::ChannelState& c, uint8_t p) {
  c.periodScale = core::PeriodScaleFor(core::c4RateTable[static_cast<uint8_t>(16 * p + 128)]);
}

// ---- volume and pan ----

void VolumeSlideStep(core::ChannelState& c, uint8_t p) {
  if (Low(p) != 0)
    c.volume = static_cast<uint16_t>(c.volume > Low(p) ? c.volume - Low(p) : 0);
  else
    c.volume = static_cast<uint16_t>(std::min<uint32_t>(c.volume + High(p), kMaxVolume));
  c.baseVolume = c.volume;
}

void VolSlideRowWith(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (ctx.song.fastVolumeSlides) VolumeSlideStep(c, p);
}
void VolSlideRow(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  VolSlideRowWith(ctx, c, Remembered(c, p));
}
void VolSlideTick(const EffectContext&, core::ChannelState& c, uint8_t p) {
  VolumeSlideStep(c, p);
}

void TonePortaVolSlideRow(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  Remembered(c, p);
  TargetSetup(ctx, c);
}
void TonePortaVolSlideTick(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  VolumeSlideStep(c, p);
  PortaStep(ctx, c);
}
void VibratoVolSlideTick(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  VolumeSlideStep(c, p);
  VibratoStep(ctx, c, 5);
}

void FineVolUpWith(core::ChannelState& c, uint8_t p) {
  c.volume = static_cast<uint16_t>(std::min<uint32_t>(c.volume + p, kMaxVolume));
  c.baseVolume = c.volume;
}
void FineVolDownWith(core::ChannelState& c, uint8_t p) {
  c.volume = static_cast<uint16_t>(c.volume > p ? c.volume - p : 0);
  c.baseVolume = c.volume;
}
void FineVolUp(const EffectContext&, core::ChannelState& c, uint8_t p) {
  FineVolUpWith(c, Remembered(c, p));
}
void FineVolDown(const EffectContext&, core::ChannelState& c, uint8_t p) {
  FineVolDownWith(c, Remembered(c, p));
}

void SetVolume(const EffectContext&, core::ChannelState& c, uint8_t p) {
  c.volume = c.baseVolume = std::min<uint16_t>(p, kMaxVolume);
}

void TremoloRow(const EffectContext&, core::ChannelState& c, uint8_t p) {
  if (p == 0) return;
  c.tremoloSpeed = static_cast<uint8_t>(4 * High(p));
  c.tremoloDepth = Low(p);
}
void TremoloTick(const EffectContext& ctx, core::ChannelState& c, uint8_t) {
  c.tremoloPos = static_cast<uint8_t>(c.tremoloPos + c.tremoloSpeed);
  const int16_t v =
      static_cast<int16_t>(Table(ctx.seq.tremoloWaveform)[c.tremoloPos] * c.tremoloDepth);
  c.volume = static_cast<uint16_t>(std::clamp(c.baseVolume + (v >> 6), 0, int{kMaxVolume}));
}

void TremoloWaveform(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  if (const int16_t* table = EffectWaveform(p)) ctx.seq.tremoloWaveform = table;
}

void TremorSetup(const EffectContext&, core::ChannelState& c, uint8_t p) {
  if (p != 0) {
    c.tremorOnTicks = High(p);
    c.tremorOffTicks = Low(p);
  }
  // A tremor carried on from the previous row keeps its phase, count and volume.
  if (c.previousEffect != Code(EffectCode::kTremor)) {
    c.tremorSavedVolume = c.volume;
    c.tremorState = 1;
    c.tremorCounter = 0;
  }
}
void TremorStep(const EffectContext&, core::ChannelState& c, uint8_t) {
  uint8_t count = static_cast<uint8_t>(c.tremorCounter + 1);
  if (c.tremorState) {
    c.volume = c.baseVolume = c.tremorSavedVolume;
    if (count >= c.tremorOnTicks) {
      count = 0;
      c.tremorState = 0;
    }
  } else {
    c.volume = c.baseVolume = 0;
    if (count >= c.tremorOffTicks) {
      count = 0;
      c.tremorState = 1;
    }
  }
  c.tremorCounter = count;
}

void NoteCutTick(const EffectContext&, core::ChannelState& c, uint8_t p) {
  if (p != 0 && c.rowTick >= p) c.volume = 0;  // baseVolume stays for the next note
}

void SetPan(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (ctx.options.panEffectsEnabled) c.pan = p;
}
void PanSlideStep(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (!ctx.options.panEffectsEnabled) return;
  if (High(p) != 0)
    c.pan = static_cast<uint8_t>(std::min(c.pan + High(p), 255));
  else
    c.pan = static_cast<uint8_t>(std::max(c.pan - Low(p), 0));
}

void SetGlobalVolume(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  ctx.seq.globalVolume = std::min<uint16_t>(p, kMaxVolume);
}
void GlobalSlideStep(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  uint16_t& g = ctx.seq.globalVolume;
  if (High(p) != 0)
    g = static_cast<uint16_t>(std::min<uint32_t>(g + High(p), kMaxVolume));
  else
    g = static_cast<uint16_t>(g > Low(p) ? g - Low(p) : 0);
}

// The envelope's position moved to `target` ticks.
void EnvelopeSeek(core::EnvelopeState& e, uint8_t target) {
  const int n = std::min<int>(e.pointCount, 12);
  if (n < 2) return;
  const int last = n - 1;
  if (target >= e.x[last]) {  // the next envelope step lands on the last point
    e.tick = static_cast<uint16_t>(e.x[last] - 1);
    e.point = static_cast<uint8_t>(last - 1);
    return;
  }
  e.tick = target;
  int i = last;
  while (i >= 1 && e.x[i] > target) --i;
  e.point = static_cast<uint8_t>(i < 1 ? 0 : i);
}
void SetEnvelopePosition(const EffectContext&, core::ChannelState& c, uint8_t p) {
  EnvelopeSeek(c.volEnv, p);
  EnvelopeSeek(c.panEnv, p);
}

// ---- note restarts ----

void OffsetSetup(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (!c.noteOnIndicator) return;  // no note started on this row: not even the memory
  p = Remembered(c, p);
  uint32_t offset = 256u * p;
  // The card counts a 16-bit sample's offset in frames and its play end in bytes: compare
  // frames to frames, so the voice never starts beyond the sample.
  const uint32_t reach = c.is16Bit ? 2 * offset : offset;
  if (reach >= c.sampleEnd) {
    offset = 0;
    if (ctx.song.offsetPastEndStops) c.voiceAction = core::VoiceAction::kStop;
  }
  c.sampleOffset = static_cast<uint16_t>(offset);
}

void RetrigStep(core::ChannelState& c, uint8_t p) {
  const uint8_t q = p != 0 ? p : c.lastParam;  // read, never stored into effectParam
  c.retrigCounter = static_cast<uint8_t>(c.retrigCounter + 1);
  if (c.retrigCounter < Low(q)) {
    c.baseVolume = c.volume;
    return;
  }
  c.retrigCounter = 0;
  c.voiceAction = core::VoiceAction::kRestart;
  const int v = c.volume;
  int result = v;
  switch (High(q)) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
      result = std::max(v - (1 << (High(q) - 1)), 0);
      break;
    case 6:
      result = 2 * v / 3;
      break;
    case 7:
      result = v / 2;
      break;
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      result = std::min(v + (1 << (High(q) - 9)), int{kMaxVolume});
      break;
    case 14:
      result = std::min(3 * v / 2, int{kMaxVolume});
      break;
    case 15:
      result = std::min(2 * v, int{kMaxVolume});
      break;
    default:  // 0 and 8: no change
      break;
  }
  c.volume = c.baseVolume = static_cast<uint16_t>(result);
}
void RetriggerRow(const EffectContext&, core::ChannelState& c, uint8_t p) {
  if (c.previousEffect == Code(EffectCode::kRetrigger)) RetrigStep(c, p);
}
void RetriggerTick(const EffectContext&, core::ChannelState& c, uint8_t p) {
  RetrigStep(c, p);
}

void NoteDelayRow(const EffectContext&, core::ChannelState& c, uint8_t p) {
  // The note still sounding keeps its volume; the MOD form (bit 7) lets the new one through.
  if ((p & 0x80) == 0) c.volume = c.baseVolume = c.tickStartVolume;
}

void DelayedStart(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  if (c.rowTick < (p & 0x7F) || c.rowNote >= kNoteFirstNonNote) return;
  c.noteOctave = static_cast<uint8_t>(c.rowNote >> 4);
  c.noteSemitone = static_cast<uint8_t>(c.rowNote & 15);
  int s = c.noteSemitone + c.relativeSemitone, q = c.noteOctave;
  if (s >= 12) {
    s -= 12;
    ++q;
  }
  c.realSemitone = static_cast<uint8_t>(s);
  c.realOctave = static_cast<int8_t>(std::clamp(q + c.relativeOctave, 0, 9));
  c.rowNote = core::kNoteNone;  // start once
  if (c.volumeCommand.command == core::VolumeCommand::kSetVolume)
    c.volume = c.baseVolume = c.volumeCommand.amount;
  else if (c.rowInstrument != core::kInstrumentNone)
    c.volume = c.baseVolume = c.defaultVolume;
  c.vibratoPos = c.tremoloPos = 128;
  c.noteOnIndicator = 1;
  c.meterClock = 0;
  c.period = NotePeriodOf(c, c.realSemitone, c.realOctave);
  c.frequencyControl = FrequencyOf(ctx, c.period);
  c.voiceAction = core::VoiceAction::kRestart;
}

// ---- song flow ----

void IncreaseLoopCount(core::SequencerState& s) {
  s.songLoopCount = static_cast<uint8_t>(s.songLoopCount + 1);
}

void JumpSetup(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  core::SequencerState& s = ctx.seq;
  const uint16_t target = std::min<uint16_t>(p, ctx.songLength);
  if (target < s.orderCounter) IncreaseLoopCount(s);
  s.orderCounter = target;
  // Past any pattern's last row: the next row tick advances to order `target`.
  s.rowCounter = 255;
  s.jumpPending = 0;
}

void BreakSetup(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  core::SequencerState& s = ctx.seq;
  s.jumpPending = 1;
  s.jumpOrder = s.orderCounter;
  if (s.orderCounter + 1 > ctx.songLength) {  // the last order breaks to the first
    s.jumpOrder = 0;
    IncreaseLoopCount(s);
  }
  // A break on a row repeated by a pattern delay lands where the pattern was entered.
  s.breakRow = s.breakHold == 1 ? s.previousBreakRow : std::min<uint16_t>(p, 63);
  s.breakHold = 0;
}
void BreakTick(const EffectContext& ctx, core::ChannelState&, uint8_t) {
  if (ctx.seq.patternDelayActive) ctx.seq.breakHold = 2;
}

void LoopSetupWith(uint16_t currentRow, uint8_t n, uint16_t& row, uint8_t& count,
                   uint8_t& pending) {
  if (n == 0) {
    row = currentRow;
    return;
  }
  pending = 0;
  if (count != 0) {
    count = static_cast<uint8_t>(count - 1);
    if (count != 0) pending = 1;
  } else {
    count = n;
    pending = 1;
  }
}
void LoopSetup(const EffectContext& ctx, core::ChannelState& c, uint8_t p) {
  core::SequencerState& s = ctx.seq;
  const uint8_t n = p & 0x7F;
  if (p & 0x80)
    LoopSetupWith(s.currentRow, n, s.globalLoopRow, s.globalLoopCount, s.globalLoopPending);
  else
    LoopSetupWith(s.currentRow, n, c.patternLoopRow, c.patternLoopCount, c.patternLoopPending);
}

void DelaySetup(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  core::SequencerState& s = ctx.seq;
  if (s.patternDelayActive || p == 0) return;
  s.patternDelayCount = static_cast<uint8_t>(p + 1);
  s.patternDelayActive = 1;
  s.patternDelayRow = s.currentRow;
}

void SpeedSetup(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  core::SequencerState& s = ctx.seq;
  if (p != 0) {
    s.speed = s.songSpeed = s.tickCountdown = p;
  } else if (ctx.options.stopOnSpeedZero) {
    s.songLoopCount = 0xFF;  // the host's sign that the song has ended
    s.speed = s.songSpeed = s.tickCountdown = 0;
  }
}

void SetTempo(const EffectContext& ctx, core::ChannelState&, uint8_t p) {
  if (p <= 0x20) return;
  ctx.seq.tempo = p;
  ctx.seq.songTempo = p;
  ctx.tickClock.step = core::ComputeTickStep(p, ctx.song.tempoRateMode, ctx.seq.interruptRate);
}

// ---- the tables ----

using Table128 = std::array<EffectOperation, 128>;

constexpr Table128 MakeRowTickEffects() {
  Table128 t{};
  t.fill(&Nothing);
  auto set = [&t](EffectCode code, EffectOperation op) { t[Code(code)] = op; };
  set(EffectCode::kArpeggio, &ArpeggioSetup);
  set(EffectCode::kPortaUp, &MemoryOnly);
  set(EffectCode::kPortaDown, &MemoryOnly);
  set(EffectCode::kTonePorta, &TonePortaRow);
  set(EffectCode::kVibrato, &VibratoSetup);
  set(EffectCode::kTonePortaVolSlide, &TonePortaVolSlideRow);
  set(EffectCode::kVibratoVolSlide, &MemoryOnly);
  set(EffectCode::kTremolo, &TremoloRow);
  set(EffectCode::kSetPan, &SetPan);
  set(EffectCode::kSampleOffset, &OffsetSetup);
  set(EffectCode::kVolSlide, &VolSlideRow);
  set(EffectCode::kPositionJump, &JumpSetup);
  set(EffectCode::kSetVolume, &SetVolume);
  set(EffectCode::kPatternBreak, &BreakSetup);
  set(EffectCode::kSetTempo, &SetTempo);
  set(EffectCode::kSetSpeed, &SpeedSetup);
  set(EffectCode::kFinePortaUp, &FinePortaUp);
  set(EffectCode::kFinePortaDown, &FinePortaDown);
  set(EffectCode::kGlissando, &Glissando);
  set(EffectCode::kVibratoWaveform, &VibratoWaveform);
  set(EffectCode::kSetFinetune, &SetFinetune);
  set(EffectCode::kPatternLoop, &LoopSetup);
  set(EffectCode::kTremoloWaveform, &TremoloWaveform);
  set(EffectCode::kPanSlide, &MemoryOnly);
  set(EffectCode::kRetrigger, &RetriggerRow);
  set(EffectCode::kFineVolUp, &FineVolUp);
  set(EffectCode::kFineVolDown, &FineVolDown);
  set(EffectCode::kNoteDelay, &NoteDelayRow);
  set(EffectCode::kTremor, &TremorSetup);
  set(EffectCode::kExtraFinePortaUp, &ExtraFinePortaUp);
  set(EffectCode::kExtraFinePortaDown, &ExtraFinePortaDown);
  set(EffectCode::kSetGlobalVolume, &SetGlobalVolume);
  set(EffectCode::kFineVibrato, &VibratoSetup);
  set(EffectCode::kGlobalVolSlide, &MemoryOnly);
  set(EffectCode::kSetEnvelopePosition, &SetEnvelopePosition);
  return t;
}

constexpr Table128 MakeTickEffects() {
  Table128 t{};
  t.fill(&Nothing);
  auto set = [&t](EffectCode code, EffectOperation op) { t[Code(code)] = op; };
  set(EffectCode::kPortaUp, &PortaUpTick);
  set(EffectCode::kPortaDown, &PortaDownTick);
  set(EffectCode::kTonePorta, &TonePortaTick);
  set(EffectCode::kVibrato, &VibratoTick);
  set(EffectCode::kTonePortaVolSlide, &TonePortaVolSlideTick);
  set(EffectCode::kVibratoVolSlide, &VibratoVolSlideTick);
  set(EffectCode::kTremolo, &TremoloTick);
  set(EffectCode::kVolSlide, &VolSlideTick);
  set(EffectCode::kPatternBreak, &BreakTick);
  set(EffectCode::kPanSlide, &PanSlideStep);
  set(EffectCode::kRetrigger, &RetriggerTick);
  set(EffectCode::kNoteCut, &NoteCutTick);
  set(EffectCode::kNoteDelay, &DelayedStart);
  set(EffectCode::kPatternDelay, &DelaySetup);
  set(EffectCode::kTremor, &TremorStep);
  set(EffectCode::kFineVibrato, &FineVibratoTick);
  set(EffectCode::kGlobalVolSlide, &GlobalSlideStep);
  return t;
}

}  // namespace

const std::array<EffectOperation, 128> RowTickEffects = MakeRowTickEffects();
const std::array<EffectOperation, 128> TickEffects = MakeTickEffects();

// The column's amount goes straight to the operation: no parameter memory, and a zero amount
// stays zero.
void VolumeColumnRowTick(const EffectContext& ctx, core::ChannelState& c) {
  using enum core::VolumeCommand;
  const uint8_t x = c.volumeCommand.amount;
  const uint8_t x16 = static_cast<uint8_t>(x << 4);
  switch (c.volumeCommand.command) {
    case kSlideDown:
      VolSlideRowWith(ctx, c, x);
      break;
    case kSlideUp:
      VolSlideRowWith(ctx, c, x16);
      break;
    case kFineDown:
      FineVolDownWith(c, x);
      break;
    case kFineUp:
      FineVolUpWith(c, x);
      break;
    case kVibratoSpeed:
      VibratoSetup(ctx, c, x16);
      break;
    case kVibrato:
      VibratoSetup(ctx, c, x);
      break;
    case kSetPan:
      SetPan(ctx, c, x16);
      break;
    case kTonePorta:
      TonePortaRow(ctx, c, x16);
      break;
    case kNone:
    case kSetVolume:  // taken with the row's event
    case kPanSlideLeft:
    case kPanSlideRight:  // later ticks only
      break;
  }
}

void VolumeColumnTick(const EffectContext& ctx, core::ChannelState& c) {
  using enum core::VolumeCommand;
  const uint8_t x = c.volumeCommand.amount;
  switch (c.volumeCommand.command) {
    case kSlideDown:
      VolumeSlideStep(c, x);
      break;
    case kSlideUp:
      VolumeSlideStep(c, static_cast<uint8_t>(x << 4));
      break;
    case kVibrato:
      VibratoStep(ctx, c, 5);
      break;
    case kPanSlideLeft:
      PanSlideStep(ctx, c, x);
      break;
    case kPanSlideRight:
      PanSlideStep(ctx, c, static_cast<uint8_t>(x << 4));
      break;
    case kTonePorta:
      PortaStep(ctx, c);
      break;
    case kNone:
    case kSetVolume:
    case kFineDown:
    case kFineUp:
    case kVibratoSpeed:
    case kSetPan:  // the row tick only
      break;
  }
}

}  // namespace player::fx
