#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/key_presses.h"

namespace pc {
namespace {

class EchoDevice : public PortDevice {
 public:
  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(port & 0xFF); }
  void Out8(uint16_t port, uint8_t value) override { last[port & 1] = value; }
  uint8_t last[2] = {};
};

TEST(Bus, DispatchesByPortAndTracesInOrder) {
  Bus bus;
  EchoDevice dev;
  bus.Attach(0x300, 0x301, &dev);
  bus.StartTrace();
  EXPECT_EQ(bus.In8(0x300), 0x00);
  EXPECT_EQ(bus.In8(0x2FF), 0xFF);  // unclaimed
  bus.Out16(0x300, 0xBEEF);         // low byte to 0x300, high byte to 0x301
  bus.Out8(0x123, 7);               // unclaimed: ignored, still traced
  const auto trace = bus.StopTrace();
  EXPECT_EQ(dev.last[0], 0xEF);
  EXPECT_EQ(dev.last[1], 0xBE);
  using K = PortAccess::Kind;
  const std::vector<PortAccess> expected = {
      {K::kIn8, 0x300, 0x00}, {K::kIn8, 0x2FF, 0xFF}, {K::kOut16, 0x300, 0xBEEF}, {K::kOut8, 0x123, 7}};
  EXPECT_EQ(trace, expected);
}

TEST(Memory, FarPointersNormaliseAndWrap) {
  EXPECT_EQ((FarPtr{0x1234, 0x0025}.Normalised()), (FarPtr{0x1236, 0x0005}));
  EXPECT_EQ((FarPtr{0xB800, 0x00A0}.Linear()), 0xB80A0u);
  EXPECT_EQ((FarPtr{0xFFFF, 0x0010}.Linear()), 0x00000u);  // A20 off
  Memory m;
  m.Write32(0xFFFFE, 0x11223344);
  EXPECT_EQ(m.Read8(0xFFFFE), 0x44);
  EXPECT_EQ(m.Read8(0x00001), 0x11);
  RecordView v(&m, 0x1000);
  v.SetU16(2, 0xABCD);
  EXPECT_EQ(m.Read8(0x1002), 0xCD);
  EXPECT_EQ(v.U16(2), 0xABCD);
}

class CountingHandler : public InterruptHandler {
 public:
  explicit CountingHandler(Bus& bus, uint16_t eoiPort = 0x20) : bus_(bus), eoiPort_(eoiPort) {}
  void Run() override {
    ++count;
    bus_.Out8(eoiPort_, 0x20);
  }
  int count = 0;

 private:
  Bus& bus_;
  uint16_t eoiPort_;
};

TEST(Pit, RateFollowsTheDivisor) {
  Machine m;
  CountingHandler h(m.bus);
  m.cpu.SetVector(8, &h);
  m.bus.Out8(0x43, 0x36);
  m.bus.Out8(0x40, 0xA9);
  m.bus.Out8(0x40, 0x04);  // 1193: about 1000.15 per second
  m.RunUntil(kNanosPerSecond);
  EXPECT_EQ(h.count, 1000);
  m.RunUntil(20 * kNanosPerSecond);
  EXPECT_EQ(h.count, 20003);  // 20 * 1193182 / 1193 = 20003.05
}

TEST(Pit, BiosCountsEighteenPointTwoTicksASecond) {
  Machine m;  // power-on divisor 65536
  m.RunUntil(10 * kNanosPerSecond);
  EXPECT_EQ(m.memory.Read32(kBiosTickCount), 182u);  // 10 * 1193182 / 65536 = 182.07
  EXPECT_EQ(m.pic.In8(0x20), 0);                     // every tick acknowledged
}

TEST(Cpu, DisabledInterruptsWaitAndArriveAtEnable) {
  Machine m;
  CountingHandler h(m.bus);
  m.cpu.SetVector(8, &h);
  {
    Cpu::Guard g(m.cpu);
    EXPECT_FALSE(m.cpu.InterruptsEnabled());
    m.RunUntil(kNanosPerSecond);  // 18 timer edges, one request held
    EXPECT_EQ(h.count, 0);
    Cpu::Guard nested(m.cpu);
  }
  EXPECT_EQ(h.count, 1);
  EXPECT_TRUE(m.cpu.InterruptsEnabled());
}

TEST(Pic, MaskedAndSlaveLines) {
  Machine m;
  CountingHandler master(m.bus), slave(m.bus, 0xA0);
  m.cpu.SetVector(0x0D, &master);  // IRQ 5
  m.cpu.SetVector(0x73, &slave);   // IRQ 11
  m.pic.Raise(5);
  m.pic.Raise(11);
  m.DeliverInterrupts();
  EXPECT_EQ(master.count, 0);  // both masked at power-on
  m.bus.Out8(0x21, 0xB8 & ~0x20);
  m.bus.Out8(0xA1, 0x9D & ~0x08);
  m.DeliverInterrupts();
  EXPECT_EQ(slave.count, 1);   // through the cascade on IRQ 2, ahead of IRQ 5
  EXPECT_EQ(master.count, 0);  // the slave's EOI alone leaves the cascade in service
  m.bus.Out8(0x20, 0x20);
  m.DeliverInterrupts();
  EXPECT_EQ(master.count, 1);
}

TEST(Keyboard, ScriptedKeysArriveAtTheirTimes) {
  Machine m;
  m.keyboard.SetScript(test::KeyPresses().Wait(Millis(1000)).Press(keys::kUp).Press(keys::kEscape));
  EXPECT_TRUE(m.keyboard.MoreKeysCanCome());
  m.RunUntil(Millis(999));
  EXPECT_FALSE(m.keyboard.HasKey());
  m.RunUntil(Millis(1000));
  EXPECT_EQ(m.keyboard.Pop(), keys::kUp);
  EXPECT_EQ(m.keyboard.Pop(), keys::kEscape);
  EXPECT_FALSE(m.keyboard.Pop());
  EXPECT_FALSE(m.keyboard.MoreKeysCanCome());
}

TEST(Keyboard, FullBufferDropsKeys) {
  Memory mem;
  Keyboard kb(mem);
  int accepted = 0;
  for (int i = 0; i < 20; ++i) accepted += kb.Push(keys::kSpace) ? 1 : 0;
  EXPECT_EQ(accepted, 15);
}

}  // namespace
}  // namespace pc
