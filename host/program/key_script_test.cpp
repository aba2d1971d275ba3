#include "host/program/key_script.h"

#include <gtest/gtest.h>

#include "tests/support/temp_disk.h"

namespace host {
namespace {

TEST(KeyScript, ParsesKeysAndWaits) {
  std::string error;
  const auto s = ParseKeyScript("Down; wait 500ms PgDn a wait 2s;Esc wait 70f Enter", &error);
  ASSERT_TRUE(s) << error;
  const std::vector<pc::ScriptedKey> expected = {{0, pc::keys::kDown},
                                                 {pc::Millis(500), pc::keys::kPageDown},
                                                 {pc::Millis(500), pc::Key{'a', 0x1E}},
                                                 {pc::Millis(2500), pc::keys::kEscape},
                                                 {pc::Millis(3500), pc::keys::kEnter}};
  EXPECT_EQ(*s, expected);
  // A last wait is the script's end, after which no key comes.
  const auto ends = ParseKeyScript("PgDn; wait 300s", &error);
  ASSERT_TRUE(ends) << error;
  EXPECT_EQ(*ends, (std::vector<pc::ScriptedKey>{{0, pc::keys::kPageDown},
                                                 {300 * pc::kNanosPerSecond, pc::kScriptEnd}}));
  for (const char* bad : {"wait", "wait 5", "wait x", "Escape", "wait 3h"}) {
    EXPECT_FALSE(ParseKeyScript(bad, &error)) << bad;
    EXPECT_FALSE(error.empty());
  }
}

TEST(KeyScriptArgument, AFileOrTheScriptItself) {
  test::TempDisk disk;
  const auto file = disk.Write("keys.txt", "wait 1s\nPgDn; Esc\n");
  std::string error;
  const auto fromFile = LoadKeyScript(file.string(), &error);
  const auto fromText = LoadKeyScript("wait 1s; PgDn; Esc", &error);
  ASSERT_TRUE(fromFile && fromText) << error;
  EXPECT_EQ(*fromFile, *fromText);
  ASSERT_EQ(fromText->size(), 2u);
  EXPECT_EQ((*fromText)[0].key, pc::keys::kPageDown);
  EXPECT_EQ((*fromText)[0].at, pc::Millis(1000));

  EXPECT_FALSE(LoadKeyScript("wait soon", &error));
  EXPECT_EQ(error, "key script: bad wait time 'soon'");  // said once
  EXPECT_FALSE(LoadKeyScript("Escape", &error));
  EXPECT_EQ(error.rfind("key script: unknown key 'Escape' (key names, spelt exactly so: Esc ", 0),
            0u)
      << error;
  const auto bad = disk.Write("bad.txt", "Escape");
  EXPECT_FALSE(LoadKeyScript(bad.string(), &error));
  EXPECT_NE(error.find("bad.txt"), std::string::npos) << error;
}

}  // namespace
}  // namespace host
