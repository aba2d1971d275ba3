// The card heard: samples put into sound memory and voices programmed through the ports as
// the sequencer's start stage does it, the rendered audio measured in virtual time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "pc/gf1/card_rig_test.h"
#include "tests/support/audio_capture.h"

namespace pc::gf1 {
namespace {

MachineConfig At(uint32_t rate) {
  MachineConfig c;
  c.audioRate = rate;
  c.gusIrq = 7;
  return c;
}

// The card as a driver's reset leaves it: out of reset with output and IRQs on, `voices`
// active (at least 14), every voice stopped, ramps at rate 0x1F.
struct Rig : CardRig {
  explicit Rig(uint16_t channels = 14, uint32_t rate = 44100) : CardRig(At(rate)) {
    const int voices = std::max<int>(channels, 14);
    Reg8(kReset, 0x00);
    Reg8(kReset, kResetRun | kResetDacEnable | kResetIrqEnable);
    Reg8(kActiveVoices, static_cast<uint8_t>(kActiveVoicesOnes + voices - 1));
    for (int v = 0; v < voices; ++v) {
      Select(static_cast<uint8_t>(v));
      Reg8(kVoiceControl, kVoiceStop);
      Reg8(kVolumeControl, kRampStop);
      Reg8(kVolumeRampRate, 0x1F);
    }
    machine->SetAudioSink(&audio);
  }
  void Upload(uint32_t address, const std::vector<uint8_t>& bytes) { Poke(address, bytes); }
  struct Note {
    uint8_t voice = 0;
    uint32_t start = 0, loopStart = 0, end = 0;  // in the voice's address form
    uint16_t frequency = 1024;
    uint8_t control = kVoiceLoop;
    uint16_t volume = 0xF000;
    uint8_t pan = 7;
  };
  // The card needs time after a voice stop and after address writes: reads of Mix Control.
  void Pause() {
    for (int i = 0; i < 6; ++i) bus.In8(Port(kMixControl));
  }
  // As the start stage: stop, position, volume, frequency, then start.
  void Play(const Note& n) {
    Select(n.voice);
    Reg8(kVoiceControl, kVoiceStop);
    Pause();
    Address(kCurrentAddressHigh, n.start);
    Pause();
    Address(kEndAddressHigh, n.end);
    Address(kStartAddressHigh, n.loopStart);
    Reg8(kVoiceControl, kVoiceStop);
    Reg8(kPanPosition, n.pan);
    Reg8(kVolumeControl, kRampStop);
    Reg16(kCurrentVolume, n.volume);
    Reg16(kFrequencyControl, n.frequency);
    Reg8(kVoiceControl, n.control);
    Pause();
  }
  void RunFor(Time t) { machine->RunUntil(machine->timeline.now + t); }
  std::vector<int32_t> Left(size_t from = 0) const { return audio.Channel(0, from); }
  std::vector<int32_t> Right(size_t from = 0) const { return audio.Channel(1, from); }

