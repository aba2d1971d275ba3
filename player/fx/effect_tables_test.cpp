#include "player/fx/effect_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/core/pitch.h"
#include "player/fx/effect_code.h"
#include "player/fx/waveforms.h"
#include "player/seq/envelopes.h"
#include "player/seq/rows.h"
#include "player/seq/sequencer_interrupt.h"
#include "tests/support/player_harness.h"

namespace player::fx {
namespace {

using core::ChannelState;

// What one tick leaves in the channel.
struct Tick {
  int32_t periodDelta;
  uint16_t volume;
  uint8_t pan;
  uint8_t voiceAction;
  bool operator==(const Tick&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Tick& t) {
  return os << "{delta " << t.periodDelta << ", vol " << t.volume << ", pan " << int{t.pan}
            << ", action " << int{t.voiceAction} << "}";
}

class Effects : public ::testing::Test {
 protected:
  Effects() {
    player.seq.vibratoWaveform = kWaveforms.sine.data();
    player.seq.tremoloWaveform = kWaveforms.sine.data();
    player.seq.frequencyFactor = 332528;
    player.seq.interruptRate = 1250;
    player.song.songLength = 10;
    ch.effect = ch.previousEffect = Code(EffectCode::kNone);
  }

  // The row's event for channel 0, with a note or instrument a test put there beforehand;
  // the decoder empties the slot for every row.
  load::PatternEvent& Event() { return player.rowBuffer[0]; }

  // The sequencer's row start for the channel: the event taken into it.
  void NewRow(EffectCode effect, uint8_t param, uint8_t volumeColumn = 0xFF) {
    Event().effect = Code(effect);
    Event().param = param;
    Event().volume = volumeColumn;
    seq::TakeRowEvent(player, 0);
    Event() = load::PatternEvent{};
  }

  // The sequencer's row-tick and later-tick work for the channel. The start stage between
  // two ticks carries out the voice action and clears it, so each tick shows its own.
  Tick RowTick() {
    ch.voiceAction = core::VoiceAction::kNone;
    seq::RunRowTickEffects(player, ch);
    ch.rowTick = 0;
    return Snapshot();
  }

  Tick LaterTick() {
    ch.voiceAction = core::VoiceAction::kNone;
    seq::RunTickEffects(player, ch);
    return Snapshot();
  }

  // A whole row of `speed` ticks.
  std::vector<Tick> PlayRow(EffectCode effect, uint8_t param, int speed = 6,
                            uint8_t volumeColumn = 0xFF) {
    NewRow(effect, param, volumeColumn);
    std::vector<Tick> ticks{RowTick()};
    for (int i = 1; i < speed; ++i) ticks.push_back(LaterTick());
    return ticks;
  }

  Tick Snapshot() const {
    return {ch.periodDelta, ch.volume, ch.pan, static_cast<uint8_t>(ch.voiceAction)};
  }

  std::vector<int32_t> Deltas(const std::vector<Tick>& ticks) {
    std::vector<int32_t> d;
    for (const Tick& t : ticks) d.push_back(t.periodDelta);
    return d;
  }
  std::vector<uint16_t> Volumes(const std::vector<Tick>& ticks) {
    std::vector<uint16_t> v;
    for (const Tick& t : ticks) v.push_back(t.volume);
    return v;
  }

  test::PlayerHarness h;
  Player& player = h.player;
  core::ChannelState& ch = player.channels[0];
};

using V = std::vector<int32_t>;
using Vol = std::vector<uint16_t>;

TEST_F(Effects, PortamentosSlideByTheirStrength) {
  struct Case {
    EffectCode effect;
    uint8_t param;
    V deltas;  // speed 3
  };
  for (const Case& c : {Case{EffectCode::kPortaUp, 0x10, {0, -64, -64}},
                        {EffectCode::kPortaDown, 0x10, {0, 64, 64}},
                        {EffectCode::kFinePortaUp, 0x4, {-16, 0, 0}},
                        {EffectCode::kFinePortaDown, 0x4, {16, 0, 0}},
                        {EffectCode::kExtraFinePortaUp, 0x4, {-4, 0, 0}},
                        {EffectCode::kExtraFinePortaDown, 0x4, {4, 0, 0}}}) {
    EXPECT_EQ(Deltas(PlayRow(c.effect, c.param, 3)), c.deltas) << int{Code(c.effect)};
  }
}

TEST_F(Effects, OneMemoryServesEveryEffect) {
  PlayRow(EffectCode::kPortaUp, 0x12, 2);
  ch.volume = ch.baseVolume = 40;
  // A volume slide without parameter continues with the porta's 0x12: down by 2.
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kVolSlide, 0, 3)), (Vol{40, 38, 36}));
  EXPECT_EQ(ch.effectParam, 0x12);
  // And a fine porta after it takes the same byte.
  EXPECT_EQ(Deltas(PlayRow(EffectCode::kFinePortaDown, 0, 2)), (V{4 * 0x12, 0}));
  // No effect on a row leaves the memory alone.
  PlayRow(EffectCode::kNone, 0, 2);
  EXPECT_EQ(Deltas(PlayRow(EffectCode::kPortaDown, 0, 2)), (V{0, 4 * 0x12}));
}

