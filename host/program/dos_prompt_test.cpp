#include "host/program/dos_prompt.h"

#include <gtest/gtest.h>

#include <string>

#include "pc/runtime/runtime.h"

namespace host {
namespace {

std::string Row(pc::Machine& m, int row) {
  std::string s;
  for (int col = 0; col < 80; ++col)
    s += static_cast<char>(m.memory.Read8(pc::kTextMemory + 2 * (row * 80 + col)));
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

TEST(DosPrompt, ThePromptTheDiskWasStartedAtWithTheCursorBelowInGrey) {
  pc::Machine m(pc::MachineConfig{});
  ShowDosPrompt(m, "DEMO", "musicdisk");
  EXPECT_EQ(Row(m, 0), "C:\\>cd DEMO");
  EXPECT_EQ(Row(m, 1), "");
  EXPECT_EQ(Row(m, 2), "C:\\DEMO>musicdisk");
  EXPECT_EQ(Row(m, 3), "");
  for (int cell = 0; cell < 80 * 25; ++cell)
    ASSERT_EQ(m.memory.Read8(pc::kTextMemory + 2 * cell + 1), 0x07) << cell;
  // The console starts at the cursor below the prompt, in the attribute found there.
  m.runtime.textAttr = 0x1E;
  m.runtime.InitConsole();
  EXPECT_EQ(m.runtime.textAttr, 0x07);
  m.runtime.Write("x");
  EXPECT_EQ(m.memory.Read8(pc::kTextMemory + 2 * (3 * 80)), 'x');
}

TEST(DosPrompt, FolderNamesAsDosShowsThem) {
  struct Case {
    const char* host;
    const char* dos;
  };
  for (const Case& c : {Case{"/tmp/demo", "DEMO"}, Case{"/x/My Disk 1995", "MY_DISK_"},
                        Case{"/x/disk.v2", "DISK"}, Case{"/x/a-b/", "A_B"}})
    EXPECT_EQ(DosFolderName(c.host), c.dos) << c.host;
}

}  // namespace
}  // namespace host
