#include "player/card/sample_memory.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "player/card/registers.h"
#include "player/load/sample_data.h"
#include "player/player.h"
#include "tests/support/player_harness.h"

namespace player::card {

using namespace pc::gf1;  // the card's register names
namespace {

using K = pc::PortAccess::Kind;
using load::kStagingBuffer;
using load::SampleRecord;

constexpr uint16_t kBase = 0x240;

pc::MachineConfig CardAt(uint8_t dma, uint8_t irq) {
  pc::MachineConfig config;
  config.gusBasePort = kBase;
  config.gusIrq = irq;
  config.gusDma = dma;
  return config;
}

struct Card : test::PlayerHarness {
  explicit Card(uint8_t dma = 0, uint8_t irq = 11) : PlayerHarness(CardAt(dma, irq)) {
    player.gus.basePort = kBase;
    player.gus.irq = irq;
    player.gus.dmaChannel = dma;
    player.gus.useDma = dma != 0;
    player.song.channelsUsed = 8;
  }
  pc::Memory& memory() { return machine->memory; }
  void Reset() {
    player.seq.frequencyFactor =
        ResetCard(player.soundMemory(), player.song.channelsUsed, player.volumeCurve[0]);
  }
  const pc::ZeroedVector<uint8_t>& dram() { return machine->gf1.memory(); }
  void Stage(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i)
      memory().Write8(kStagingBuffer + static_cast<uint32_t>(i), bytes[i]);
  }
  SampleRecord Sample(uint32_t index, uint32_t playEnd, uint8_t width = 0) {
    SampleRecord s(&memory(), 0x30000 + index * load::kSampleRecordSize);
    s.setPlayEnd(playEnd);
    s.setSampleLength(playEnd);
    s.setSampleWidth(width);
    return s;
  }
};

// The accesses of a register write as the player makes them.
struct Expect {
  std::vector<pc::PortAccess> list;
  void Out8(uint16_t off, uint8_t v) {
    list.push_back({K::kOut8, static_cast<uint16_t>(kBase + off), v});
  }
  void In8(uint16_t off, uint8_t v) {
    list.push_back({K::kIn8, static_cast<uint16_t>(kBase + off), v});
  }
  void Reg8(uint8_t r, uint8_t v) {
    Out8(kRegisterSelect, r);
    Out8(kDataHigh, v);
  }
  void Reg16(uint8_t r, uint16_t v) {
    Out8(kRegisterSelect, r);
    list.push_back({K::kOut16, kBase + kDataLow, v});
  }
  void Pc(uint16_t port, uint8_t v) { list.push_back({K::kOut8, port, v}); }
};

std::vector<pc::PortAccess> WritesOnly(const std::vector<pc::PortAccess>& t) {
  std::vector<pc::PortAccess> out;
  for (const auto& a : t)
    if (a.kind == K::kOut8 || a.kind == K::kOut16) out.push_back(a);
  return out;
}

TEST(ResetCard, WritesTheCardInItsOrder) {
  Card c(5, 11);
  c.player.volumeCurve[0] = 0x4000;
  c.machine->bus.StartTrace(false);
  c.Reset();
  const auto trace = c.machine->bus.StopTrace();

  Expect e;
  e.Reg8(kReset, 0x00);
  e.Reg8(kReset, 0x01);
  e.Reg8(kDmaControl, 0);
  e.Reg8(kTimerControl, 0);
  e.Reg8(kSamplingControl, 0);
  e.Reg8(kActiveVoices, 0xC0 + 14 - 1);
  for (uint8_t r : {0xC1, 0xC9, 0x8F}) e.Out8(kRegisterSelect, r);
  for (int v = 31; v >= 0; --v) {
    e.Out8(kVoiceSelect, static_cast<uint8_t>(v));
    e.Reg8(kVoiceControl, 0x03);
    e.Reg8(kVolumeControl, 0x03);
  }
  e.Out8(0x0F, 0x05);
  e.Out8(0x00, 0x03);
  e.Out8(0x0B, 0);
  e.Out8(0x0F, 0);
  e.Out8(0x00, 0x03);
  e.Out8(0x0B, 3);  // DMA 5
  e.Out8(0x00, 0x43);
  e.Out8(0x0B, 5);  // IRQ 11
  e.Out8(kVoiceSelect, 0);
  e.Out8(0x00, 0x09);
  e.Out8(kVoiceSelect, 0);
  for (uint8_t r : {0xC1, 0xC9, 0x8F}) e.Out8(kRegisterSelect, r);
  e.Reg8(kReset, 0x07);
  for (uint8_t v = 0; v < 14; ++v) {
    e.Out8(kVoiceSelect, v);
    e.Reg8(kVolumeRampRate, 0x1F);
    e.Reg16(kCurrentVolume, 0x8E20);
  }
  EXPECT_EQ(trace, e.list);
  EXPECT_EQ(c.player.seq.frequencyFactor, 332528u);
  EXPECT_EQ(c.machine->gf1.irqLine(), 11);
  EXPECT_EQ(c.machine->gf1.dmaChannel(), 5);
}

TEST(ResetCard, ReadsAndPausesAndTheVoiceCount) {
  Card c;
  c.player.song.channelsUsed = 32;
  c.player.dmaPrimed = 1;
  c.machine->bus.StartTrace(true);
  c.Reset();
  const auto trace = c.machine->bus.StopTrace();
  int mixReads = 0, statusReads = 0;
  for (const auto& a : trace) {
    if (a.kind == K::kIn8 && a.port == kBase) ++mixReads;
    if (a.kind == K::kIn8 && a.port == kBase + kIrqStatus) ++statusReads;
  }
  EXPECT_EQ(mixReads, 120);
  EXPECT_EQ(statusReads, 1);
  EXPECT_EQ(c.machine->gf1.activeVoices(), 32);
  EXPECT_EQ(c.player.seq.frequencyFactor, 759819u);
  EXPECT_EQ(c.player.dmaPrimed, 0);
}

TEST(FrequencyFactors, AreTheClockOverTheOutputRate) {
  // 14317456 * 1024 / rate, the rate 617400 / voices: within a third of a percent.
  for (uint32_t n = 0; n <= 32; ++n) {
    const double voices = n < 14 ? 14 : n;
    const double ideal = 14317456.0 * 1024 / (617400.0 / voices);
    EXPECT_NEAR(kFrequencyFactors[n] / ideal, 1.0, 0.003) << n;
  }
}

TEST(UploadSample, ProgrammedIoWritesAddressThenByte) {
  Card c;
  c.Stage({0x00, 0x80});
  c.machine->bus.StartTrace(true);
  UploadSample(c.player.soundMemory(), 0x12345, 2, 0, 1);
  const auto trace = c.machine->bus.StopTrace();
  Expect e;
  for (uint32_t i = 0; i < 2; ++i) {
    e.Reg16(kDramAddressLow, static_cast<uint16_t>(0x2345 + i));
    e.Reg8(kDramAddressHigh, 0x01);
    e.Out8(kDramData, i == 0 ? 0x80 : 0x00);
  }
  EXPECT_EQ(trace, e.list);
  EXPECT_EQ(c.dram()[0x12345], 0x80);
  EXPECT_EQ(c.dram()[0x12346], 0x00);
}

// The 8237 writes of one transfer on channel ch.
void Program(Expect& e, uint8_t ch, uint32_t physical, uint16_t units) {
  const DmaPorts& d = kDmaPorts[ch];
  const uint32_t address = ch >= 4 ? (physical >> 1) & 0xFFFF : physical & 0xFFFF;
  e.Pc(d.singleMask, static_cast<uint8_t>((ch & 3) + 4));
  e.Pc(d.clearFlipFlop, 0);
  e.Pc(d.mode, static_cast<uint8_t>((ch & 3) + 0x48));
  e.Pc(d.address, static_cast<uint8_t>(address));
  e.Pc(d.address, static_cast<uint8_t>(address >> 8));
  e.Pc(d.count, static_cast<uint8_t>(units));
  e.Pc(d.count, static_cast<uint8_t>(units >> 8));
  e.Pc(d.page, static_cast<uint8_t>(physical >> 16));
  e.Pc(d.singleMask, static_cast<uint8_t>(ch & 3));
}

TEST(UploadSample, DmaWarmsUpOnceThenSendsTheTransfer) {
  for (uint8_t ch : {1, 5}) {
    Card c(ch);
    c.Reset();
    std::vector<uint8_t> data(1001);
    std::iota(data.begin(), data.end(), uint8_t{3});
    c.Stage(data);
    c.machine->bus.StartTrace(false);
    EXPECT_TRUE(UploadSample(c.player.soundMemory(), 0x40, 1001, 0, 0));
    const auto trace = WritesOnly(c.machine->bus.StopTrace());
    Expect e;
    for (int i = 0; i < 4; ++i) {
      e.Out8(kRegisterSelect, 0xC1);
      Program(e, ch, 0, 1);
      e.Reg16(kDmaStartAddress, 0);
      e.Reg8(kDmaControl, static_cast<uint8_t>(0x21 + (ch & 4)));
      e.Out8(kRegisterSelect, 0xC1);
    }
    e.Out8(kRegisterSelect, 0xC1);
    Program(e, ch, kStagingBuffer, ch >= 4 ? 501 : 1002);  // the count rounded up to even
    e.Reg16(kDmaStartAddress, ch >= 4 ? 0x40 / 2 / 16 : 0x40 / 16);
    e.Reg8(kDmaControl, static_cast<uint8_t>(0x21 + (ch & 4)));
    e.Out8(kRegisterSelect, 0xC1);
    EXPECT_EQ(trace, e.list) << "channel " << int(ch);
    EXPECT_EQ(c.player.dmaPrimed, 1);
    for (uint32_t i = 0; i < 1001; ++i) ASSERT_EQ(c.dram()[0x40 + i], data[i]) << i;
    // A second upload sends no warm-up.
    c.machine->bus.StartTrace(false);
    UploadSample(c.player.soundMemory(), 0x800, 2, 0, 0);
    EXPECT_EQ(WritesOnly(c.machine->bus.StopTrace()).size(), 1 + 9 + 2 + 2 + 1u);
  }
}

// The same bytes reach sound memory by programmed I/O and by DMA on an 8-bit and a 16-bit
// channel, with the sign converted where asked.
TEST(UploadSample, EveryPathGivesTheSameSoundMemory) {
  struct Case {
    uint32_t address;
    uint16_t count;
    uint8_t is16Bit, convertSign;
  };
  const Case cases[] = {
      {0x100, 6, 0, 1},        // sign conversion of 0x00, 0x80, 0xFF
      {0x200, 6, 1, 1},        // 16-bit: the high bytes only
      {0x1000, 0, 0, 0},       // 65536 bytes, every byte at its own address
      {0x3FF00, 0x400, 0, 0},  // across the boundary of banks 0 and 1
      {0x7FFE0, 0x100, 1, 1},  // 16-bit across banks 1 and 2
  };
  for (const Case& k : cases) {
    const uint32_t n = k.count == 0 ? 0x10000 : k.count;
    std::vector<uint8_t> data(n);
    for (uint32_t i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    if (k.count == 6) data = {0x00, 0x80, 0xFF, 0x01, 0x7F, 0xFE};
    std::vector<uint8_t> expected = data;
    if (k.convertSign)
      for (uint32_t i = k.is16Bit; i < n; i += k.is16Bit ? 2 : 1) expected[i] ^= 0x80;
    for (uint8_t ch : {0, 3, 7}) {
      Card c(ch);
      c.Reset();
      c.Stage(data);
      EXPECT_TRUE(
          UploadSample(c.player.soundMemory(), k.address, k.count, k.is16Bit, k.convertSign));
      for (uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(c.dram()[k.address + i], expected[i])
            << "channel " << int(ch) << " at 0x" << std::hex << k.address + i;
      EXPECT_EQ(c.dram()[k.address - 1], 0) << "channel " << int(ch);
    }
  }
}

TEST(UploadSample, AChannelThatNeverCompletesEndsTheWait) {
  Card c(1);
  c.Reset();
  c.player.gus.dmaChannel = 3;  // the card's latch says 1: nothing answers on 3
  c.Stage({1, 2, 3, 4});
  const pc::Time before = c.machine->Now();
  EXPECT_FALSE(UploadSample(c.player.soundMemory(), 0x20, 4, 0, 0));
  EXPECT_EQ(c.player.dmaFailed, 1);
  EXPECT_EQ(c.player.gus.useDma, 0);
  EXPECT_LT(c.machine->Now() - before, 5 * pc::kNanosPerSecond);
  EXPECT_TRUE(c.machine->cpu.InterruptsEnabled());
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(c.dram()[0x20 + i], i + 1);  // sent by PIO
}

// Answers the DMA controller's status port for a number of completed transfers, then never
// again: a channel that stops in the middle of an upload.
class StatusCutOff {
 public:
  StatusCutOff(pc::Bus& bus, uint16_t port, uint8_t bit, int completions)
      : bus_(bus), port_(port), bit_(bit), left_(completions), controller_(bus.HandlerAt(port)) {
    bus.Attach(port, port, this);
  }
  ~StatusCutOff() { bus_.Attach(port_, port_, controller_); }
  uint8_t In8(uint16_t port, pc::Time& wait) {
    uint8_t v = controller_.in8(controller_.device, port, wait);
    if (v & bit_) {
      if (left_ == 0)
        v = static_cast<uint8_t>(v & ~bit_);
      else
        --left_;
    }
    return v;
  }
  void Out8(uint16_t port, uint8_t value) { controller_.out8(controller_.device, port, value); }

 private:
  pc::Bus& bus_;
  uint16_t port_;
  uint8_t bit_;
  int left_;
  pc::PortHandler controller_;
};

// A channel that stops answering part way through a 64 KB upload: the bytes not yet sent go by
// programmed I/O from wherever they lie in the staging buffer, also when a half was split at a
// bank boundary and its rest moved to the buffer's start.
TEST(UploadSample, ProgrammedIoAfterADmaTimeoutSendsTheBytesStillToGo) {
  struct Case {
    const char* what;
    uint32_t address;
    int completions;  // after the 4 warm-up transfers
  };
  const Case cases[] = {
      {"first half split, its second part times out", 0x3C000, 1},
      {"first half split, its first part times out", 0x3C000, 0},
      {"second half split, its second part times out", 0x34000, 2},
      {"second half whole, times out", 0x20000, 1},
  };
  for (const Case& k : cases) {
    for (uint8_t ch : {1, 5}) {
      for (uint8_t convertSign : {0, 1}) {
        Card c(ch);
        c.Reset();
        std::vector<uint8_t> data(0x10000);
        for (uint32_t i = 0; i < data.size(); ++i)
          data[i] = static_cast<uint8_t>(i * 13 + (i >> 8) * 5 + (i >> 15));
        c.Stage(data);
        const DmaPorts& d = kDmaPorts[ch];
        StatusCutOff cut(c.machine->bus, d.status, d.terminalCountBit, 4 + k.completions);
        EXPECT_FALSE(UploadSample(c.player.soundMemory(), k.address, 0, 0, convertSign));
        EXPECT_EQ(c.player.dmaFailed, 1);
        for (uint32_t i = 0; i < data.size(); ++i) {
          const uint8_t expected = convertSign ? static_cast<uint8_t>(data[i] ^ 0x80) : data[i];
          ASSERT_EQ(c.dram()[k.address + i], expected)
              << k.what << ", channel " << int(ch) << ", sign " << int(convertSign) << " at +0x"
              << std::hex << i;
        }
      }
    }
  }
}

TEST(UploadSample, NothingIsSentBeyondSoundMemory) {
  for (uint8_t ch : {0, 1}) {
    Card c(ch);
    c.Reset();
    c.Stage(std::vector<uint8_t>(64, 0x55));
    UploadSample(c.player.soundMemory(), kNoPlace, 64, 0, 0);
    UploadSample(c.player.soundMemory(), 0xFFFE0, 64, 0, 0);
    EXPECT_EQ(c.dram()[0xFFFFF], 0x55);
    EXPECT_EQ(c.dram()[0], 0) << "wrapped round to address 0";
  }
}

TEST(AllocateLinear, PacksSamplesOrAlignsThemForDma) {
  for (uint8_t dma : {0, 1}) {
    Card c(dma);
    const uint32_t ends[] = {1000, 2001, 500};
    const uint32_t expected[2][3] = {{0, 1001, 3003}, {0, 1024, 3040}};
    for (uint32_t i = 0; i < 3; ++i) {
      SampleRecord s = c.Sample(i, ends[i]);
      load::PlaceSampleLinear(c.player, s);
      EXPECT_EQ(s.sampleAddress(), expected[dma][i]) << int(dma) << " " << i;
    }
  }
  Card c;
  c.player.song.bankUsed = {0x3FF00, 0, 0, 0};
  SampleRecord s = c.Sample(0, 0x1FF);
  load::PlaceSampleLinear(c.player, s);
  EXPECT_EQ(s.sampleAddress(), 0x3FF00u);
  EXPECT_EQ(c.player.song.bankUsed, (std::array<uint32_t, 4>{0x40000, 0x100, 0, 0}));
  SampleRecord next = c.Sample(1, 10);
  load::PlaceSampleLinear(c.player, next);
  EXPECT_EQ(next.sampleAddress(), 0x40100u);
  EXPECT_EQ(next.sampleMuted(), 0);
  EXPECT_EQ(next.noPlace(), 0);
  // One that does not fit in what is left of 1 MB has no place; the host's mute switch is
  // left alone.
  c.player.song.bankUsed = {0x40000, 0x40000, 0x40000, 0x3FF00};
  SampleRecord last = c.Sample(2, 0x100);
  load::PlaceSampleLinear(c.player, last);
  EXPECT_EQ(last.sampleAddress(), 0xFFF00u);
  EXPECT_EQ(last.noPlace(), 1);
  EXPECT_EQ(last.sampleMuted(), 0);
}

TEST(AllocateBanked, PlacesByBankAndWidth) {
  {  // A 16-bit sample too big for any bank is stored as 8-bit.
    Card c;
    SampleRecord s = c.Sample(0, 300000, 1);
    s.setLoopStart(1000);
    const Placement p = load::PlaceSampleBanked(c.player, s);
    EXPECT_TRUE(p.placed);
    EXPECT_EQ(s.sampleWidth(), 2);
    EXPECT_EQ(s.playEnd(), 150000u);
    EXPECT_EQ(s.sampleLength(), 150000u);
    EXPECT_EQ(s.loopStart(), 500u);
    EXPECT_EQ(c.player.song.bankUsed[0], 150002u);  // 150001 rounded to even
  }
  for (uint8_t width : {0, 1}) {  // bank 0 nearly full
    Card c;
    c.player.song.bankUsed = {0x3F000, 0, 0, 0};
    SampleRecord s = c.Sample(0, 0x2000, width);
    const Placement p = load::PlaceSampleBanked(c.player, s);
    EXPECT_EQ(p.writeAddress, width ? 0x40000u : 0x3F000u);
    EXPECT_EQ(s.sampleAddress(), p.writeAddress);
    if (width == 0) {
      EXPECT_EQ(c.player.song.bankUsed, (std::array<uint32_t, 4>{0x40000, 0x1002, 0, 0}));
    }
  }
  {  // Without DMA every sample starts on an even address; with DMA on a multiple of 32.
    for (uint8_t dma : {0, 1}) {
      Card c(dma);
      for (uint32_t i = 0; i < 5; ++i) {
        const Placement p = load::PlaceSampleBanked(c.player, c.Sample(i, 101 + i, i % 2));
        EXPECT_EQ(p.writeAddress % (dma ? 32 : 2), 0u) << i;
      }
    }
  }
  {  // No room anywhere: no place, and uploads to it leave memory alone.
    Card c;
    c.player.song.bankUsed = {0x40000, 0x40000, 0x3FFF0, 0x40000};
    SampleRecord s = c.Sample(0, 0x100);
    const Placement p = load::PlaceSampleBanked(c.player, s);
    EXPECT_FALSE(p.placed);
    EXPECT_EQ(p.writeAddress, kNoPlace);
    EXPECT_EQ(s.sampleAddress(), kNoPlace);
    EXPECT_EQ(s.noPlace(), 1);
    EXPECT_EQ(s.sampleMuted(), 0);  // the host's switch, which it may turn either way
    c.Stage(std::vector<uint8_t>(0x100, 0x77));
    UploadSample(c.player.soundMemory(), p.writeAddress, 0x100, 0, 0);
    EXPECT_EQ(std::count(c.dram().begin(), c.dram().end(), 0x77), 0);
  }
}

// A sample larger than what is left of its bank runs on through as many empty banks as it
// needs; each bank it covers is counted used, none beyond a bank's size.
TEST(AllocateBanked, ALargeSampleRunsOnThroughTheEmptyBanksAfterIt) {
  struct Case {
    const char* what;
    std::array<uint32_t, 4> usedBefore;
    uint32_t playEnd;
    uint8_t width;
    bool placed;
    uint32_t address;
    std::array<uint32_t, 4> usedAfter;  // rounded to even (no DMA)
  };
  // clang-format off
  const Case cases[] = {
      {"600000 bytes in empty memory", {}, 600000, 0, true, 0,
       {0x40000, 0x40000, 600001 - 0x80000 + 1, 0}},
      {"all of sound memory", {}, 0xFFFFF, 0, true, 0, {0x40000, 0x40000, 0x40000, 0x40000}},
      {"one byte more than sound memory", {}, 0x100000, 0, false, kNoPlace, {}},
      {"from a partly used bank", {0x1000, 0, 0, 0}, 0x90000, 0, true, 0x1000,
       {0x40000, 0x40000, 0x90001 - 0x3F000 - 0x40000 + 1, 0}},
      {"a used bank in the way", {0x1000, 0, 0x10, 0}, 0x90000, 0, false, kNoPlace,
       {0x1000, 0, 0x10, 0}},
      {"16-bit, stored as 8-bit of 600000 bytes", {}, 1200000, 1, true, 0,
       {0x40000, 0x40000, 600001 - 0x80000 + 1, 0}},
  };
  // clang-format on
  for (const Case& k : cases) {
    Card c;
    c.player.song.bankUsed = k.usedBefore;
    SampleRecord s = c.Sample(0, k.playEnd, k.width);
    const Placement p = load::PlaceSampleBanked(c.player, s);
    EXPECT_EQ(p.placed, k.placed) << k.what;
    EXPECT_EQ(p.writeAddress, k.address) << k.what;
    EXPECT_EQ(s.sampleAddress(), k.address) << k.what;
    EXPECT_EQ(s.noPlace(), k.placed ? 0 : 1) << k.what;
    if (k.placed) {
      EXPECT_EQ(c.player.song.bankUsed, k.usedAfter) << k.what;
    }
    for (uint32_t u : c.player.song.bankUsed) EXPECT_LE(u, kBankSize) << k.what;
  }
}

TEST(WriteLoopGuards, CopiesTheLoopStartOrTheLastSample) {
  struct Case {
    uint8_t width, loopMode;
    uint32_t playEnd, loopStart;
    std::vector<uint8_t> guard;
  };
  // Sample bytes are their offsets + 1.
  const Case cases[] = {
      {0, 0, 10, 0, {10}},     // no loop: the last byte
      {0, 1, 10, 4, {5}},      // forward: the loop start byte
      {0, 2, 10, 4, {5}},      // ping-pong: also the loop start byte
      {1, 1, 10, 4, {5, 6}},   // 16-bit forward: the loop start value
      {1, 2, 10, 4, {9, 10}},  // 16-bit ping-pong: the last value
      {2, 0, 10, 0, {10}},     // 16-bit stored as 8-bit
  };
  for (const Case& k : cases) {
    Card c;
    std::vector<uint8_t> bytes(k.playEnd);
    std::iota(bytes.begin(), bytes.end(), uint8_t{1});
    c.Stage(bytes);
    const uint32_t at = 0x500;
    UploadSample(c.player.soundMemory(), at, static_cast<uint16_t>(k.playEnd), 0, 0);
    // One instrument without samples, one with instrument data and one sample.
    pc::Memory& m = c.memory();
    const uint32_t inst0 = 0x20000, inst1 = 0x20100;
    m.Write8(inst0 + 30, 0);
    m.Write8(inst1 + 29, 1);
    m.Write8(inst1 + 30, 1);
    const SampleRecord s(&m, inst1 + load::kInstrumentRecordSize + load::kInstrumentExtensionSize);
    s.setSampleAddress(at);
    s.setPlayEnd(k.playEnd);
    s.setLoopStart(k.loopStart);
    s.setLoopMode(k.loopMode);
    s.setSampleWidth(k.width);
    c.player.song.instrumentCount = 2;
    c.player.song.instrumentTable[0] = pc::FarPtr::FromLinear(inst0);
    c.player.song.instrumentTable[1] = pc::FarPtr::FromLinear(inst1);
    load::WriteLoopGuards(c.player);
    for (size_t i = 0; i < k.guard.size(); ++i)
      EXPECT_EQ(c.dram()[at + k.playEnd + i], k.guard[i])
          << "width " << int(k.width) << " loop " << int(k.loopMode);
    EXPECT_EQ(c.dram()[at + k.playEnd + k.guard.size()], 0);
  }
}

}  // namespace
}  // namespace player::card
