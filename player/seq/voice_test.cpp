#include "player/seq/voice.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/card/registers.h"
#include "player/control/playback.h"
#include "player/core/pitch.h"
#include "player/load/records.h"
#include "player/player.h"
#include "tests/support/player_harness.h"

namespace player::seq {

namespace gf1 = pc::gf1;
namespace {

using K = pc::PortAccess::Kind;
using pc::PortAccess;

constexpr uint32_t kFactor14 = 332528, kFactor32 = 759819;

struct Voices {
  explicit Voices(uint16_t channels = 1, uint32_t factor = kFactor14) {
    Player& p = h.player;
    p.song.channelsUsed = channels;
    p.seq.frequencyFactor = factor;
    p.seq.masterVolume = 64;
    p.seq.globalVolume = 64;
    control::BuildVolumeCurve(p, 255);
    // Instrument 0: one sample, no instrument data, at 0x10000 in the instrument block.
    p.song.instrumentCount = 1;
    p.song.instrumentTable[0] = pc::FarPtr{0x1000, 0};
    load::InstrumentRecord rec(&h.machine->memory, 0x10000);
    rec.SetU8(load::InstrumentRecord::kSampleCount, 1);
    for (auto& ch : p.channels) {
      ch.periodScale = 0x1000;
      ch.period = 1712;
    }
  }
  Player& p() { return h.player; }
  core::ChannelState& ch(int n = 0) { return h.player.channels[n]; }
  std::vector<PortAccess> Writes(auto&& f) {
    h.machine->bus.StartTrace(false);
    f();
    return h.machine->bus.StopTrace();
  }
  test::PlayerHarness h;
};

// Expected port writes, as the card sees them at base 0x220.
struct Expect {
  std::vector<PortAccess> w;
  Expect& Select(uint8_t v) { return Out(0x322, v); }
  Expect& Reg8(uint8_t r, uint8_t v) { return Out(0x323, r).Out(0x325, v); }
  Expect& Reg16(uint8_t r, uint16_t v) {
    Out(0x323, r);
    w.push_back({K::kOut16, 0x324, v});
    return *this;
  }
  Expect& Address(uint8_t r, uint32_t a) {
    return Reg16(r, static_cast<uint16_t>((a >> 7) & 0x1FFF))
        .Reg16(static_cast<uint8_t>(r + 1), static_cast<uint16_t>((a & 0x7F) << 9));
  }
  Expect& Out(uint16_t port, uint8_t v) {
    w.push_back({K::kOut8, port, v});
    return *this;
  }
};

TEST(FrequencyControl, CFourByVoiceCount) {
  Voices v14(14, kFactor14);
  EXPECT_EQ(core::FrequencyControlFor(v14.p().seq.frequencyFactor, 1712), 194);
  Voices v32(32, kFactor32);
  EXPECT_EQ(core::FrequencyControlFor(v32.p().seq.frequencyFactor, 1712), 443);
  // The smallest periods would need more than 16 bits: the highest pitch the card has.
  EXPECT_EQ(core::FrequencyControlFor(v32.p().seq.frequencyFactor, 4), 0xFFFF);
  EXPECT_EQ(core::FrequencyControlFor(v32.p().seq.frequencyFactor, 11),
            759819 / 11 > 0xFFFF ? 0xFFFF : 759819 / 11);
  EXPECT_EQ(core::FrequencyControlFor(v32.p().seq.frequencyFactor, 12), 759819 / 12);
}

TEST(UpdateVoice, OutputVolumeIsTheProductOfTheFactors) {
  struct Case {
    uint16_t volume, master, global;
    uint8_t envFlags, envValue, released;
    uint16_t fadeout;
    uint16_t expected;
  };
  for (const Case& c : {Case{64, 64, 64, 0, 0, 0, 0, 256},
                        {64, 64, 32, 0, 0, 0, 0, 128},
                        {64, 64, 64, 1, 32, 1, 0x4000, 64},
                        {64, 64, 64, 1, 64, 1, 0x8000, 256},
                        {64, 64, 64, 1, 32, 0, 0x0000, 128},
                        {32, 32, 64, 0, 0, 0, 0, 64},
                        {0, 64, 64, 0, 0, 0, 0, 0},
                        {1, 1, 1, 0, 0, 0, 0, 0}}) {
    Voices v;
    v.p().seq.masterVolume = c.master;
    v.p().seq.globalVolume = c.global;
    v.ch().volume = c.volume;
    v.ch().volEnv.flags = c.envFlags;
    v.ch().volEnv.value = c.envValue;
    v.ch().keyReleased = c.released;
    v.ch().fadeoutVolume = c.fadeout;
    v.ch().outputVolume = 77;
    UpdateVoice(v.p(), 0);
    EXPECT_EQ(v.ch().outputVolume, c.expected) << c.volume << " " << c.global;
    EXPECT_EQ(v.ch().previousOutputVolume, 77);
  }
}

TEST(UpdateVoice, PanIsWrittenOnlyWhenItChanges) {
  Voices v(3);
  v.ch(2).pan = 0x80;
  v.ch(2).outputPan = 0x80;
  EXPECT_TRUE(v.Writes([&] { UpdateVoice(v.p(), 2); }).empty());
  v.ch(2).pan = 0xF0;
  EXPECT_EQ(v.Writes([&] { UpdateVoice(v.p(), 2); }), Expect{}.Select(2).Reg8(0x0C, 0x0F).w);
  EXPECT_TRUE(v.Writes([&] { UpdateVoice(v.p(), 2); }).empty());
  v.p().song.panningEnabled = 0;  // a mono song never moves the pan
  v.ch(2).pan = 0x10;
  EXPECT_TRUE(v.Writes([&] { UpdateVoice(v.p(), 2); }).empty());
}

TEST(UpdateVoice, PeriodModePitchMovesOnlyWithADelta) {
  Voices v;
  v.ch().frequencyControl = 5;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().frequencyControl, 5);  // nothing asked the pitch to move
  v.ch().period = 1700;
  v.ch().periodDelta = 12;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 1712u);
  EXPECT_EQ(v.ch().frequencyControl, 194);
  EXPECT_EQ(v.ch().realOctave, 4);
  EXPECT_EQ(v.ch().realSemitone, 0);
  // Vibrato: the offset goes to the vibrato's value and not into the period.
  v.ch().vibratoActive = core::VibratoSource::kEffect;
  v.ch().periodDelta = -100;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 1712u);
  EXPECT_EQ(v.ch().vibratoFrequencyControl, kFactor14 / 1612);
  EXPECT_EQ(v.ch().frequencyControl, 194);
}

