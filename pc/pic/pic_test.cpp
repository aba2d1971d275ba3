#include "pc/pic/pic.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/counting_handler.h"

namespace pc {
namespace {

using test::CountingHandler;

TEST(Pic, MaskedAndSlaveLines) {
  Machine m;
  CountingHandler master(m.bus), slave(m.bus, 0xA0);
  m.cpu.SetVector(0x0D, &master);  // IRQ 5
  m.cpu.SetVector(0x73, &slave);   // IRQ 11
  m.pic.SetLine(5, true);
  m.pic.SetLine(11, true);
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

}  // namespace
}  // namespace pc

namespace pc {
namespace {

// A line asks for an interrupt when it rises; one held high asks once, masked or not, and
// must fall and rise again before it asks anew.
TEST(Pic, ALineRequestsOnItsRisingEdge) {
  Machine m;
  CountingHandler h(m.bus);
  m.cpu.SetVector(0x0D, &h);  // IRQ 5, masked at power-on
  m.pic.SetLine(5, true);
  m.bus.Out8(0x21, 0xB8 & ~0x20);
  m.DeliverInterrupts();
  EXPECT_EQ(h.count, 1);  // the edge came while masked: still requested
  m.pic.SetLine(5, true);
  m.DeliverInterrupts();
  EXPECT_EQ(h.count, 1);  // still high: no new edge
  m.pic.SetLine(5, false);
  m.DeliverInterrupts();
  EXPECT_EQ(h.count, 1);
  m.pic.SetLine(5, true);
  m.DeliverInterrupts();
  EXPECT_EQ(h.count, 2);
  EXPECT_EQ(m.pic.PendingVector(), -1);
}

}  // namespace
}  // namespace pc
