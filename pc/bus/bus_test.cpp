#include "pc/bus/bus.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(bus.DeviceAt(static_cast<uint16_t>(p)), taken ? &second : nullptr) << p;
  }
  EXPECT_EQ(bus.DeviceAt(0x300), nullptr);
  bus.Detach(&second);
  EXPECT_EQ(bus.DeviceAt(0x18), nullptr);
}

}  // namespace
}  // namespace pc
