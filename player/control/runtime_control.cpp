#include "player/control/runtime_control.h"

#include <algorithm>

#include "player/card/sample_memory.h"
#include "player/card/voices.h"
#include "player/control/playback.h"
#include "player/core/packed_row.h"
#include "player/core/pitch.h"
#include "player/core/tick_clock.h"
#include "player/player.h"
#include "player/seq/instruments.h"
#include "player/seq/rows.h"

namespace player::control {

namespace gf1 = pc::gf1;

namespace {

using core::kMaxChannels;

// A field the sequencer's interrupt changes, read with the interrupt held off: across threads
// even a one-field read would race with the handler's write.
template <typename T>
T Read(const Player& p, const T& field) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  return field;
}

// The channel's record, or none for a channel the card does not have.
const core::ChannelState* Channel(const Player& p, uint16_t channel) {
  return channel < kMaxChannels ? &p.channels[channel] : nullptr;
}

template <typename Field>
auto ChannelField(const Player& p, uint16_t channel, Field field) {
  const core::ChannelState* ch = Channel(p, channel);
  return ch != nullptr ? Read(p, ch->*field) : decltype(ch->*field){};
}

std::optional<load::SampleRecord> Sample(Player& p, uint16_t instrument, uint16_t sample) {
  const auto view = seq::Instrument(p, instrument);
  if (!view || sample >= view->sampleCount()) return std::nullopt;
  return view->Sample(static_cast<uint8_t>(sample));
}

template <typename Result>
Result SampleField(Player& p, uint16_t instrument, uint16_t sample,
                   Result (load::SampleRecord::*field)() const) {
  const auto r = Sample(p, instrument, sample);
  return r ? ((*r).*field)() : Result{};
}

// A sample placement found no room for has no bytes of its own in sound memory: its record
// says so, and its bytes would lie beyond sound memory.
bool HasPlace(const load::SampleRecord& r) {
  return r.noPlace() == 0 &&
         static_cast<uint64_t>(r.sampleAddress()) + r.playEnd() + 1 <= card::kSoundMemorySize;
}

uint8_t ActiveVoices(const Player& p) {
  return static_cast<uint8_t>(std::clamp<uint16_t>(p.song.channelsUsed, 14, kMaxChannels));
}

}  // namespace

void SetPanEffects(Player& p, uint8_t flag) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.options.panEffectsEnabled = flag;
}
void SetStopOnSpeedZero(Player& p, uint8_t flag) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.options.stopOnSpeedZero = flag;
}
void SetSpeedOnlyFxx(Player& p, uint8_t flag) {
  p.options.speedOnlyFxx = flag;
}
void SetSalvage(Player& p, uint8_t flag) {
  p.options.salvageCutFiles = flag;
}
void SetPlacePlayedSamples(Player& p, uint8_t flag) {
  p.options.placePlayedSamples = flag;
}
void SetModClock(Player& p, uint8_t clock) {
  p.options.modClock = clock <= core::kModClockNtsc ? clock : core::kModClockPc;
}
void SetAmigaLimits(Player& p, uint8_t flag) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.periodMin = flag == 1 ? core::kAmigaPeriodMin : core::kPeriodMin;
  p.seq.periodMax = flag == 1 ? core::kAmigaPeriodMax : core::kPeriodMax;
}

std::string_view GetSongName(const Player& p) {
  const auto& name = p.song.songName;
  return std::string_view(name.data(),
                          std::find(name.begin(), name.begin() + 28, '\0') - name.begin());
}
uint8_t GetFormat(const Player& p) {
  return static_cast<uint8_t>(p.song.format);
}
uint16_t GetSongLength(const Player& p) {
  return p.song.songLength;
}
uint16_t GetPatternsUsed(const Player& p) {
  return p.song.patternsUsed;
}
uint16_t GetInstrumentCount(const Player& p) {
  return p.song.instrumentCount;
}
uint16_t GetChannelCount(const Player& p) {
  return p.song.channelCount;
}
uint16_t GetChannelsUsed(const Player& p) {
  return p.song.channelsUsed;
}
uint16_t GetRestartPosition(const Player& p) {
  return p.song.restartPosition;
}
uint32_t GetPatternBytes(const Player& p) {
  return p.song.patternBytes;
}
uint32_t GetInstrumentBytes(const Player& p) {
  return p.song.instrumentBytes;
}
uint32_t GetSoundMemoryUsed(const Player& p) {
  const auto& b = p.song.bankUsed;
  return b[0] + b[1] + b[2] + b[3];
}
uint32_t GetModuleSize(const Player& p) {
  return p.song.moduleSize;
}
uint16_t GetPatternRows(const Player& p, uint16_t order) {
  if (order >= std::min<size_t>(p.song.songLength, p.song.orders.size())) return 0;
  return static_cast<uint16_t>(p.song.patternLastRow[p.song.orders[order]] + 1);
}

