// `cmake --install` into a fresh prefix: the installed program plays the installed demo disk,
// the manual and the desktop entry name where the demo went, the manual names every option
// the program's --help names, and the README's links find the pages installed beside it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/temp_disk.h"

namespace {

// A manual page as man reads it: packed with gzip.
std::string ReadPacked(const std::filesystem::path& p) {
  std::string text;
  gzFile in = gzopen(p.c_str(), "rb");
  if (in == nullptr) return text;
  char buffer[4096];
  for (int n; (n = gzread(in, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  gzclose(in);
  return text;
}

TEST(Install, TheInstalledProgramPlaysTheInstalledDemoDisk) {
  test::TempDisk prefix;
  const auto install =
      test::RunChild(MUSICDISK_CMAKE_COMMAND,
                     {"--install", MUSICDISK_BINARY_DIR, "--prefix", prefix.root().string()});
  ASSERT_EQ(install.exitCode, 0) << install.out << install.err;
  const auto root = prefix.root();
  for (const char* file :
       {"bin/musicdisk", "bin/modplay", "share/musicdisk/demo/CONFIG.KTZ",
        "share/musicdisk/demo/INFO.ANS", "share/musicdisk/demo/DEMO.XM",
        "share/man/man1/musicdisk.1.gz", "share/man/man1/modplay.1.gz",
        "share/doc/musicdisk/LICENSE", "share/doc/musicdisk/OFL.txt",
        "share/doc/musicdisk/copyright", "share/doc/musicdisk/changelog.gz",
        "share/applications/musicdisk.desktop", "share/icons/hicolor/128x128/apps/musicdisk.png",
        "share/bash-completion/completions/musicdisk", "share/bash-completion/completions/modplay",
        "share/zsh/vendor-completions/_musicdisk"})
    EXPECT_TRUE(std::filesystem::is_regular_file(root / file)) << file;

  const std::string demo = (root / "share/musicdisk/demo").string();
  const auto run = test::RunChild((root / "bin/musicdisk").string(),
                                  {"--virtual", "-C", demo, "--keys", "wait 3s; Esc"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_NE(run.out.find("Music: the musicdisk project"), std::string::npos) << run.out;

  // The manual tells where the demo went; each program's manual names every option of its
  // --help.
  EXPECT_NE(ReadPacked(root / "share/man/man1/musicdisk.1.gz").find(demo), std::string::npos);
  EXPECT_NE(
      test::Slurp(root / "share/applications/musicdisk.desktop").find("\nPath=" + demo + "\n"),
      std::string::npos);
  for (const std::string program : {"musicdisk", "modplay"}) {
    const std::string manual = ReadPacked(root / ("share/man/man1/" + program + ".1.gz"));
    const auto help = test::RunChild((root / ("bin/" + program)).string(), {"--help"});
    std::istringstream lines(help.out);
    int options = 0;
    for (std::string line; std::getline(lines, line);) {
      if (!line.starts_with("  -")) continue;
      std::string option = line.substr(2, line.find(' ', 2) - 2);
      ++options;
      // roff writes each '-' of an option as "\-".
      std::string roff;
      for (char c : option) roff += c == '-' ? std::string("\\-") : std::string(1, c);
      EXPECT_NE(manual.find(roff), std::string::npos) << program << " " << option;
    }
    EXPECT_GE(options, 10) << program;
  }

  // Every link of the installed README and of the pages beside it finds its file there.
  const std::filesystem::path docs = root / "share/doc/musicdisk";
  std::vector<std::filesystem::path> pages = {docs / "README.md"};
  for (const auto& e : std::filesystem::directory_iterator(docs / "doc"))
    if (e.path().extension() == ".md") pages.push_back(e.path());
  EXPECT_GE(pages.size(), 5u);
  int links = 0;
  for (const auto& page : pages) {
    const std::string text = test::Slurp(page);
    for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
      std::string target = text.substr(at + 2, text.find(')', at) - at - 2);
      target = target.substr(0, target.find('#'));
      if (target.empty() || target.find("://") != std::string::npos) continue;
      ++links;
      EXPECT_TRUE(std::filesystem::exists(page.parent_path() / target))
          << page.filename().string() << " links to " << target;
    }
  }
  EXPECT_GE(links, 10);
}

}  // namespace
