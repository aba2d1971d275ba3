#include "player/seq/envelopes.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/core/channel_state.h"
#include "player/fx/waveforms.h"

namespace player::seq {
namespace {

struct Point {
  uint16_t x;
  uint8_t y;
};

// A channel that has just taken an instrument with this volume envelope.
core::ChannelState WithVolumeEnvelope(std::vector<Point> points, uint8_t flags, uint8_t sustain = 0,
                                      uint8_t loopStart = 0, uint8_t loopEnd = 0) {
  core::ChannelState c{};
  c.hasInstrumentData = 1;
  c.volEnv.flags = flags;
  c.volEnv.pointCount = static_cast<uint8_t>(points.size());
  for (size_t i = 0; i < points.size() && i < 12; ++i) {
    c.volEnv.x[i] = points[i].x;
    c.volEnv.y[i] = points[i].y;
  }
  c.volEnv.sustain = sustain;
  c.volEnv.loopStart = loopStart;
  c.volEnv.loopEnd = loopEnd;
  c.volEnv.value = c.volEnv.y[0];
  c.fadeoutVolume = 0x8000;
  return c;
}

std::vector<int> VolumeValues(core::ChannelState& c, int ticks) {
  std::vector<int> v;
  for (int i = 0; i < ticks; ++i) {
    VolumeEnvelopeStep(c);
    v.push_back(c.volEnv.value);
  }
  return v;
}

using Values = std::vector<int>;

TEST(Envelopes, InterpolateFromTheFirstTick) {
  core::ChannelState c = WithVolumeEnvelope({{0, 64}, {10, 0}}, 1);
  EXPECT_EQ(VolumeValues(c, 13), (Values{58, 52, 45, 39, 32, 26, 20, 13, 7, 0, 0, 0, 0}));
}

TEST(Envelopes, SustainHoldsUntilKeyOff) {
  core::ChannelState c = WithVolumeEnvelope({{0, 0}, {4, 64}, {8, 32}}, 1 | 2, 1);
  EXPECT_EQ(VolumeValues(c, 7), (Values{16, 32, 48, 64, 64, 64, 64}));
  c.keyReleased = 1;
  EXPECT_EQ(VolumeValues(c, 6), (Values{56, 48, 40, 32, 32, 32}));
}

TEST(Envelopes, LoopJumpsBackAfterReachingItsEnd) {
  core::ChannelState c = WithVolumeEnvelope({{0, 0}, {4, 64}, {8, 32}}, 1 | 4, 0, 1, 2);
  EXPECT_EQ(VolumeValues(c, 16),
            (Values{16, 32, 48, 64, 56, 48, 40, 32, 56, 48, 40, 32, 56, 48, 40, 32}));
}

TEST(Envelopes, SwitchedOffIsNotEvaluated) {
  core::ChannelState c = WithVolumeEnvelope({{0, 64}, {10, 0}}, 0);
  EXPECT_EQ(VolumeValues(c, 3), (Values{64, 64, 64}));
  EXPECT_EQ(c.volEnv.tick, 0);
}

TEST(Envelopes, MalformedPointsStayInsideTheirArrays) {
  // No points: the envelope holds full volume, the pan envelope the centre.
  core::ChannelState c = WithVolumeEnvelope({}, 1 | 2 | 4, 5, 7, 9);
  EXPECT_EQ(VolumeValues(c, 3), (Values{64, 64, 64}));
  c.panEnv.flags = 1;
  PanEnvelopeStep(c);
  EXPECT_EQ(c.panEnv.value, 32);

  // One point: its value for ever.
  c = WithVolumeEnvelope({{0, 40}}, 1);
  EXPECT_EQ(VolumeValues(c, 3), (Values{40, 40, 40}));

  // Positions that go back: the segment is passed over, values stay between its points.
  c = WithVolumeEnvelope({{0, 64}, {10, 0}, {5, 64}, {20, 32}}, 1);
  const Values v = VolumeValues(c, 30);
  for (int x : v) {
    EXPECT_GE(x, 0);
    EXPECT_LE(x, 64);
  }
  EXPECT_EQ(v.back(), 32);

  // Loop and sustain indices beyond the points, a point count above 12, a current point
  // beyond the last: nothing outside the arrays is read.
  c = WithVolumeEnvelope({{0, 10}, {2, 20}}, 1 | 2 | 4, 40, 30, 1);
  c.volEnv.pointCount = 200;
  c.volEnv.point = 100;
  VolumeValues(c, 5);
  EXPECT_LT(c.volEnv.point, 12);

  // A long segment does not overflow the interpolation.
  c = WithVolumeEnvelope({{0, 0}, {60000, 64}}, 1);
  c.volEnv.tick = 29999;
  EXPECT_EQ(VolumeValues(c, 1), (Values{32}));
}

TEST(FadeAndKeyOff, FadesOutOverSeventeenTicks) {
  core::ChannelState c = WithVolumeEnvelope({{0, 64}}, 1);
  c.fadeoutRate = 0x800;
  c.volume = c.baseVolume = 40;
  c.keyReleased = 1;
  FadeAndKeyOff(c);
  EXPECT_EQ(c.fadeoutVolume, 0x7800);
  for (int i = 2; i <= 16; ++i) FadeAndKeyOff(c);
  EXPECT_EQ(c.fadeoutVolume, 0);
  EXPECT_EQ(c.keyReleased, 1);
  EXPECT_EQ(c.volume, 40);
  FadeAndKeyOff(c);
  EXPECT_EQ(c.keyReleased, 0);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.baseVolume, 0);
}

TEST(FadeAndKeyOff, CutsAtOnceWithoutVolumeEnvelope) {
  core::ChannelState c = WithVolumeEnvelope({{0, 64}}, 0);
  c.volume = c.baseVolume = 40;
  FadeAndKeyOff(c);
  EXPECT_EQ(c.volume, 40);  // key held
  c.keyReleased = 1;
  FadeAndKeyOff(c);
  EXPECT_EQ(c.volume, 0);
  EXPECT_EQ(c.baseVolume, 0);

  c = WithVolumeEnvelope({{0, 64}}, 1);  // rate 0 never ends the note
  c.keyReleased = 1;
  c.volume = 40;
  for (int i = 0; i < 100; ++i) FadeAndKeyOff(c);
  EXPECT_EQ(c.fadeoutVolume, 0x8000);
  EXPECT_EQ(c.volume, 40);
}

TEST(AutoVibrato, SweepFadesIn) {
  core::ChannelState c{};
  c.autoVibratoTable = fx::AutoVibratoWaveform(0);
  c.autoVibratoDepth = 8;
  c.autoVibratoRate = 16;
  c.autoVibratoSweep = 4;
  std::vector<int32_t> got, expected;
  for (int i = 1; i <= 6; ++i) {
    AutoVibratoStep(c);
    got.push_back(c.autoVibratoDelta);
    const int a = fx::kWaveforms.sine[16 * i] * 8;
    expected.push_back((i < 4 ? a * i / 4 : a) >> 8);
  }
  EXPECT_EQ(got, expected);
  EXPECT_EQ(c.autoVibratoSweepPos, 0xFF);

  // A key-off in the fade-in (the row sets the position back to 0) silences it.
  c.autoVibratoSweepPos = 0;
  c.keyReleased = 1;
  for (int i = 0; i < 4; ++i) {
    AutoVibratoStep(c);
    EXPECT_EQ(c.autoVibratoDelta, 0);
  }

  // Negative values round toward minus infinity; depth 0 is no vibrato.
  c = core::ChannelState{};
  c.autoVibratoTable = fx::AutoVibratoWaveform(3);  // ramp down
  c.autoVibratoDepth = 1;
  c.autoVibratoRate = 129;
  AutoVibratoStep(c);
  EXPECT_EQ(c.autoVibratoDelta, -1);  // -2 / 256
  c.autoVibratoDepth = 0;
  AutoVibratoStep(c);
  EXPECT_EQ(c.autoVibratoDelta, 0);
}

TEST(AutoVibrato, LargeDepthsDoNotWrap) {
  core::ChannelState c{};
  c.autoVibratoTable = fx::AutoVibratoWaveform(1);  // square
  c.autoVibratoDepth = 200;
  c.autoVibratoRate = 1;
  AutoVibratoStep(c);
  EXPECT_EQ(c.autoVibratoDelta, 200);
}

TEST(PanEnvelope, ShiftsTowardsTheNearerRoom) {
  struct Case {
    uint8_t pan, value, out;
  };
  for (const Case& c : {Case{64, 0, 128},
                        {200, 64, 144},
                        {128, 16, 192},
                        {128, 0, 255},
                        {128, 64, 0},
                        {77, 32, 77},
                        {0, 0, 0},
                        {255, 64, 254}})
    EXPECT_EQ(ApplyPanEnvelope(c.pan, c.value), c.out) << int{c.pan} << " " << int{c.value};
}

TEST(PanEnvelope, StepsLikeTheVolumeEnvelope) {
  core::ChannelState c{};
  c.panEnv.flags = 1;
  c.panEnv.pointCount = 2;
  c.panEnv.x = {0, 4};
  c.panEnv.y = {32, 0};
  std::vector<int> v;
  for (int i = 0; i < 5; ++i) {
    PanEnvelopeStep(c);
    v.push_back(c.panEnv.value);
  }
  EXPECT_EQ(v, (std::vector<int>{24, 16, 8, 0, 0}));
}

}  // namespace
}  // namespace player::seq