TEST(UpdateVoice, PeriodSlideStopsAtTheLimits) {
  Voices v;
  v.p().seq.periodMin = 453;
  v.p().seq.periodMax = 3424;
  v.ch().period = 460;
  v.ch().periodDelta = -5000;  // larger than the period itself
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 453u);
  EXPECT_EQ(v.ch().frequencyControl, kFactor14 / 453);
  v.ch().periodDelta = 100000;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 3424u);
}

TEST(UpdateVoice, GlissandoRoundsThePitchSentToTheSemitone) {
  Voices v;
  v.ch().glissando = 1;
  v.ch().tonePortaActive = 1;
  v.ch().period = 1712;
  v.ch().periodDelta = -40;  // 1672: between C and C#, which the note table calls C#
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 1672u);
  EXPECT_EQ(v.ch().frequencyControl, core::FrequencyControlFor(v.p().seq.frequencyFactor, 1616));
  v.ch().periodDelta = -2;  // on to 1670: the same semitone is sent again
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 1670u);
  EXPECT_EQ(v.ch().frequencyControl, core::FrequencyControlFor(v.p().seq.frequencyFactor, 1616));
  v.ch().tonePortaActive = 0;  // a plain portamento slides smoothly
  v.ch().periodDelta = -1;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().frequencyControl, core::FrequencyControlFor(v.p().seq.frequencyFactor, 1669));
}