  test::AudioCapture audio;
};

std::vector<uint8_t> Sine8(uint32_t length, double amplitude = 100) {
  std::vector<uint8_t> s(length);
  for (uint32_t i = 0; i < length; ++i)
    s[i] = static_cast<uint8_t>(
        static_cast<int8_t>(std::lround(amplitude * std::sin(2 * std::numbers::pi * i / length))));
  return s;
}

// The card's pitch: Frequency Control / 1024 samples per output frame at 617400 / voices.
double Expected(uint16_t fc, uint16_t voices, double samplesPerCycle) {
  return fc / 1024.0 * (617400.0 / std::max<uint16_t>(voices, 14)) / samplesPerCycle;
}

TEST(Synthesis, LoopedTonePlaysAtTheCardsPitch) {
  struct Case {
    uint16_t channels, fc;
    uint32_t rate;
  };
  for (const Case& k :
       {Case{14, 194, 44100}, Case{32, 443, 44100}, Case{20, 1500, 48000}, Case{8, 5000, 48000}}) {
    Rig r(k.channels, k.rate);
    const auto wave = Sine8(64);
    r.Upload(0x100, wave);
    r.Upload(0x100 + 64, {wave[0]});  // the guard
    r.Play({.start = 0x100, .loopStart = 0x100, .end = 0x100 + 64, .frequency = k.fc});
    r.RunFor(kNanosPerSecond);
    const double f = test::ZeroCrossingFrequency(r.Left(), k.rate);
    EXPECT_NEAR(f / Expected(k.fc, k.channels, 64), 1.0, 0.002) << k.channels << " " << k.fc;
  }
}

TEST(Synthesis, PingPongTurnsAtBothEnds) {
  Rig r;
  // A rising ramp, played up and down: a triangle of twice the loop length.
  std::vector<uint8_t> ramp(100);
  for (int i = 0; i < 100; ++i) ramp[i] = static_cast<uint8_t>(static_cast<int8_t>(2 * i - 99));
  r.Upload(0x1000, ramp);
  r.Upload(0x1000 + 100, {ramp[99]});
  r.Play({.start = 0x1000,
          .loopStart = 0x1000,
          .end = 0x1000 + 99,
          .frequency = 3000,
          .control = kVoiceLoop | kVoiceBidirectional});
  r.RunFor(kNanosPerSecond / 2);
  const double f = test::ZeroCrossingFrequency(r.Left(), 44100);
  EXPECT_NEAR(f / Expected(3000, 14, 2 * 99), 1.0, 0.002);
}

TEST(Synthesis, OneShotStopsAtItsEnd) {
  Rig r;
  r.Upload(0, Sine8(64));
  r.Upload(64, std::vector<uint8_t>(64, 0));  // nothing after the end: heard only as the guard
  const auto wave = Sine8(32);
  r.Upload(0x200, std::vector<uint8_t>(wave.begin(), wave.end()));
  r.Upload(0x200 + 32, {0});
  for (int rep = 1; rep < 20; ++rep) r.Upload(0x200 + 32 * rep, wave);  // would sound on
  r.Play({.start = 0x200, .end = 0x200 + 32 * 10, .frequency = 1024, .control = 0});
  r.RunFor(Millis(100));
  const auto left = r.Left();
  // 320 samples at one sample per frame, then silence; the voice reads back as stopped.
  EXPECT_GT(test::Peak(std::vector<int32_t>(left.begin(), left.begin() + 300)), 1000);
  EXPECT_EQ(test::Peak(std::vector<int32_t>(left.begin() + 322, left.end())), 0);
  r.Select(0);
  EXPECT_EQ(r.Read8(kVoiceControl) & 0x01, 0x01);
}

TEST(Synthesis, SixteenBitVoicesUseTheCardsWordAddresses) {
  Rig r;
  // A 16-bit sine of 50 frames at byte address 0x40100 (bank 1).
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 52; ++i) {
    const auto v =
        static_cast<int16_t>(std::lround(20000 * std::sin(2 * std::numbers::pi * (i % 50) / 50)));
    bytes.push_back(static_cast<uint8_t>(v & 0xFF));
    bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
  }
  r.Upload(0x40100, bytes);
  const uint32_t start = To16BitAddress(0x40100);
  EXPECT_EQ(start, 0x40080u);
  r.Play({.start = start,
          .loopStart = start,
          .end = start + 50,
          .frequency = 2048,
          .control = kVoiceLoop | kVoice16Bit});
  r.RunFor(kNanosPerSecond / 2);
  const auto left = r.Left();
  EXPECT_NEAR(test::ZeroCrossingFrequency(left, 44100) / Expected(2048, 14, 50), 1.0, 0.002);
  EXPECT_GT(test::Peak(left), 2000);  // the full 16-bit sample, not its low bytes
}

TEST(Synthesis, VolumeIsLogarithmicAndRampsReachTheirTarget) {
  Rig r;
  r.Upload(0, Sine8(64, 120));
  r.Upload(64, {0});
  r.Play({.start = 0, .loopStart = 0, .end = 64, .frequency = 1024, .volume = 0xF000});
  r.RunFor(Millis(50));
  const double loud = test::Rms(r.Left(100));
  // Current Volume written directly: one exponent step down is half the amplitude.
  r.Select(0);
  r.Reg16(kCurrentVolume, 0xE000);
  const size_t mark = r.audio.frames();
  r.RunFor(Millis(50));
  EXPECT_NEAR(test::Rms(r.Left(mark)) / loud, 0.5, 0.01);

  // A ramp down from there to 0x40, then up to 0xF0, as the start stage programs them.
  r.Reg16(kVolumeRampStart, 0x4000);
  r.Reg16(kVolumeRampEnd, 0xE000);
  r.Reg8(kVolumeControl, kRampDown);
  r.RunFor(Millis(20));
  EXPECT_EQ(r.Read8(kVolumeControl) & 0x01, 0x01) << "the ramp has ended";
  r.bus.Out8(r.Port(kRegisterSelect), 0x89);
  EXPECT_EQ(r.bus.In16(r.Port(kDataLow)), 0x4000);
  r.Reg16(kVolumeRampStart, 0x4000);
  r.Reg16(kVolumeRampEnd, 0xF000);
  r.Reg8(kVolumeControl, kRampUp);
  const size_t rampStart = r.audio.frames();
  r.RunFor(Millis(20));
  // 0x1F per frame over 0xB00 volume steps: about 91 frames at 14 voices.
  const auto ramp = r.Left(rampStart);
  EXPECT_LT(test::Rms(std::vector<int32_t>(ramp.begin(), ramp.begin() + 40)), loud / 4);
  EXPECT_NEAR(test::Rms(std::vector<int32_t>(ramp.begin() + 200, ramp.end())) / loud, 1.0, 0.01);
  r.bus.Out8(r.Port(kRegisterSelect), 0x89);
  EXPECT_EQ(r.bus.In16(r.Port(kDataLow)), 0xF000);
}

TEST(Synthesis, PanAndLineOut) {
  for (uint8_t pan : {0, 15}) {
    Rig r;
    r.Upload(0, Sine8(64));
    r.Upload(64, {0});
    r.Play({.start = 0, .loopStart = 0, .end = 64, .pan = pan});
    r.RunFor(Millis(20));
    EXPECT_EQ(test::Peak(pan == 0 ? r.Right() : r.Left()), 0) << int(pan);
    EXPECT_GT(test::Peak(pan == 0 ? r.Left() : r.Right()), 5000) << int(pan);
    // Line out off (as a pause does): silence, the voice still running.
    r.bus.Out8(r.Port(kMixControl), 0x0A);
    const size_t mark = r.audio.frames();
    r.RunFor(Millis(20));
    EXPECT_EQ(test::Peak(r.Left(mark)), 0);
    EXPECT_EQ(test::Peak(r.Right(mark)), 0);
    r.Select(0);
    EXPECT_EQ(r.Read8(kVoiceControl) & 0x03, 0);
  }
}

// Each voice heard alone while all run: the recordings add up to the card's whole output, at
// the card's rate (14 voices at 44100 Hz) exactly, resampled within the roundings of the
// recordings and of the whole (half a step each).
TEST(Synthesis, VoicesHeardAloneAddUpToTheOutput) {
  for (const uint16_t channels : {14, 20}) {
    std::vector<std::vector<int32_t>> takes;  // the whole output, then each voice alone
    for (const uint32_t heard : {~0u, 1u << 0, 1u << 3, 1u << 5}) {
      Rig r(channels);
      r.machine->gf1.SetHeardVoices(heard);
      r.Upload(0, Sine8(64));
      r.Upload(64, {0});
      r.Upload(100, Sine8(37, 60));
      r.Upload(137, {0});
      r.Play({.voice = 0, .start = 0, .loopStart = 0, .end = 64, .frequency = 700, .pan = 3});
      r.Play({.voice = 3,
              .start = 100,
              .loopStart = 100,
              .end = 137,
              .frequency = 1500,
              .volume = 0xE800,
              .pan = 12});
      r.RunFor(Millis(7));
      r.Play({.voice = 5,
              .start = 100,
              .loopStart = 110,
              .end = 137,
              .frequency = 900,
              .control = kVoiceLoop | kVoiceBidirectional,
              .pan = 7});
      r.RunFor(Millis(13));
      takes.push_back(r.Left());
    }
    const std::vector<int32_t>& all = takes[0];
    int worst = 0;
    for (size_t i = 0; i < all.size(); ++i)
      worst = std::max(worst, std::abs(takes[1][i] + takes[2][i] + takes[3][i] - all[i]));
    EXPECT_LE(worst, channels == 14 ? 0 : (3 + 1) / 2) << channels;
    EXPECT_GT(test::Peak(takes[3]), 1000);
  }
}

// Frames nobody hears are skipped, not mixed (the voices move on, loop, turn and ramp as
// mixing moves them), or run unheard up to the stretch's last moments: what is heard after is
// what a card mixing all along plays then, at the card's rate and resampled, however the
// silent stretch is cut up.
TEST(Synthesis, SkippedFramesLeaveTheCardAsMixingThem) {
  enum Way { kMixed, kSkipped, kUnheard };
  for (const uint16_t channels : {14, 20}) {
    for (const Time silent : {Millis(13), Time{15337000}}) {
      std::vector<std::vector<int32_t>> takes;
      for (const Way way : {kMixed, kSkipped, kUnheard}) {
        const bool skip = way != kMixed;
        Rig r(channels);
        r.Upload(0, Sine8(64));
        r.Upload(64, {0});
        r.Upload(100, Sine8(37, 60));
        r.Upload(137, {0});
        r.Play({.voice = 0, .start = 0, .loopStart = 0, .end = 64, .frequency = 700});
        r.Play({.voice = 5,
                .start = 100,
                .loopStart = 110,
                .end = 137,
                .frequency = 900,
                .control = kVoiceLoop | kVoiceBidirectional,
                .volume = 0xE000});
        // A ramp that runs through the silent stretch.
        r.Select(5);
        r.Reg8(kVolumeRampStart, 0x40);
        r.Reg8(kVolumeRampEnd, 0xF0);
        r.Reg8(kVolumeRampRate, 0x3F);
        r.Reg8(kVolumeControl, kRampLoop | kRampBidirectional);
        if (skip) r.machine->SetAudioSink(nullptr);
        for (Time t = 0; t < silent; t += Time{700000})
          r.RunFor(std::min(Time{700000}, silent - t));
        r.machine->SetAudioSink(&r.audio);
        const size_t mark = skip ? 0 : r.audio.frames();
        r.RunFor(Millis(20));
        takes.push_back(r.Left(mark));
      }
      EXPECT_EQ(takes[0], takes[1]) << channels << " voices";
      EXPECT_EQ(takes[0], takes[2]) << channels << " voices";
      EXPECT_GT(test::Peak(takes[1]), 1000);
    }
  }
}

TEST(Synthesis, TheGuardIsHeardThroughInterpolation) {
  // At half a sample per frame every other frame lies between the last sample and the guard.
  std::vector<int32_t> peaks;
  for (uint8_t guard : {0x00, 0x7F}) {
    Rig r;
    r.Upload(0, std::vector<uint8_t>(16, 0));
    r.Upload(16, {guard});
    r.Play({.start = 0, .loopStart = 0, .end = 16, .frequency = 512});
    r.RunFor(Millis(10));
    peaks.push_back(test::Peak(r.Left()));
  }
  EXPECT_EQ(peaks[0], 0);
  EXPECT_GT(peaks[1], 1000);
}

// Register writes land in the card frame they happen in: a note started anywhere inside one
// card frame sounds the same, one started in the next frame does not.
TEST(Synthesis, WritesLandInTheCardFrameTheyHappenIn) {
  struct Case {
    uint16_t channels;
    uint32_t rate;
  };
  for (const Case& k : {Case{32, 44100}, Case{20, 48000}, Case{14, 22050}, Case{14, 44100}}) {
    const uint64_t voices = std::max<uint16_t>(k.channels, 14);
    // Card frame n begins at n * voices / 617400 s.
    auto begins = [&](uint64_t n) -> Time {
      return (n * voices * kNanosPerSecond + kGf1VoiceClock - 1) / kGf1VoiceClock;
    };
    constexpr uint64_t kFrame = 2000;
    const Time end = begins(kFrame) + Millis(5);
    auto render = [&](Time at) {
      Rig r(k.channels, k.rate);
      r.Upload(0, std::vector<uint8_t>(65, 0x40));
      r.machine->RunUntil(at);
      r.Play({.start = 0, .loopStart = 0, .end = 64});
      r.machine->RunUntil(end);
      return r.Left();
    };
    const auto early = render(begins(kFrame) + 2), late = render(begins(kFrame + 1) - 2);
    const auto next = render(begins(kFrame + 1) + 2);
    EXPECT_EQ(early, late) << k.channels << " " << k.rate;
    EXPECT_NE(late, next) << k.channels << " " << k.rate;
    EXPECT_GT(test::Peak(early), 1000);
  }
}

// A new voice count while a voice sounds changes the card's rate with no gap: a level sample
// stays level across a change to 32 voices and back.
TEST(Synthesis, TheVoiceCountChangesWithoutAGap) {
  Rig r;
  r.Upload(0, std::vector<uint8_t>(65, 0x40));
  r.Play({.start = 0, .loopStart = 0, .end = 64});
  r.RunFor(Millis(10));
  for (int voices : {32, 14}) {
    r.Reg8(kActiveVoices, static_cast<uint8_t>(kActiveVoicesOnes + voices - 1));
    r.RunFor(Millis(10));
  }
  const auto left = r.Left(10);
  ASSERT_GT(left.size(), 1000u);
  EXPECT_GT(left[0], 1000);
  EXPECT_EQ(std::count(left.begin(), left.end(), left[0]), static_cast<ptrdiff_t>(left.size()));
}

class Counter : public InterruptHandler {
 public:
  explicit Counter(CardRig& r) : r_(r) {}
  void Run() override {
    ++count;
    if (r_.bus.In8(r_.Port(kIrqStatus)) & 0x04) {
      r_.Reg8(kTimerControl, 0x00);
      r_.Reg8(kTimerControl, 0x04);
    }
    r_.bus.Out8(0x20, 0x20);
  }
  int count = 0;