TEST_F(Effects, RetriggerReadsTheMemoryWithoutKeepingIt) {
  PlayRow(EffectCode::kPortaUp, 0x02, 2);
  NewRow(EffectCode::kRetrigger, 0);
  RowTick();
  EXPECT_EQ(LaterTick().voiceAction, 0);
  EXPECT_EQ(LaterTick().voiceAction, 2);  // interval 2 from the remembered 0x02
  EXPECT_EQ(ch.effectParam, 0);
}

TEST_F(Effects, VolumeColumnRunsWithoutTheMemory) {
  PlayRow(EffectCode::kVolSlide, 0x03, 2);
  ch.volume = ch.baseVolume = 30;
  // A column slide of amount 0 changes nothing and leaves the effect's parameter alone.
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kNone, 0, 3, 0x50)), (Vol{30, 30, 30}));
  EXPECT_EQ(ch.lastParam, 0x03);
  EXPECT_EQ(ch.effectParam, 0);
}

TEST_F(Effects, VolumeColumnCommands) {
  struct Case {
    uint8_t column;
    Vol volumes;                // speed 3, from volume 30
    std::vector<uint8_t> pans;  // from pan 100
  };
  for (const Case& c : {Case{0x41, {30, 30, 30}, {100, 100, 100}},
                        {0x55, {30, 25, 20}, {100, 100, 100}},
                        {0x65, {30, 35, 40}, {100, 100, 100}},
                        {0x73, {27, 27, 27}, {100, 100, 100}},
                        {0x83, {33, 33, 33}, {100, 100, 100}},
                        {0xB8, {30, 30, 30}, {128, 128, 128}},
                        {0xC3, {30, 30, 30}, {100, 97, 94}},
                        {0xD3, {30, 30, 30}, {100, 103, 106}},
                        {0xF5, {30, 30, 30}, {100, 100, 100}}}) {
    ch.volume = ch.baseVolume = 30;
    ch.pan = 100;
    const std::vector<Tick> ticks = PlayRow(EffectCode::kNone, 0, 3, c.column);
    std::vector<uint8_t> pans;
    for (const Tick& t : ticks) pans.push_back(t.pan);
    EXPECT_EQ(Volumes(ticks), c.volumes) << std::hex << int{c.column};
    EXPECT_EQ(pans, c.pans) << std::hex << int{c.column};
  }
}

TEST_F(Effects, VolumeColumnPitchCommands) {
  ch.vibratoSpeed = 8;
  PlayRow(EffectCode::kNone, 0, 1, 0x94);  // set vibrato speed only
  EXPECT_EQ(ch.vibratoSpeed, 16);
  EXPECT_EQ(ch.vibratoDepth, 0);
  const std::vector<Tick> ticks = PlayRow(EffectCode::kNone, 0, 3, 0xA8);
  EXPECT_EQ(ch.vibratoDepth, 8);
  EXPECT_EQ(Deltas(ticks), (V{0, (kWaveforms.sine[16] * 8) >> 5, (kWaveforms.sine[32] * 8) >> 5}));

  // Tone portamento from the column: 64 times the nibble, target from the row's note.
  ch.periodScale = 0x1000;
  ch.period = 1712;
  Event().note = 0x42;  // D-4
  const uint32_t target = core::NotePeriod(0x1000, 2, 0, 4);
  ch.volume = 10;
  const std::vector<Tick> porta = PlayRow(EffectCode::kNone, 0, 2, 0xE1);
  EXPECT_EQ(ch.portaSpeed, 64);
  EXPECT_EQ(ch.portaTarget, target);
  EXPECT_EQ(porta[1].periodDelta, -64);
}

