// The card heard: samples uploaded and voices programmed through the ports as the sequencer's
// start stage does it, the rendered audio measured in virtual time.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "player/gf1/registers.h"
#include "player/gf1/sample_memory.h"
#include "tests/support/audio_capture.h"
#include "tests/support/player_harness.h"

namespace player::gf1 {
namespace {

using load::kStagingBuffer;

pc::MachineConfig At(uint32_t rate) {
  pc::MachineConfig c;
  c.audioRate = rate;
  c.gusIrq = 7;
  return c;
}

struct Rig : test::PlayerHarness {
  explicit Rig(uint16_t channels = 14, uint32_t rate = 44100) : PlayerHarness(At(rate)) {
    player.song.channelsUsed = channels;
    player.gus.irq = 7;
    ResetCard(player);
    machine->SetAudioSink(&audio);
  }
  // Uploads bytes by programmed I/O.
  void Upload(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      machine->memory.Write8(kStagingBuffer + static_cast<uint32_t>(i), bytes[i]);
    UploadSample(player, address, static_cast<uint16_t>(bytes.size()), 0, 0);
  }
  struct Note {
    uint8_t voice = 0;
    uint32_t start = 0, loopStart = 0, end = 0;  // in the voice's address form
    uint16_t frequency = 1024;
    uint8_t control = kVoiceLoop;
    uint16_t volume = 0xF000;
    uint8_t pan = 7;
  };
  // As the start stage: stop, position, volume, frequency, then start.
  void Play(const Note& n) {
    SelectVoice(player, n.voice);
    WriteRegister8(player, kVoiceControl, kVoiceStop);
    Pause(player);
    WriteAddress(player, kCurrentAddressHigh, n.start);
    Pause(player);
    WriteAddress(player, kEndAddressHigh, n.end);
    WriteAddress(player, kStartAddressHigh, n.loopStart);
    WriteRegister8(player, kVoiceControl, kVoiceStop);
    WriteRegister8(player, kPanPosition, n.pan);
    WriteRegister8(player, kVolumeControl, kRampStop);
    WriteRegister16(player, kCurrentVolume, n.volume);
    WriteRegister16(player, kFrequencyControl, n.frequency);
    WriteRegister8(player, kVoiceControl, n.control);
    Pause(player);
  }
  void RunFor(pc::Time t) { machine->RunUntil(machine->timeline.now + t); }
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
    r.RunFor(pc::kNanosPerSecond);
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
  r.RunFor(pc::kNanosPerSecond / 2);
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
  r.RunFor(pc::Millis(100));
  const auto left = r.Left();
  // 320 samples at one sample per frame, then silence; the voice reads back as stopped.
  EXPECT_GT(test::Peak(std::vector<int32_t>(left.begin(), left.begin() + 300)), 1000);
  EXPECT_EQ(test::Peak(std::vector<int32_t>(left.begin() + 322, left.end())), 0);
  SelectVoice(r.player, 0);
  EXPECT_EQ(ReadRegister(r.player, kVoiceControl) & 0x01, 0x01);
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
  for (size_t i = 0; i < bytes.size(); ++i)
    r.machine->memory.Write8(kStagingBuffer + static_cast<uint32_t>(i), bytes[i]);
  UploadSample(r.player, 0x40100, static_cast<uint16_t>(bytes.size()), 1, 0);
  const uint32_t start = To16BitAddress(0x40100);
  EXPECT_EQ(start, 0x40080u);
  r.Play({.start = start,
          .loopStart = start,
          .end = start + 50,
          .frequency = 2048,
          .control = kVoiceLoop | kVoice16Bit});
  r.RunFor(pc::kNanosPerSecond / 2);
  const auto left = r.Left();
  EXPECT_NEAR(test::ZeroCrossingFrequency(left, 44100) / Expected(2048, 14, 50), 1.0, 0.002);
  EXPECT_GT(test::Peak(left), 2000);  // the full 16-bit sample, not its low bytes
}

TEST(Synthesis, VolumeIsLogarithmicAndRampsReachTheirTarget) {
  Rig r;
  r.Upload(0, Sine8(64, 120));
  r.Upload(64, {0});
  r.Play({.start = 0, .loopStart = 0, .end = 64, .frequency = 1024, .volume = 0xF000});
  r.RunFor(pc::Millis(50));
  const double loud = test::Rms(r.Left(100));
  // Current Volume written directly: one exponent step down is half the amplitude.
  SelectVoice(r.player, 0);
  WriteRegister16(r.player, kCurrentVolume, 0xE000);
  const size_t mark = r.audio.frames();
  r.RunFor(pc::Millis(50));
  EXPECT_NEAR(test::Rms(r.Left(mark)) / loud, 0.5, 0.01);

  // A ramp down from there to 0x40, then up to 0xF0, as the start stage programs them.
  WriteRegister16(r.player, kVolumeRampStart, 0x4000);
  WriteRegister16(r.player, kVolumeRampEnd, 0xE000);
  WriteRegister8(r.player, kVolumeControl, kRampDown);
  r.RunFor(pc::Millis(20));
  EXPECT_EQ(ReadRegister(r.player, kVolumeControl) & 0x01, 0x01) << "the ramp has ended";
  r.player.pc.ports.Out8(Port(r.player, kRegisterSelect), 0x89);
  EXPECT_EQ(r.player.pc.ports.In16(Port(r.player, kDataLow)), 0x4000);
  WriteRegister16(r.player, kVolumeRampStart, 0x4000);
  WriteRegister16(r.player, kVolumeRampEnd, 0xF000);
  WriteRegister8(r.player, kVolumeControl, kRampUp);
  const size_t rampStart = r.audio.frames();
  r.RunFor(pc::Millis(20));
  // 0x1F per frame over 0xB00 volume steps: about 91 frames at 14 voices.
  const auto ramp = r.Left(rampStart);
  EXPECT_LT(test::Rms(std::vector<int32_t>(ramp.begin(), ramp.begin() + 40)), loud / 4);
  EXPECT_NEAR(test::Rms(std::vector<int32_t>(ramp.begin() + 200, ramp.end())) / loud, 1.0, 0.01);
  r.player.pc.ports.Out8(Port(r.player, kRegisterSelect), 0x89);
  EXPECT_EQ(r.player.pc.ports.In16(Port(r.player, kDataLow)), 0xF000);
}

TEST(Synthesis, PanAndLineOut) {
  for (uint8_t pan : {0, 15}) {
    Rig r;
    r.Upload(0, Sine8(64));
    r.Upload(64, {0});
    r.Play({.start = 0, .loopStart = 0, .end = 64, .pan = pan});
    r.RunFor(pc::Millis(20));
    EXPECT_EQ(test::Peak(pan == 0 ? r.Right() : r.Left()), 0) << int(pan);
    EXPECT_GT(test::Peak(pan == 0 ? r.Left() : r.Right()), 5000) << int(pan);
    // Line out off (as a pause does): silence, the voice still running.
    r.player.pc.ports.Out8(Port(r.player, kMixControl), 0x0A);
    const size_t mark = r.audio.frames();
    r.RunFor(pc::Millis(20));
    EXPECT_EQ(test::Peak(r.Left(mark)), 0);
    EXPECT_EQ(test::Peak(r.Right(mark)), 0);
    SelectVoice(r.player, 0);
    EXPECT_EQ(ReadRegister(r.player, kVoiceControl) & 0x03, 0);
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
    r.RunFor(pc::Millis(10));
    peaks.push_back(test::Peak(r.Left()));
  }
  EXPECT_EQ(peaks[0], 0);
  EXPECT_GT(peaks[1], 1000);
}

class Counter : public pc::InterruptHandler {
 public:
  explicit Counter(Player& p) : p_(p) {}
  void Run() override {
    ++count;
    if (p_.pc.ports.In8(Port(p_, kIrqStatus)) & 0x04) {
      WriteRegister8(p_, kTimerControl, 0x00);
      WriteRegister8(p_, kTimerControl, 0x04);
    }
    p_.pc.ports.Out8(0x20, 0x20);
  }
  int count = 0;