uint16_t GetPatternEvents(const Player& p, uint8_t pattern, uint16_t first,
                          std::span<core::RowBuffer> rows) {
  for (core::RowBuffer& row : rows) row.fill(core::PatternEvent{});
  const load::SongModel& song = p.song;
  const uint16_t count = static_cast<uint16_t>(song.patternLastRow[pattern] + 1);
  const pc::FarPtr data = song.patternTable[pattern];
  if (data.IsNull()) return count;
  // Only a load writes the pattern block: read as it is, as the sequencer reads it (it lies
  // below the staging buffer, well inside memory).
  const uint32_t start = data.Linear();
  const std::span<const uint8_t> bytes(p.pc.memory.data() + start, pc::kMemorySize - start);
  uint32_t a = 0;
  for (uint32_t r = 0; r < count && r < uint32_t{first} + rows.size(); ++r) {
    core::RowBuffer* row = r >= first ? &rows[r - first] : nullptr;
    for (uint8_t flags; (flags = core::PackedByte(bytes, a++)) != core::kRowEnd;) {
      a = row != nullptr
              ? core::ReadPackedEvent(bytes, a, flags, (*row)[flags & core::kChannelBits])
              : core::SkipPackedEvent(bytes, a, flags);
    }
  }
  return count;
}

void JumpToOrder(Player& p, uint16_t order) {
  core::SequencerState& s = p.seq;
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  if (order == 0xFFFF) {
    s.decodeOrder = 0;  // orderCounter stays: the current order starts again
  } else {
    if (static_cast<uint32_t>(order) + 1 > p.song.songLength) return;
    s.orderCounter = static_cast<uint16_t>(order + 1);
    s.decodeOrder = order;
  }
  s.decodeRow = 0;
  seq::DecodeRow(p);
  for (int v = ActiveVoices(p) - 1; v >= 0; --v)
    card::SilenceVoice(p.card(), static_cast<uint8_t>(v));
  const unsigned n = std::min<unsigned>(p.song.channelsUsed, kMaxChannels);
  for (unsigned c = 0; c < n; ++c) {
    core::ChannelState& ch = p.channels[c];
    core::ResetChannel(ch);
    ch.volume = 0;
    ch.levelMeter = 0;
    ch.effectParam = ch.lastParam = 0;
    ch.rowTick = 0;
    ch.tonePortaActive = 0;
    ch.patternLoopCount = 0;
    ch.patternLoopPending = 0;
  }
  core::ClearPatternDelay(s);
}

void ChangeGlobalVolume(Player& p, uint16_t volume) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.globalVolume = std::min<uint16_t>(volume, 64);
}
void ChangeMasterVolume(Player& p, uint16_t volume) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.masterVolume = std::min<uint16_t>(volume, 64);
}
void RestoreGlobalVolume(Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.globalVolume = p.song.initialGlobalVolume;
}

void ChangeSpeed(Player& p, uint16_t speed) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.speed = static_cast<uint8_t>(speed);
  p.seq.tickCountdown = p.seq.speed;
}

void ChangeTempo(Player& p, uint16_t tempo) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.tempo = static_cast<uint8_t>(tempo);
  SetTickStep(p);
}

void RestoreSpeedTempo(Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.seq.tempo = static_cast<uint8_t>(p.seq.songTempo);
  SetTickStep(p);
  p.seq.speed = p.seq.songSpeed;
  p.seq.tickCountdown = p.seq.songSpeed;
}

uint8_t GetCurrentRow(const Player& p) {
  return static_cast<uint8_t>(Read(p, p.seq.currentRow));
}
uint16_t GetCurrentOrder(const Player& p) {
  const uint16_t counter = Read(p, p.seq.orderCounter);
  return counter == 0 ? 0 : static_cast<uint16_t>(counter - 1);
}
uint8_t GetCurrentPattern(const Player& p) {
  const uint16_t counter = Read(p, p.seq.orderCounter);
  if (counter == 0 || counter > p.song.orders.size()) return 0;
  return p.song.orders[counter - 1];
}
uint16_t GetGlobalVolume(const Player& p) {
  return Read(p, p.seq.globalVolume);
}
uint16_t GetMasterVolume(const Player& p) {
  return Read(p, p.seq.masterVolume);
}
uint16_t GetSpeed(const Player& p) {
  return Read(p, p.seq.speed);
}
uint16_t GetTempo(const Player& p) {
  return Read(p, p.seq.tempo);
}
uint16_t GetPlayingSeconds(const Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  if (p.seq.interruptRate == 0) return 0;  // no interrupt source chosen yet
  return static_cast<uint16_t>(p.seq.interruptCount / p.seq.interruptRate);
}
uint32_t GetInterruptCount(const Player& p) {
  return Read(p, p.seq.interruptCount);
}
uint8_t GetSongLoopCount(const Player& p) {
  return Read(p, p.seq.songLoopCount);
}