TEST(UpdateVoice, LinearPitchStaysBetweenCZeroAndTheTopOfOctaveNine) {
  Voices v;
  v.p().song.linearFrequencies = 1;
  v.ch().realOctave = 0;
  v.ch().realSemitone = 1;
  v.ch().fineStep = 3;
  v.ch().periodDelta = 1000;  // far below C-0
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().realOctave, 0);
  EXPECT_EQ(v.ch().realSemitone, 0);
  EXPECT_EQ(v.ch().fineStep, 0);
  EXPECT_EQ(v.ch().period, core::NotePeriod(0x1000, 0, 0, 0));

  v.ch().realOctave = 9;
  v.ch().realSemitone = 11;
  v.ch().periodDelta = -5000;  // far above B-9
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().realOctave, 9);
  EXPECT_EQ(v.ch().realSemitone, 11);
  EXPECT_EQ(v.ch().fineStep, 63);
  EXPECT_EQ(v.ch().period, core::NotePeriod(0x1000, 11, 63, 9));
  EXPECT_GT(v.ch().period, 0u);

  // C-4 exactly, reached by a slide: period 1712 and Frequency Control 194.
  v.ch().realOctave = 4;
  v.ch().realSemitone = 0;
  v.ch().fineStep = 10;
  v.ch().periodDelta = 10;
  UpdateVoice(v.p(), 0);
  EXPECT_EQ(v.ch().period, 1712u);
  EXPECT_EQ(v.ch().frequencyControl, 194);
}

TEST(StartStage, OneRestartStopsPositionsRampsTunesThenStartsInTheSecondPass) {
  Voices v;
  core::ChannelState& ch = v.ch();
  ch.instrument = 0;
  ch.voiceAction = core::VoiceAction::kRestart;
  ch.startAddress = 0x100;
  ch.sampleOffset = 0x20;
  ch.endAddress = 0x1100;
  ch.loopStartAddress = 0x200;
  ch.loopMode = 1;
  ch.outputVolume = 200;
  ch.previousOutputVolume = 0;
  ch.frequencyControl = 194;
  const auto& curve = v.p().volumeCurve;
  const auto expected = Expect{}
                            .Select(0)
                            .Reg8(0x00, 0x03)
                            .Address(0x0A, 0x120)
                            .Address(0x04, 0x1100)
                            .Address(0x02, 0x200)
                            .Reg8(0x00, 0x03)
                            .Reg8(0x0D, 0x03)
                            .Reg16(0x07, curve[0])
                            .Reg16(0x08, curve[200])
                            .Reg8(0x0D, 0x00)
                            .Reg16(0x01, 194)
                            .Select(0)
                            .Reg8(0x00, 0x08)
                            .w;
  EXPECT_EQ(v.Writes([&] { StartStage(v.p()); }), expected);
  EXPECT_EQ(ch.voiceAction, core::VoiceAction::kNone);
  EXPECT_EQ(ch.sampleOffset, 0);
  EXPECT_EQ(ch.writtenFrequencyControl, 194);
  EXPECT_EQ(ch.lastFrequencyControl, 194);
}

TEST(StartStage, RampDirectionAndTheDirectWriteForTheSameHighByte) {
  Voices v;
  core::ChannelState& ch = v.ch();
  ch.instrument = 0;
  const auto& curve = v.p().volumeCurve;
  ch.outputVolume = ch.previousOutputVolume = 100;
  ASSERT_EQ(curve[100] >> 8, curve[100] >> 8);
  EXPECT_EQ(v.Writes([&] { StartStage(v.p()); }),
            Expect{}.Select(0).Reg8(0x0D, 0x03).Reg16(0x09, curve[100]).w);
  ch.outputVolume = 10;
  ch.previousOutputVolume = 100;
  EXPECT_EQ(v.Writes([&] { StartStage(v.p()); }), Expect{}
                                                      .Select(0)
                                                      .Reg8(0x0D, 0x03)
                                                      .Reg16(0x07, curve[10])
                                                      .Reg16(0x08, curve[100])
                                                      .Reg8(0x0D, 0x40)
                                                      .w);
  // A disabled channel ramps to silence and its meter drops.
  ch.levelMeter = 40;
  ch.outputVolume = ch.previousOutputVolume = 100;
  v.p().seq.channelEnableMask = ~1u;
  v.Writes([&] { StartStage(v.p()); });
  EXPECT_EQ(ch.levelMeter, 0);
}

