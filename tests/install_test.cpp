// `cmake --install` into a fresh prefix: the installed program plays the installed demo disk,
// and the manual names every option the program's --help names.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_disk.h"

namespace {

std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(Install, TheInstalledProgramPlaysTheInstalledDemoDisk) {
  test::TempDisk prefix;
  const auto install =
      test::RunChild(MUSICDISK_CMAKE_COMMAND,
                     {"--install", MUSICDISK_BINARY_DIR, "--prefix", prefix.root().string()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const auto root = prefix.root();
  for (const char* file : {"bin/musicdisk", "bin/modplay", "share/musicdisk/demo/CONFIG.KTZ",
                           "share/musicdisk/demo/INFO.ANS", "share/musicdisk/demo/DEMO.XM",
                           "share/man/man1/musicdisk.1", "share/man/man1/modplay.1",
                           "share/doc/musicdisk/LICENSE", "share/doc/musicdisk/OFL.txt"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;

  const std::string demo = (root / "share/musicdisk/demo").string();
  const auto run = test::RunChild((root / "bin/musicdisk").string(),
                                  {"--virtual", "-C", demo, "--keys", "wait 3s; Esc"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Music: the musicdisk project"), std::string::npos) << run.out;

  // The manual tells where the demo went, and names every option of --help.
  const std::string manual = ReadFile(root / "share/man/man1/musicdisk.1");
  EXPECT_NE(manual.find(demo), std::string::npos);
  const auto help = test::RunChild((root / "bin/musicdisk").string(), {"--help"});
  std::istringstream lines(help.out);
  int options = 0;
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("  -")) continue;
    std::string option = line.substr(2, line.find(' ', 2) - 2);
    ++options;
    // roff writes each '-' of an option as "\-".
    std::string roff;
    for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    EXPECT_NE(manual.find(roff), std::string::npos) << option;
  }
  EXPECT_GE(options, 10);
}

}  // namespace