void ChangePanSeparation(Player& p, uint8_t separation) {
  if (p.song.panningEnabled != 1) return;
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  const unsigned n = std::min<unsigned>(p.song.channelsUsed, kMaxChannels);
  for (unsigned c = 0; c < n; ++c) {
    const ChannelPan pan = PanFromCode(p.song.channelPan[c], static_cast<int8_t>(separation));
    p.channels[c].pan = p.channels[c].outputPan = pan.pan;
    card::SetPan(p.card(), static_cast<uint8_t>(c), pan.cardPan);
  }
}

void ChangeChannelPan(Player& p, uint16_t channel, uint8_t pan) {
  if (p.song.panningEnabled != 1 || channel >= kMaxChannels) return;
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  p.channels[channel].pan = p.channels[channel].outputPan = pan;
  card::SetPan(p.card(), static_cast<uint8_t>(channel), static_cast<uint8_t>(pan >> 4));
}

void SetChannelMute(Player& p, uint16_t channel, uint8_t mute) {
  const uint32_t bit = 1u << (channel % kMaxChannels);
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  if (mute == 1) {
    p.seq.channelEnableMask &= ~bit;
  } else {
    p.seq.channelEnableMask |= bit;
  }
}
uint8_t IsChannelMuted(const Player& p, uint16_t channel) {
  return (Read(p, p.seq.channelEnableMask) & (1u << (channel % kMaxChannels))) == 0 ? 1 : 0;
}

uint8_t GetChannelSemitone(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::noteSemitone);
}
uint8_t GetChannelOctave(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::noteOctave);
}
uint16_t GetChannelVolume(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::volume);
}
uint8_t GetChannelEffect(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::effect);
}
uint8_t GetChannelEffectParam(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::effectParam);
}
uint16_t GetChannelInstrument(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::instrument);
}
uint16_t GetChannelSample(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::sampleIndex);
}
uint8_t GetChannelLevel(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::levelMeter);
}
uint8_t GetChannelNoteOn(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::noteOnIndicator);
}
uint16_t GetChannelPan(const Player& p, uint16_t channel) {
  return ChannelField(p, channel, &core::ChannelState::outputPan);
}

SongStatus GetSongStatus(const Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  const load::SongModel& song = p.song;
  const size_t length = std::min<size_t>(song.songLength, song.orders.size());
  return {GetSongName(p),
          GetFormat(p),
          song.songLength,
          song.patternsUsed,
          song.instrumentCount,
          song.channelCount,
          song.channelsUsed,
          song.restartPosition,
          std::span(song.orders).first(length),
          std::span(song.fileOrders).first(length)};
}

PositionStatus GetPositionStatus(const Player& p) {
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  const core::SequencerState& s = p.seq;
  PositionStatus r;
  r.order = GetCurrentOrder(p);
  r.pattern = GetCurrentPattern(p);
  r.row = GetCurrentRow(p);
  r.patternRows = GetPatternRows(p, r.order);
  r.playedOrder = s.decodeOrder;
  r.playedRow = s.decodeRow;
  r.speed = s.speed;
  r.tempo = s.tempo;
  r.globalVolume = s.globalVolume;
  r.masterVolume = s.masterVolume;
  r.ticksToRow = s.tickCountdown;
  r.interruptCount = s.interruptCount;
  r.interruptsSinceTick = s.subTickCounter;
  r.playingSeconds = GetPlayingSeconds(p);
  r.songLoopCount = s.songLoopCount;
  r.leavesOrder = s.rowCounter > 0xFF || s.jumpPending == 1;
  r.paused = s.paused == 1;
  return r;
}

ChannelStatus GetChannelStatus(const Player& p, uint16_t channel) {
  const core::ChannelState* ch = Channel(p, channel);
  if (ch == nullptr) return {};
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  ChannelStatus r;
  r.semitone = ch->noteSemitone;
  r.octave = ch->noteOctave;
  r.instrument = ch->instrument;
  r.sample = ch->sampleIndex;
  r.volume = ch->volume;
  r.effect = ch->effect;
  r.effectParam = ch->effectParam;
  r.level = ch->levelMeter;
  r.noteOn = ch->noteOnIndicator;
  r.pan = ch->outputPan;
  r.muted = IsChannelMuted(p, channel) == 1;
  r.period = ch->period;
  r.voiceAction = ch->voiceAction;
  r.sampleOffset = ch->sampleOffset;
  const auto inst = seq::Instrument(p, ch->instrument);
  r.withoutPlace = inst && ch->sampleIndex < inst->sampleCount() &&
                   !HasPlace(inst->Sample(static_cast<uint8_t>(ch->sampleIndex)));
  return r;
}