TEST_F(Effects, VolumeSlides) {
  struct Case {
    uint8_t param;
    uint8_t fast;
    uint16_t start;
    Vol volumes;  // speed 4
  };
  for (const Case& c : {Case{0x0F, 0, 64, {64, 49, 34, 19}},
                        {0xF0, 0, 0, {0, 15, 30, 45}},
                        {0x34, 0, 20, {20, 16, 12, 8}},
                        {0x0F, 0, 20, {20, 5, 0, 0}},
                        {0x02, 1, 20, {18, 16, 14, 12}}}) {
    player.song.fastVolumeSlides = c.fast;
    ch.volume = ch.baseVolume = c.start;
    EXPECT_EQ(Volumes(PlayRow(EffectCode::kVolSlide, c.param, 4)), c.volumes)
        << std::hex << int{c.param};
    EXPECT_EQ(ch.baseVolume, ch.volume);
  }
  // The fast rule is the plain slide's own, not the combined effects'.
  player.song.fastVolumeSlides = 1;
  ch.volume = ch.baseVolume = 20;
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kVibratoVolSlide, 0x02, 3)), (Vol{20, 18, 16}));
}

TEST_F(Effects, FineSlidesAndSetVolume) {
  struct Case {
    EffectCode effect;
    uint8_t param;
    uint8_t remembered;
    uint16_t start, end;
  };
  for (const Case& c : {Case{EffectCode::kFineVolUp, 5, 0, 62, 64},
                        {EffectCode::kFineVolDown, 5, 0, 3, 0},
                        {EffectCode::kFineVolUp, 0, 0x80, 10, 64},
                        {EffectCode::kFineVolDown, 0, 0xFF, 64, 0},
                        {EffectCode::kSetVolume, 0x50, 0, 10, 64},
                        {EffectCode::kSetVolume, 0x20, 0, 10, 32}}) {
    ch.volume = ch.baseVolume = c.start;
    ch.effectParam = 0;
    ch.lastParam = c.remembered;
    const std::vector<Tick> ticks = PlayRow(c.effect, c.param, 3);
    EXPECT_EQ(Volumes(ticks), (Vol{c.end, c.end, c.end})) << int{Code(c.effect)};
    EXPECT_EQ(ch.baseVolume, c.end);
  }
}

TEST_F(Effects, TremoloSwingsAroundTheBase) {
  ch.volume = ch.baseVolume = 32;
  const std::vector<Tick> ticks = PlayRow(EffectCode::kTremolo, 0x4F, 9);  // speed 16 per tick
  Vol expected{32};
  for (int i = 1; i < 9; ++i)
    expected.push_back(static_cast<uint16_t>(
        std::clamp(32 + ((kWaveforms.sine[(16 * i) & 255] * 15) >> 6), 0, 64)));
  EXPECT_EQ(Volumes(ticks), expected);
  EXPECT_EQ(ticks[4].volume, 64);  // 92 clamped
  EXPECT_EQ(ch.baseVolume, 32);
  // 0 keeps speed and depth: the swing carries on where it was; 0x40 sets depth 0.
  PlayRow(EffectCode::kTremolo, 0, 5);
  EXPECT_EQ(ch.tremoloPos, static_cast<uint8_t>(16 * 12));
  const uint16_t swung = ch.volume;
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kTremolo, 0x40, 3)), (Vol{swung, 32, 32}));
}

TEST_F(Effects, TremorPhasesRunAcrossRows) {
  ch.volume = ch.baseVolume = 40;
  // 0x23: two later ticks on, three off, counted on through the next row.
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kTremor, 0x23, 6)), (Vol{40, 40, 40, 0, 0, 0}));
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kTremor, 0, 6)), (Vol{0, 40, 40, 0, 0, 0}));
  // After the tremor the volume keeps the last phase's value.
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kNone, 0, 2)), (Vol{0, 0}));
}

TEST_F(Effects, NoteCut) {
  ch.volume = ch.baseVolume = 50;
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kNoteCut, 3, 6)), (Vol{50, 50, 50, 0, 0, 0}));
  EXPECT_EQ(ch.baseVolume, 50);
  ch.volume = 50;
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kNoteCut, 0, 3)), (Vol{50, 50, 50}));
}

TEST_F(Effects, PanEffects) {
  ch.pan = 10;
  PlayRow(EffectCode::kSetPan, 0x80, 1);
  EXPECT_EQ(ch.pan, 0x80);
  struct Case {
    uint8_t start, param, end;
  };
  for (const Case& c : {Case{254, 0x20, 255}, {2, 0x03, 0}, {100, 0x23, 102}, {100, 0x04, 96}}) {
    ch.pan = c.start;
    EXPECT_EQ(PlayRow(EffectCode::kPanSlide, c.param, 2)[1].pan, c.end) << int{c.param};
  }
  player.options.panEffectsEnabled = 0;
  ch.pan = 50;
  PlayRow(EffectCode::kSetPan, 0xFF, 1);
  PlayRow(EffectCode::kPanSlide, 0x40, 3);
  EXPECT_EQ(ch.pan, 50);
}

