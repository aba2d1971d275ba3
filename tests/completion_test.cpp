// The shell completions the build writes from the programs' tables of options: bash completes
// every option --help names, the values an option's argument names, key names in a key
// script, and files; zsh's file reads and names every option too.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/temp_disk.h"

namespace {

const std::string kBinary = MUSICDISK_BINARY_DIR;
const std::string kBashCompletion = "/usr/share/bash-completion/bash_completion";

std::string ProgramPath(const std::string& program) {
  return kBinary + (program == "musicdisk" ? "/host/musicdisk" : "/tools/modplay/modplay");
}

// The options a program's --help names, each line's first word.
std::set<std::string> HelpOptions(const std::string& program) {
  const auto help = test::RunChild(ProgramPath(program), {"--help"});
  std::set<std::string> options;
  std::istringstream lines(help.out);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("  -")) options.insert(line.substr(2, line.find(' ', 2) - 2));
  return options;
}

// Single-quoted for the shell.
std::string Quoted(const std::string& s) {
  std::string q = "'";
  for (const char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// What bash offers for the last of `words` (the word being typed), in the folder `cwd`.
std::set<std::string> Offered(const std::string& program, const std::vector<std::string>& words,
                              const std::string& cwd) {
  std::string line = program, array = Quoted(program);
  for (const std::string& w : words) {
    line.append(" ").append(w);
    array.append(" ").append(Quoted(w));
  }
  const std::string script = "cd " + Quoted(cwd) + " && source " + kBashCompletion + " && source " +
                             Quoted(kBinary + "/completions/bash/" + program) + " && COMP_WORDS=(" +
                             array + ") && COMP_CWORD=" + std::to_string(words.size()) +
                             " && COMP_LINE=" + Quoted(line) + " && COMP_POINT=${#COMP_LINE} && _" +
                             program + " " + program + " && printf '%s\\n' \"${COMPREPLY[@]}\"";
  const auto r = test::RunChild("/bin/bash", {"-c", script});
  EXPECT_EQ(r.err, "") << line;
  std::set<std::string> offered;
  std::istringstream lines(r.out);
  for (std::string l; std::getline(lines, l);)
    if (!l.empty()) offered.insert(l);
  return offered;
}

TEST(Completion, BashOffersOptionsValuesKeyNamesAndFiles) {
  if (!test::Have("bash") || !std::filesystem::exists(kBashCompletion))
    GTEST_SKIP() << "needs bash and bash-completion";
  test::TempDisk folder;
  folder.Write("song.xm", "x");
  folder.Write("DISK.ZIP", "x");
  folder.Write("disks/DISK1/CONFIG.KTZ", "x");
  const std::string cwd = folder.root().string();
  struct Case {
    std::string program;
    std::vector<std::string> words;
    std::set<std::string> offered;
  };
  const Case cases[] = {
      {"musicdisk", {"--vi"}, {"--video", "--video-size", "--virtual"}},
      {"musicdisk", {"--video", "t"}, {"terminal"}},
      {"musicdisk", {"--audio", ""}, {"sdl", "none"}},
      {"musicdisk", {"--keys", "Pg"}, {"PgDn", "PgUp"}},
      {"musicdisk", {"--keys", "w"}, {"wait"}},
      {"musicdisk", {"--keys", "\"wait 2s; E"}, {"wait 2s; End", "wait 2s; Enter", "wait 2s; Esc"}},
      {"musicdisk", {"--gain", ""}, {}},
      {"musicdisk", {"--gain=-6", "--norm"}, {"--normalize"}},
      {"musicdisk", {"D"}, {"DISK.ZIP"}},
      {"musicdisk", {"-C", "di"}, {"disks"}},
      {"musicdisk", {"--render", "s"}, {"song.xm"}},
      {"modplay", {"--audio=n"}, {"none"}},
      {"modplay", {"--solo", "3", "s"}, {"song.xm"}},
      {"modplay", {"--loop", ""}, {"inf"}},
      {"modplay", {"--amplify", ""}, {"auto"}},
      {"modplay", {"--stems", "d"}, {"disks"}},
      {"modplay", {"--render", "di"}, {"disks"}},
      {"modplay", {"song.xm", "--sh"}, {"--shuffle"}},
      {"modplay", {"--seed", ""}, {}},
  };
  for (const Case& c : cases) {
    std::string typed;
    for (const std::string& w : c.words) typed.append(" ").append(w);
    EXPECT_EQ(Offered(c.program, c.words, cwd), c.offered) << c.program << typed;
  }
  // "-" offers every option --help names, and no other.
  for (const char* program : {"musicdisk", "modplay"}) {
    const std::set<std::string> help = HelpOptions(program);
    EXPECT_GE(help.size(), 10u) << program;
    EXPECT_EQ(Offered(program, {"-"}, cwd), help) << program;
  }
}

TEST(Completion, ZshReadsItsFilesAndTheyNameEveryOption) {
  if (!test::Have("zsh")) GTEST_SKIP() << "needs zsh";
  for (const char* program : {"musicdisk", "modplay"}) {
    const std::string file = kBinary + "/completions/zsh/_" + program;
    const auto parsed = test::RunChild("/usr/bin/zsh", {"-n", file});
    EXPECT_EQ(parsed.exitCode, 0) << parsed.err;
    const std::string text = test::Slurp(file);
    EXPECT_TRUE(text.starts_with(std::string("#compdef ") + program + "\n"));
    for (const std::string& option : HelpOptions(program)) {
      const bool named = text.find("'" + option + "[") != std::string::npos ||
                         text.find("'" + option + "=[") != std::string::npos ||
                         text.find("'" + option + "+[") != std::string::npos;
      EXPECT_TRUE(named) << program << " " << option;
    }
  }
}

}  // namespace