// A sample that placement found no room for stays silent whatever the host's mute switch says:
// its address lies beyond sound memory and would read other samples' bytes.
TEST(StartStage, ASampleWithoutAPlaceIsSilentWhateverItsMuteSwitch) {
  struct Case {
    uint8_t noPlace, sampleMuted;
    bool audible;
  };
  for (Case c : {Case{0, 0, true}, {0, 1, false}, {1, 0, false}, {1, 1, false}}) {
    Voices v;
    const load::SampleRecord sample(&v.h.machine->memory, 0x10000 + load::kInstrumentRecordSize);
    sample.setNoPlace(c.noPlace);
    sample.setSampleMuted(c.sampleMuted);
    core::ChannelState& ch = v.ch();
    ch.instrument = 0;
    ch.outputVolume = ch.previousOutputVolume = 100;
    ch.volume = 40;
    const uint16_t expected = c.audible ? v.p().volumeCurve[100] : v.p().volumeCurve[0];
    const auto w = v.Writes([&] { StartStage(v.p()); });
    EXPECT_NE(std::find(w.begin(), w.end(), PortAccess{K::kOut16, 0x324, expected}), w.end())
        << "no place " << int(c.noPlace) << ", muted " << int(c.sampleMuted);
    EXPECT_EQ(ch.levelMeter, c.audible ? 40 : 0);
  }
}

TEST(StartStage, PlainPitchIsRewrittenAfterAVibratoRow) {
  Voices v;
  core::ChannelState& ch = v.ch();
  ch.instrument = 0;
  ch.frequencyControl = ch.lastFrequencyControl = 194;
  const auto freqWrites = [&] {
    const auto w = v.Writes([&] { StartStage(v.p()); });
    return std::count(w.begin(), w.end(), PortAccess{K::kOut8, 0x323, 0x01});
  };
  EXPECT_EQ(freqWrites(), 0);
  ch.vibratoWasActive = 1;
  EXPECT_EQ(freqWrites(), 1);
  ch.vibratoWasActive = 0;
  ch.arpeggioActive = 1;
  ch.arpeggioStep = 1;
  ch.arpeggioFrequencyControl = {194, 205, 217};
  EXPECT_EQ(freqWrites(), 1);
  EXPECT_EQ(ch.writtenFrequencyControl, 205);
}

TEST(StartStage, LoopBitsOfTheRestart) {
  struct Case {
    uint8_t loopMode, is16Bit, control;
  };
  for (Case c : {Case{0, 0, 0x00},
                 {1, 0, 0x08},
                 {2, 0, 0x18},
                 {3, 0, 0x18},
                 {2, 1, 0x1C},
                 {0, 1, 0x04},
                 {1, 1, 0x0C}}) {
    Voices v;
    v.ch().voiceAction = core::VoiceAction::kRestart;
    v.ch().loopMode = c.loopMode;
    v.ch().is16Bit = c.is16Bit;
    const auto w = v.Writes([&] { StartStage(v.p()); });
    ASSERT_GE(w.size(), 3u);
    EXPECT_EQ(w[w.size() - 1], (PortAccess{K::kOut8, 0x325, c.control})) << int(c.loopMode);
  }
}

TEST(RampDownStage, RestartingVoicesRampToSilence) {
  Voices v(2);
  v.ch(1).voiceAction = core::VoiceAction::kRestart;
  v.ch(1).previousOutputVolume = 180;
  v.ch(1).tickStartVolume = 50;
  const auto& curve = v.p().volumeCurve;
  EXPECT_EQ(v.Writes([&] { RampDownStage(v.p()); }), Expect{}
                                                         .Select(1)
                                                         .Reg8(0x0D, 0x03)
                                                         .Reg16(0x07, curve[0])
                                                         .Reg16(0x08, curve[180])
                                                         .Reg8(0x0D, 0x40)
                                                         .w);
  EXPECT_EQ(v.ch(1).previousOutputVolume, 0);
  EXPECT_EQ(v.ch(1).tickStartVolume, 0);
}

TEST(VoiceAddress, SixteenBitFormKeepsTheBankAndHalvesTheOffset) {
  EXPECT_EQ(gf1::To16BitAddress(0x40000 + 0x100), 0x40000u + 0x80);
  EXPECT_EQ(gf1::To16BitAddress(0xFFFFF), 0xC0000u + 0x1FFFF);
  EXPECT_EQ(gf1::To16BitAddress(0x200), 0x100u);
}

}  // namespace
}  // namespace player::seq