TEST_F(Effects, GlobalVolume) {
  PlayRow(EffectCode::kSetGlobalVolume, 0x50, 1);
  EXPECT_EQ(player.seq.globalVolume, 64);
  player.seq.globalVolume = 10;
  PlayRow(EffectCode::kGlobalVolSlide, 0x0F, 2);
  EXPECT_EQ(player.seq.globalVolume, 0);
  PlayRow(EffectCode::kGlobalVolSlide, 0x30, 3);
  EXPECT_EQ(player.seq.globalVolume, 6);
  player.seq.globalVolume = 62;
  PlayRow(EffectCode::kGlobalVolSlide, 0, 3);  // remembered 0x30
  EXPECT_EQ(player.seq.globalVolume, 64);
}

TEST_F(Effects, ArpeggioComputesThreeFrequencies) {
  ch.periodScale = 0x1000;
  ch.realSemitone = 0;
  ch.realOctave = 4;
  ch.frequencyControl = 332528 / 1712;
  PlayRow(EffectCode::kArpeggio, 0x37, 1);
  EXPECT_EQ(ch.arpeggioActive, 1);
  EXPECT_EQ(ch.arpeggioFrequencyControl[0], 332528 / 1712);
  EXPECT_EQ(ch.arpeggioFrequencyControl[1], 332528 / core::NotePeriod(0x1000, 3, 0, 4));
  EXPECT_EQ(ch.arpeggioFrequencyControl[2], 332528 / core::NotePeriod(0x1000, 7, 0, 4));
  EXPECT_EQ(ch.arpeggioNotes, (std::array<uint8_t, 6>{0, 4, 3, 4, 7, 4}));

  // Past B-9 a step plays B-9.
  ch.realSemitone = 10;
  ch.realOctave = 9;
  PlayRow(EffectCode::kArpeggio, 0x1F, 1);
  EXPECT_EQ(ch.arpeggioNotes, (std::array<uint8_t, 6>{10, 9, 11, 9, 11, 9}));
  EXPECT_EQ(ch.arpeggioFrequencyControl[2], 332528 / core::NotePeriod(0x1000, 11, 0, 9));

  // Parameter 0 plays the previous values again.
  const auto before = ch.arpeggioFrequencyControl;
  ch.arpeggioActive = 0;
  ch.realSemitone = 0;
  PlayRow(EffectCode::kArpeggio, 0, 1);
  EXPECT_EQ(ch.arpeggioActive, 1);
  EXPECT_EQ(ch.arpeggioFrequencyControl, before);
}

TEST_F(Effects, TonePortamentoTargetsAndSteps) {
  ch.periodScale = 0x1000;
  ch.relativeSemitone = 1;  // the sample sounds a semitone up
  Event().note = 0x4B;      // B-4 + 1 = C-5
  ch.period = 1712;
  PlayRow(EffectCode::kTonePorta, 0x10, 1);
  EXPECT_EQ(ch.portaSpeed, 64);
  EXPECT_EQ(ch.portaTarget, 856u);
  // Period mode: 64 per tick, landing exactly on the target.
  struct Case {
    uint32_t period;
    int32_t delta;
  };
  for (const Case& c : {Case{1712, -64}, {900, -44}, {856, 0}, {800, 56}, {700, 64}}) {
    ch.period = c.period;
    Event().note = 0xFF;  // no note: the target stays
    EXPECT_EQ(PlayRow(EffectCode::kTonePorta, 0, 2)[1].periodDelta, c.delta) << c.period;
  }
  // Linear mode: the target in 1/64 semitones.
  player.song.linearFrequencies = 1;
  Event().note = 0x4B;
  PlayRow(EffectCode::kTonePortaVolSlide, 0, 1);
  EXPECT_EQ(ch.portaTarget, (5u * 12 + 0) * 64);
  ch.realOctave = 4;
  ch.realSemitone = 11;
  ch.fineStep = 40;  // 24 short of the target
  Event().note = 0xFF;
  EXPECT_EQ(PlayRow(EffectCode::kTonePorta, 0, 2)[1].periodDelta, -24);
  ch.realOctave = 6;
  ch.realSemitone = 0;
  ch.fineStep = 0;
  EXPECT_EQ(PlayRow(EffectCode::kTonePorta, 0, 2)[1].periodDelta, 64);
}

