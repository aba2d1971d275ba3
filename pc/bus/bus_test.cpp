#include "pc/bus/bus.h"

#include <gtest/gtest.h>

#include "pc/clock.h"

namespace pc {
namespace {

class EchoDevice {
 public:
  uint8_t In8(uint16_t port) { return static_cast<uint8_t>(port & 0xFF); }
  void Out8(uint16_t port, uint8_t value) { last[port & 1] = value; }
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
  const std::vector<PortAccess> expected = {{K::kIn8, 0x300, 0x00},
                                            {K::kIn8, 0x2FF, 0xFF},
                                            {K::kOut16, 0x300, 0xBEEF},
                                            {K::kOut8, 0x123, 7}};
  EXPECT_EQ(trace, expected);
}

// A device that goes frees the ports it claimed, and only those still its own.
TEST(Bus, DetachFreesOnlyTheDevicesOwnPorts) {
  Bus bus;
  EchoDevice first, second;
  bus.Attach(0x10, 0x1F, &first);
  bus.Attach(0x18, 0x1B, &second);  // claimed over the first's
  bus.Attach(0x300, 0x300, &first);
  bus.Detach(&first);
  for (uint32_t p = 0x10; p <= 0x1F; ++p) {
    const bool taken = p >= 0x18 && p <= 0x1B;
    EXPECT_EQ(bus.HandlerAt(static_cast<uint16_t>(p)).device, taken ? &second : nullptr) << p;
  }
  EXPECT_EQ(bus.HandlerAt(0x300).device, nullptr);
  EXPECT_EQ(bus.In8(0x300), 0xFF);
  bus.Detach(&second);
  EXPECT_EQ(bus.HandlerAt(0x18).device, nullptr);
}

// A status that has not changed: its read asks the reader to wait, and the bus hands the wait
// to the clock once the access is over, the earliest of what each byte of a word asked.
TEST(Bus, AReadsWaitGoesToTheClockAfterTheAccess) {
  struct Poller {
    uint8_t In8(uint16_t port, Time& wait) {
      wait = std::min<Time>(wait, port == 0x3DA ? 500 : 300);
      return 1;
    }
    void Out8(uint16_t, uint8_t) {}
  };
  struct RecordingClock : Clock {
    Time Now() const override { return 0; }
    void WaitUntil(Time t) override { waits.push_back(t); }
    Time ForegroundHorizon() const override { return 0; }
    std::vector<Time> waits;
  };
  Bus bus;
  Poller poller;
  RecordingClock clock;
  bus.SetClock(&clock);
  bus.Attach(0x3DA, 0x3DB, &poller);
  EchoDevice echo;
  bus.Attach(0x300, 0x300, &echo);
  EXPECT_EQ(bus.In8(0x3DA), 1);
  EXPECT_EQ(bus.In8(0x300), 0x00);  // no wait
  EXPECT_EQ(bus.In16(0x3DA), 0x0101);
  EXPECT_EQ(clock.waits, (std::vector<Time>{500, 300}));
}

}  // namespace
}  // namespace pc