card::VoiceRegisters GetVoiceRegisters(Player& p, uint16_t voice) {
  if (voice >= kMaxChannels) return {};
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  return card::ReadVoice(p.card(), static_cast<uint8_t>(voice));
}

void TriggerSample(Player& p, uint16_t voice, uint16_t instrument, uint16_t sample,
                   uint8_t semitone, uint8_t octave) {
  const auto found = Sample(p, instrument, sample);
  if (!found || voice >= kMaxChannels || !HasPlace(*found)) return;
  const load::SampleRecord& r = *found;
  const uint8_t relative = r.relativeNote();
  int st = semitone + (relative & 0x0F);
  int oc = octave;
  if (st >= 12) {
    st -= 12;
    oc += 1;
  }
  oc = std::clamp(oc + (static_cast<int8_t>(relative) >> 4), 0, 9);
  const uint32_t period = std::clamp(
      core::NotePeriod(r.periodScale(), static_cast<uint8_t>(st), 0, static_cast<uint8_t>(oc)),
      p.seq.periodMin, p.seq.periodMax);
  const uint16_t frequency = core::FrequencyControlFor(p.seq.frequencyFactor, period);

  uint32_t start = r.sampleAddress();
  uint32_t end = start + r.playEnd();
  uint32_t loop = start + r.loopStart();
  const bool wide = r.sampleWidth() == 1;
  if (wide) {
    start = gf1::To16BitAddress(start);
    end = gf1::To16BitAddress(end);
    loop = gf1::To16BitAddress(loop);
  }

  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  const card::Card gus = p.card();
  card::SelectVoice(gus, static_cast<uint8_t>(voice));
  card::PlaceVoice(gus, start, end, loop);
  card::SetVolume(gus, p.volumeCurve[std::min<unsigned>(r.defaultVolume(), 64) * 4]);
  card::SetFrequency(gus, frequency);
  card::StartVoice(gus, card::VoiceControlFor(r.loopMode(), wide));
}

void StopVoice(Player& p, uint16_t voice) {
  if (voice >= kMaxChannels) return;
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  card::SilenceVoice(p.card(), static_cast<uint8_t>(voice));
}

std::optional<load::InstrumentRecord> GetInstrumentRecord(Player& p, uint16_t instrument) {
  const auto view = seq::Instrument(p, instrument);
  if (!view) return std::nullopt;
  return view->record;
}
uint8_t GetSampleCount(Player& p, uint16_t instrument) {
  const auto view = seq::Instrument(p, instrument);
  return view ? view->sampleCount() : 0;
}
std::optional<load::SampleRecord> GetSampleRecord(Player& p, uint16_t instrument, uint16_t sample) {
  return Sample(p, instrument, sample);
}

namespace {

// The bytes of a record's name field up to the first zero.
std::string NameField(const pc::RecordView& r, uint32_t from, uint32_t to) {
  std::string name;
  for (uint32_t i = from; i < to; ++i) {
    const uint8_t c = r.U8(i);
    if (c == 0) break;
    name += static_cast<char>(c);
  }
  return name;
}

}  // namespace

std::string GetInstrumentName(Player& p, uint16_t instrument) {
  const auto view = seq::Instrument(p, instrument);
  return view ? NameField(view->record, load::InstrumentRecord::kName,
                          load::InstrumentRecord::kHasInstrumentData)
              : std::string();
}

std::string GetSampleName(Player& p, uint16_t instrument, uint16_t sample) {
  const auto r = Sample(p, instrument, sample);
  return r ? NameField(*r, load::SampleRecord::kName, load::SampleRecord::kSampleAddress)
           : std::string();
}

void SetSampleMuted(Player& p, uint16_t instrument, uint16_t sample, uint8_t value) {
  const auto r = Sample(p, instrument, sample);
  // A sample without a place would play other samples' bytes.
  if (!r || !HasPlace(*r)) return;
  pc::Cpu::Guard noInterrupts(p.pc.cpu);
  r->setSampleMuted(value);
}
uint8_t IsSampleMuted(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::sampleMuted);
}
uint32_t GetSampleLength(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::sampleLength);
}
uint16_t GetSampleC4Rate(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::c4Rate);
}
uint8_t GetSampleVolume(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::defaultVolume);
}
uint8_t GetSamplePan(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::samplePan);
}
uint8_t GetSampleLoopType(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::loopMode);
}
uint32_t GetSampleLoopStart(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::loopStart);
}
uint32_t GetSamplePlayEnd(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::playEnd);
}
uint8_t GetSampleWidth(Player& p, uint16_t instrument, uint16_t sample) {
  return SampleField(p, instrument, sample, &load::SampleRecord::sampleWidth);
}

}  // namespace player::control