TEST_F(Effects, VibratoKeepsItsSettingsAndPosition) {
  PlayRow(EffectCode::kVibrato, 0x48, 1);
  EXPECT_EQ(ch.vibratoSpeed, 16);
  EXPECT_EQ(ch.vibratoDepth, 8);
  PlayRow(EffectCode::kVibrato, 0x20, 1);  // speed only
  EXPECT_EQ(ch.vibratoSpeed, 8);
  EXPECT_EQ(ch.vibratoDepth, 8);
  ch.vibratoPos = 0;
  V expected{0};
  for (int i = 1; i < 4; ++i) expected.push_back((kWaveforms.sine[8 * i] * 8) >> 5);
  EXPECT_EQ(Deltas(PlayRow(EffectCode::kVibrato, 0, 4)), expected);
  // The next row goes on from position 24; the fine form is a quarter as deep.
  expected = {0};
  for (int i = 4; i < 7; ++i) expected.push_back((kWaveforms.sine[8 * i] * 8) >> 7);
  EXPECT_EQ(Deltas(PlayRow(EffectCode::kFineVibrato, 0, 4)), expected);
  // Negative offsets round toward minus infinity.
  ch.vibratoPos = 128;
  EXPECT_EQ(PlayRow(EffectCode::kVibrato, 0x11, 2)[1].periodDelta, (kWaveforms.sine[132] * 1) >> 5);
  EXPECT_LT((kWaveforms.sine[132] * 1) >> 5, 0);
}

TEST_F(Effects, WaveformChoiceIsSongWide) {
  PlayRow(EffectCode::kVibratoWaveform, 2, 1);
  EXPECT_EQ(player.seq.vibratoWaveform, kWaveforms.square.data());
  PlayRow(EffectCode::kVibratoWaveform, 5, 1);  // no table: ignored
  EXPECT_EQ(player.seq.vibratoWaveform, kWaveforms.square.data());
  PlayRow(EffectCode::kTremoloWaveform, 3, 1);
  EXPECT_EQ(player.seq.tremoloWaveform, kWaveforms.random.data());
  EXPECT_EQ(player.seq.vibratoWaveform, kWaveforms.square.data());
  ch.vibratoDepth = 4;
  ch.vibratoSpeed = 4;
  ch.vibratoPos = 200;  // square, second half
  EXPECT_EQ(PlayRow(EffectCode::kVibrato, 0, 2)[1].periodDelta, (-256 * 4) >> 5);
}

TEST_F(Effects, GlissandoAndFinetune) {
  PlayRow(EffectCode::kGlissando, 1, 1);
  EXPECT_EQ(ch.glissando, 1);
  PlayRow(EffectCode::kGlissando, 0, 1);
  EXPECT_EQ(ch.glissando, 0);
  for (auto [p, scale] : {std::pair{0, 4096u}, {7, 3893u}, {8, 4339u}}) {
    PlayRow(EffectCode::kSetFinetune, static_cast<uint8_t>(p), 1);
    EXPECT_EQ(ch.periodScale, scale) << p;
  }
}

TEST_F(Effects, SampleOffset) {
  struct Case {
    uint8_t param, is16Bit, stops, noteOn;
    uint32_t sampleEnd;
    uint16_t offset;
    uint8_t action;
  };
  for (const Case& c : {Case{0x10, 0, 1, 1, 0x1800, 0x1000, 2},
                        {0x20, 0, 1, 1, 0x1800, 0, 1},
                        {0x20, 0, 0, 1, 0x1800, 0, 2},
                        {0x10, 0, 1, 0, 0x1800, 0, 2},
                        // 16-bit: the offset counts frames, the end bytes
                        {0x08, 1, 1, 1, 0x1800, 0x0800, 2},
                        {0x10, 1, 1, 1, 0x1800, 0, 1}}) {
    player.song.offsetPastEndStops = c.stops;
    ch.is16Bit = c.is16Bit;
    ch.sampleEnd = c.sampleEnd;
    ch.sampleOffset = 0;
    NewRow(EffectCode::kSampleOffset, c.param);
    ch.noteOnIndicator = c.noteOn;
    ch.tickStartVolume = ch.volume;
    ch.voiceAction = core::VoiceAction::kRestart;  // the row's note start
    RowTickEffects[ch.effect](seq::EffectContextOf(player), ch, ch.effectParam);
    EXPECT_EQ(ch.sampleOffset, c.offset) << std::hex << int{c.param};
    EXPECT_EQ(static_cast<uint8_t>(ch.voiceAction), c.action) << std::hex << int{c.param};
  }
  // Without a note on the row not even the memory applies.
  ch.lastParam = 0x05;
  NewRow(EffectCode::kSampleOffset, 0);
  ch.lastParam = 0x05;
  ch.noteOnIndicator = 0;
  RowTick();
  EXPECT_EQ(ch.effectParam, 0);
  ch.noteOnIndicator = 1;
  ch.sampleEnd = 0x10000;
  ch.is16Bit = 0;
  RowTick();
  EXPECT_EQ(ch.effectParam, 0x05);
  EXPECT_EQ(ch.sampleOffset, 0x500);
}

