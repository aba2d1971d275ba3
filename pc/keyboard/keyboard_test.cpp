#include "pc/keyboard/keyboard.h"

#include <gtest/gtest.h>

#include "pc/machine/machine.h"
#include "tests/support/key_presses.h"

namespace pc {
namespace {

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