 private:
  Player& p_;
};

TEST(Timer1, InterruptsTwelveHundredFiftyTimesASecond) {
  Rig r;
  Counter counter(r.player);
  r.machine->cpu.SetVector(7 + 8, &counter);
  auto& bus = r.machine->bus;
  bus.Out8(0x21, static_cast<uint8_t>(bus.In8(0x21) & ~0x80));
  r.player.pc.ports.Out8(Port(r.player, kMixControl), 0x48);
  WriteRegister8(r.player, kTimer1Count, 0xF6);
  WriteRegister8(r.player, kTimerControl, 0x04);
  bus.Out8(Port(r.player, kTimerCommand), 0x04);
  bus.Out8(Port(r.player, kTimerData), 0x01);
  r.RunFor(pc::kNanosPerSecond);
  EXPECT_EQ(counter.count, 1250);
  WriteRegister8(r.player, kTimerControl, 0x00);
  r.RunFor(pc::kNanosPerSecond);
  EXPECT_EQ(counter.count, 1250);
  // A request made while the latches are off arrives when they are turned on.
  r.player.pc.ports.Out8(Port(r.player, kMixControl), 0x00);
  WriteRegister8(r.player, kTimerControl, 0x04);
  r.RunFor(pc::Millis(1));
  EXPECT_EQ(counter.count, 1250);
  r.player.pc.ports.Out8(Port(r.player, kMixControl), 0x48);
  r.machine->DeliverInterrupts();
  EXPECT_EQ(counter.count, 1251);
}

}  // namespace
}  // namespace player::gf1