 private:
  CardRig& r_;
};

TEST(Timer1, InterruptsTwelveHundredFiftyTimesASecond) {
  Rig r;
  Counter counter(r);
  r.machine->cpu.SetVector(7 + 8, &counter);
  auto& bus = r.bus;
  bus.Out8(0x21, static_cast<uint8_t>(bus.In8(0x21) & ~0x80));
  bus.Out8(r.Port(kMixControl), 0x48);
  r.Reg8(kTimer1Count, 0xF6);
  r.Reg8(kTimerControl, 0x04);
  bus.Out8(r.Port(kTimerCommand), 0x04);
  bus.Out8(r.Port(kTimerData), 0x01);
  r.RunFor(kNanosPerSecond);
  EXPECT_EQ(counter.count, 1250);
  r.Reg8(kTimerControl, 0x00);
  r.RunFor(kNanosPerSecond);
  EXPECT_EQ(counter.count, 1250);
  // A request made while the latches are off arrives when they are turned on.
  bus.Out8(r.Port(kMixControl), 0x00);
  r.Reg8(kTimerControl, 0x04);
  r.RunFor(Millis(1));
  EXPECT_EQ(counter.count, 1250);
  bus.Out8(r.Port(kMixControl), 0x48);
  r.machine->DeliverInterrupts();
  EXPECT_EQ(counter.count, 1251);
}

}  // namespace
}  // namespace pc::gf1