TEST_F(Effects, RetriggerRestartsAndChangesTheVolume) {
  ch.volume = ch.baseVolume = 30;
  std::vector<Tick> ticks = PlayRow(EffectCode::kRetrigger, 0x83, 6);
  std::vector<uint8_t> actions;
  for (const Tick& t : ticks) actions.push_back(t.voiceAction);
  EXPECT_EQ(actions, (std::vector<uint8_t>{0, 0, 0, 2, 0, 0}));
  EXPECT_EQ(ch.volume, 30);
  // Continued on the next row, the row tick counts too.
  ticks = PlayRow(EffectCode::kRetrigger, 0x93, 6);
  actions.clear();
  for (const Tick& t : ticks) actions.push_back(t.voiceAction);
  EXPECT_EQ(actions, (std::vector<uint8_t>{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(Volumes(ticks), (Vol{31, 31, 31, 32, 32, 32}));

  ch.volume = ch.baseVolume = 5;
  EXPECT_EQ(Volumes(PlayRow(EffectCode::kRetrigger, 0xF1, 6)), (Vol{10, 20, 40, 64, 64, 64}));

  struct Case {
    uint8_t v;
    uint16_t from, to;
  };
  for (const Case& c : {Case{0, 40, 40}, {1, 40, 39},  {2, 40, 38},  {3, 40, 36},  {4, 40, 32},
                        {5, 40, 24},     {5, 10, 0},   {6, 60, 40},  {7, 41, 20},  {8, 40, 40},
                        {9, 40, 41},     {10, 40, 42}, {11, 40, 44}, {12, 40, 48}, {13, 40, 56},
                        {13, 60, 64},    {14, 40, 60}, {14, 50, 64}, {15, 20, 40}, {15, 40, 64}}) {
    ch.volume = ch.baseVolume = c.from;
    NewRow(EffectCode::kNone, 0);
    PlayRow(EffectCode::kRetrigger, static_cast<uint8_t>(c.v << 4 | 1), 2);
    EXPECT_EQ(ch.volume, c.to) << int{c.v};
    EXPECT_EQ(ch.baseVolume, c.to) << int{c.v};
  }
}

TEST_F(Effects, NoteDelayStartsTheNoteLater) {
  ch.periodScale = 0x1000;
  ch.defaultVolume = 50;
  // The row tick puts back the volume the old note had before the row.
  ch.volume = ch.baseVolume = 20;
  NewRow(EffectCode::kNoteDelay, 3, 0x30);
  ch.rowNote = 0x40;
  ch.rowInstrument = 1;
  ch.tickStartVolume = 20;
  ch.volume = ch.baseVolume = 50;  // the new instrument's default, taken at the row start
  RowTickEffects[ch.effect](seq::EffectContextOf(player), ch, ch.effectParam);
  EXPECT_EQ(ch.volume, 20);
  std::vector<uint8_t> actions;
  for (int i = 1; i < 6; ++i) actions.push_back(LaterTick().voiceAction);
  EXPECT_EQ(actions, (std::vector<uint8_t>{0, 0, 2, 0, 0}));
  EXPECT_EQ(ch.volume, 0x30);  // the column's volume, at the start
  EXPECT_EQ(ch.period, 1712u);
  EXPECT_EQ(ch.frequencyControl, 332528 / 1712);
  EXPECT_EQ(ch.vibratoPos, 128);
  EXPECT_EQ(ch.noteOnIndicator, 1);
  EXPECT_EQ(ch.rowNote, 0xFF);

  // Without a column volume the instrument's default; without either, the volume as it is.
  for (auto [instrument, expected] : {std::pair{uint8_t{1}, 50}, {uint8_t{0xFF}, 7}}) {
    ch.volume = ch.baseVolume = 7;
    NewRow(EffectCode::kNoteDelay, 1, 0xFF);
    ch.rowNote = 0x40;
    ch.rowInstrument = instrument;
    RowTick();
    LaterTick();
    EXPECT_EQ(ch.volume, expected);
  }

  // A delay as long as the row never starts it; a key-off is never delayed in.
  for (uint8_t note : {uint8_t{0x40}, uint8_t{0xFE}}) {
    NewRow(EffectCode::kNoteDelay, note == 0x40 ? 6 : 1);
    ch.rowNote = note;
    RowTick();
    for (int i = 1; i < 6; ++i) EXPECT_EQ(LaterTick().voiceAction, 0);
  }

  // The MOD form (bit 7) lets the row's volume through at the row tick.
  NewRow(EffectCode::kNoteDelay, 0x82);
  ch.tickStartVolume = 20;
  ch.volume = ch.baseVolume = 50;
  RowTickEffects[ch.effect](seq::EffectContextOf(player), ch, ch.effectParam);
  EXPECT_EQ(ch.volume, 50);
}

TEST_F(Effects, JumpAndBreakCombineInEitherOrder) {
  auto& s = player.seq;
  s.orderCounter = 6;  // playing order 5
  PlayRow(EffectCode::kPositionJump, 2, 1);
  EXPECT_EQ(s.orderCounter, 2);
  EXPECT_EQ(s.rowCounter, 255);
  EXPECT_EQ(s.songLoopCount, 1);
  s.orderCounter = 6;
  PlayRow(EffectCode::kPositionJump, 6, 1);
  EXPECT_EQ(s.orderCounter, 6);
  EXPECT_EQ(s.songLoopCount, 1);
  PlayRow(EffectCode::kPositionJump, 200, 1);  // beyond the list: the song's end
  EXPECT_EQ(s.orderCounter, 10);

  core::ChannelState& other = player.channels[1];
  // Jump first, then break: the break takes the jump's order.
  s.orderCounter = 6;
  RowTickEffects[Code(EffectCode::kPositionJump)](seq::EffectContextOf(player), ch, 2);
  RowTickEffects[Code(EffectCode::kPatternBreak)](seq::EffectContextOf(player), other, 16);
  EXPECT_EQ(s.jumpPending, 1);
  EXPECT_EQ(s.jumpOrder, 2);
  EXPECT_EQ(s.breakRow, 16);
  // Break first, then jump: the jump clears the break's order but keeps its row.
  s.orderCounter = 6;
  s.jumpPending = 0;
  RowTickEffects[Code(EffectCode::kPatternBreak)](seq::EffectContextOf(player), ch, 16);
  RowTickEffects[Code(EffectCode::kPositionJump)](seq::EffectContextOf(player), other, 2);
  EXPECT_EQ(s.jumpPending, 0);
  EXPECT_EQ(s.orderCounter, 2);
  EXPECT_EQ(s.breakRow, 16);

  s.songLoopCount = 0;
  s.orderCounter = 10;  // the last order breaks to the first, not the restart
  RowTickEffects[Code(EffectCode::kPatternBreak)](seq::EffectContextOf(player), ch, 0x50);
  EXPECT_EQ(s.jumpOrder, 0);
  EXPECT_EQ(s.songLoopCount, 1);
  EXPECT_EQ(s.breakRow, 63);
}

TEST_F(Effects, BreakUnderAPatternDelayHoldsItsRow) {
  auto& s = player.seq;
  s.previousBreakRow = 12;
  NewRow(EffectCode::kPatternBreak, 5);  // the row, taken before its delay began
  s.patternDelayActive = 1;              // its repeats take nothing new
  std::vector<Tick> ticks = PlayRow(EffectCode::kPatternBreak, 5, 3);
  EXPECT_EQ(s.breakRow, 5);
  EXPECT_EQ(s.breakHold, 2);
  s.breakHold = 1;  // the sequencer's lowering at the next row tick
  NewRow(EffectCode::kPatternBreak, 5);
  RowTick();
  EXPECT_EQ(s.breakRow, 12);
  EXPECT_EQ(s.breakHold, 0);
}

TEST_F(Effects, PatternLoopCountsItsRepetitions) {
  auto& s = player.seq;
  s.currentRow = 4;
  PlayRow(EffectCode::kPatternLoop, 0, 1);
  EXPECT_EQ(ch.patternLoopRow, 4);
  s.currentRow = 8;
  std::vector<uint8_t> pending;
  for (int i = 0; i < 3; ++i) {
    PlayRow(EffectCode::kPatternLoop, 2, 1);
    pending.push_back(ch.patternLoopPending);
    ch.patternLoopPending = 0;  // taken by the row advance
  }
  EXPECT_EQ(pending, (std::vector<uint8_t>{1, 1, 0}));
  EXPECT_EQ(ch.patternLoopCount, 0);
  // The song-wide form leaves the channel's loop alone.
  s.currentRow = 2;
  PlayRow(EffectCode::kPatternLoop, 0x80, 1);
  PlayRow(EffectCode::kPatternLoop, 0x81, 1);
  EXPECT_EQ(s.globalLoopRow, 2);
  EXPECT_EQ(s.globalLoopPending, 1);
  EXPECT_EQ(s.globalLoopCount, 1);
  EXPECT_EQ(ch.patternLoopRow, 4);
  EXPECT_EQ(ch.patternLoopPending, 0);
}

TEST_F(Effects, PatternDelayArmsOnALaterTick) {
  auto& s = player.seq;
  s.currentRow = 7;
  PlayRow(EffectCode::kPatternDelay, 2, 1);  // speed 1: no later tick, no delay
  EXPECT_EQ(s.patternDelayActive, 0);
  PlayRow(EffectCode::kPatternDelay, 2, 3);
  EXPECT_EQ(s.patternDelayActive, 1);
  EXPECT_EQ(s.patternDelayCount, 3);
  EXPECT_EQ(s.patternDelayRow, 7);
  s.currentRow = 9;
  PlayRow(EffectCode::kPatternDelay, 5, 3);  // ignored while one is active
  EXPECT_EQ(s.patternDelayCount, 3);
  EXPECT_EQ(s.patternDelayRow, 7);
}

TEST_F(Effects, SpeedAndTempo) {
  auto& s = player.seq;
  s.speed = s.songSpeed = s.tickCountdown = 6;
  PlayRow(EffectCode::kSetSpeed, 3, 1);
  EXPECT_EQ(s.speed, 3);
  EXPECT_EQ(s.songSpeed, 3);
  EXPECT_EQ(s.tickCountdown, 3);
  player.options.stopOnSpeedZero = 0;
  PlayRow(EffectCode::kSetSpeed, 0, 1);
  EXPECT_EQ(s.speed, 3);
  EXPECT_NE(s.songLoopCount, 0xFF);
  player.options.stopOnSpeedZero = 1;
  PlayRow(EffectCode::kSetSpeed, 0, 1);
  EXPECT_EQ(s.speed, 0);
  EXPECT_EQ(s.tickCountdown, 0);
  EXPECT_EQ(s.songLoopCount, 0xFF);

  s.tempo = s.songTempo = 125;
  player.tickClock.step = 1;
  PlayRow(EffectCode::kSetTempo, 0x20, 1);
  EXPECT_EQ(s.tempo, 125);
  EXPECT_EQ(player.tickClock.step, 1u);
  PlayRow(EffectCode::kSetTempo, 0x21, 1);
  EXPECT_EQ(s.tempo, 0x21);
  EXPECT_EQ(s.songTempo, 0x21);
  EXPECT_EQ(player.tickClock.step, static_cast<uint32_t>((uint64_t{13} << 32) / 1250));
}

TEST_F(Effects, EnvelopeSeek) {
  ch.volEnv.pointCount = 3;
  ch.volEnv.x = {0, 10, 20};
  ch.panEnv.pointCount = 4;
  ch.panEnv.x = {0, 4, 8, 30};
  PlayRow(EffectCode::kSetEnvelopePosition, 9, 1);
  EXPECT_EQ(ch.volEnv.tick, 9);
  EXPECT_EQ(ch.volEnv.point, 0);
  EXPECT_EQ(ch.panEnv.tick, 9);
  EXPECT_EQ(ch.panEnv.point, 2);
  PlayRow(EffectCode::kSetEnvelopePosition, 25, 1);  // beyond the volume envelope's end
  EXPECT_EQ(ch.volEnv.tick, 19);
  EXPECT_EQ(ch.volEnv.point, 1);
  EXPECT_EQ(ch.panEnv.tick, 25);
  EXPECT_EQ(ch.panEnv.point, 2);
  // The next envelope step lands on the last point.
  ch.volEnv.flags = 1;
  ch.volEnv.y = {0, 10, 20};
  seq::VolumeEnvelopeStep(ch);
  EXPECT_EQ(ch.volEnv.point, 2);
  EXPECT_EQ(ch.volEnv.value, 20);
  ch.volEnv.pointCount = 1;  // fewer than two points: left as it is
  PlayRow(EffectCode::kSetEnvelopePosition, 3, 1);
  EXPECT_EQ(ch.volEnv.tick, 19);
}

TEST_F(Effects, CodesWithoutOperationDoNothing) {
  ch.volume = ch.baseVolume = 33;
  ch.pan = 77;
  ch.lastParam = 0x11;
  player.seq.speed = 6;
  player.seq.globalVolume = 40;
  for (int code = 0x27; code < 0x80; ++code) {
    for (uint8_t param : {uint8_t{0}, uint8_t{0x5A}}) {
      ch.effectParam = param;
      ch.periodDelta = 0;
      RowTickEffects[code](seq::EffectContextOf(player), ch, param);
      TickEffects[code](seq::EffectContextOf(player), ch, param);
      EXPECT_EQ(Snapshot(), (Tick{0, 33, 77, 0})) << code;
      EXPECT_EQ(ch.effectParam, param) << code;
    }
  }
  for (EffectCode code : {EffectCode::kFilter, EffectCode::kInvertLoop})
    EXPECT_EQ(Volumes(PlayRow(code, 0, 3)), (Vol{33, 33, 33}));
  EXPECT_EQ(player.seq.speed, 6);
  EXPECT_EQ(player.seq.globalVolume, 40);
}

}  // namespace
}  // namespace player::fx
