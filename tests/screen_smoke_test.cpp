// The live screens, run for real once each: the window under a virtual X server, driven by
// xdotool, and the terminal inside tmux. Skipped when the tools are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/support/shell.h"
#include "tests/support/temp_disk.h"

namespace {

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";

// Joins its pieces (built with append: GCC 12 warns falsely on some chains of operator+).
template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
  std::string s;
  (s.append(pieces), ...);
  return s;
}

using test::Have;
using test::Shell;
using test::Slurp;
using test::WaitFor;

// A disk with no module: the screen part runs all the same.
void MakeDisk(test::TempDisk& disk) {
  std::string config(1024, '\0');
  const std::string fields[] = {"NONE.XM", "the tester", "a smoke test", "INFO.ANS"};
  for (int f = 0; f < 4; ++f) {
    config[f * 256] = static_cast<char>(fields[f].size());
    config.replace(f * 256 + 1, fields[f].size(), fields[f]);
  }
  disk.Write("CONFIG.KTZ", config);
  std::string info = "\x1b[1;33;44mSMOKE TEST TOP\x1b[0m\r\n";
  for (int i = 2; i < 60; ++i) info += Cat("line ", std::to_string(i), "\r\n");
  info += "@@@@ THE LAST ROW @@@@\r\n";  // the only '@' of the text
  disk.Write("INFO.ANS", info);
}

TEST(ScreenSmoke, WindowUnderXvfbTakesKeysAndEndsOnEscape) {
  if (!Have("Xvfb") || !Have("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool";
  test::TempDisk disk;
  MakeDisk(disk);
  const auto root = disk.root().string();
  // The server picks a free display and says which: a number chosen here could be another
  // suite's server, which that suite may take down in the middle of this test.
  ASSERT_EQ(Shell("Xvfb -displayfd 3 -screen 0 1600x1000x24 3>" + root +
                  "/display.txt >/dev/null 2>&1 & echo $! > " + root + "/xvfb.pid"),
            0);
  std::string display;
  WaitFor(
      [&] {
        std::string said = Slurp(disk.root() / "display.txt");
        if (said.empty() || said.back() != '\n') return false;
        said.pop_back();
        display = Cat(":", said);
        return true;
      },
      10);
  // SDL's system libraries (D-Bus) keep memory to the end: not this program's leaks.
  const std::string env = "DISPLAY=" + display + " ASAN_OPTIONS=detect_leaks=0 ";
  const bool up =
      WaitFor([&] { return Shell(env + "xdotool getmouselocation >/dev/null 2>&1") == 0; }, 10);
  if (up) {
    Shell("(" + env + kProgram + " -C " + root +
          " --video window --audio none --stats --keys 'wait 60s; Esc' > " + root +
          "/out.txt 2>&1; echo $? > " + root + "/rc.txt) &");
    const bool window = WaitFor(
        [&] { return Shell(env + "xdotool search --name '^musicdisk$' >/dev/null 2>&1") == 0; },
        40);
    EXPECT_TRUE(window);
    std::this_thread::sleep_for(std::chrono::milliseconds(5000));  // the fade and the intro
    Shell(env + "xdotool search --name '^musicdisk$' windowfocus --sync key End >/dev/null 2>&1");
    // Escape until it ends (a busy machine may still be fading when the first one comes).
    EXPECT_TRUE(WaitFor(
        [&] {
          Shell(env + "xdotool search --name '^musicdisk$' key Escape >/dev/null 2>&1");
          return std::filesystem::exists(disk.root() / "rc.txt");
        },
        40));
  }
  Shell("kill $(cat " + root + "/xvfb.pid) 2>/dev/null");
  ASSERT_TRUE(up) << "Xvfb did not start";
  const std::string out = Slurp(disk.root() / "out.txt");
  EXPECT_EQ(Slurp(disk.root() / "rc.txt"), "0\n") << out;
  EXPECT_NE(out.find("Music: the tester"), std::string::npos) << out;
  // The viewer ran its intro of 72 frames, each one wait for a retrace, and more.
  const size_t stats = out.find("stats: ");
  ASSERT_NE(stats, std::string::npos) << out;
  EXPECT_GE(std::stoi(out.substr(stats + 7)), 72) << out;
}

TEST(ScreenSmoke, TerminalUnderTmuxShowsTheTextAndIsRestored) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  MakeDisk(disk);
  const auto root = disk.root().string();
  // The server's socket lies in the test's own folder, so nothing is left behind.
  const std::string tmux = Cat("tmux -S ", root, "/tmux.sock ");
  struct Server {
    std::string tmux;
    ~Server() { Shell(tmux + "kill-server 2>/dev/null"); }
  } server{tmux};
  // Everything the program writes to the terminal goes to out.txt as well.
  ASSERT_EQ(Shell(tmux + "new-session -d -x 100 -y 30 \"sleep 0.5; ASAN_OPTIONS=detect_leaks=0 " +
                  kProgram + " -C " + root + " --video terminal --audio none; echo rc=\\$? > " +
                  root + "/rc.txt; sleep 30\""),
            0);
  ASSERT_EQ(Shell(tmux + "pipe-pane -o 'cat >> " + root + "/out.txt'"), 0);
  const auto pane = [&] {
    Shell(tmux + "capture-pane -p > " + root + "/pane.txt");
    return Slurp(disk.root() / "pane.txt");
  };
  EXPECT_TRUE(WaitFor([&] { return pane().find("SMOKE TEST TOP") != std::string::npos; }, 40))
      << pane();
  // The intro goes down to the last row and back up to the first.
  const auto backAtTheTop = [&] {
    const std::string out = Slurp(disk.root() / "out.txt");
    const size_t bottom = out.find("@@@@");
    return bottom != std::string::npos && out.find("SMOKE TEST TOP", bottom) != std::string::npos;
  };
  EXPECT_TRUE(WaitFor(backAtTheTop, 20));
  Shell(tmux + "send-keys Down Down");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  Shell(tmux + "send-keys Escape");
  EXPECT_TRUE(WaitFor([&] { return std::filesystem::exists(disk.root() / "rc.txt"); }, 40));
  EXPECT_EQ(Slurp(disk.root() / "rc.txt"), "rc=0\n");
  const std::string after = pane();
  EXPECT_NE(after.find("Music: the tester"), std::string::npos) << after;
  Shell(tmux + "display -p '#{alternate_on}' > " + root + "/alt.txt");
  EXPECT_EQ(Slurp(disk.root() / "alt.txt"), "0\n");  // back on the normal screen
}

// The terminal under tmux as a user treats it: made smaller than the screen and larger again
// while the disk plays, and the program ended by a fault, an abort or a quit. Each run has a
// tmux server of its own; the program's process id, exit code and terminal settings after it
// come back through files.
struct TmuxRun {
  TmuxRun(const test::TempDisk& disk, const std::string& name)
      : root(disk.root().string()), tmux(Cat("tmux -S ", root, "/", name, ".sock ")) {
    for (const char* file : {"rc.txt", "stty.txt", "pid"})
      std::filesystem::remove(disk.root() / file);
    ok = Shell(Cat(tmux, "new-session -d -x 100 -y 30 \"sh -c 'ulimit -c 0; echo \\$\\$ > ", root,
                   "/pid; ASAN_OPTIONS=detect_leaks=0 exec ", kProgram, " -C ", root,
                   " --video terminal --audio none'; echo rc=\\$? > ", root, "/rc.txt; stty -a > ",
                   root, "/stty.txt; sleep 30\"")) == 0;
  }
  ~TmuxRun() { Shell(tmux + "kill-server 2>/dev/null"); }
  std::string Pane() const {
    Shell(Cat(tmux, "capture-pane -p > ", root, "/pane.txt"));
    return Slurp(root + "/pane.txt");
  }
  bool Shows(const std::string& text, int seconds) const {
    return WaitFor([&] { return Pane().find(text) != std::string::npos; }, seconds);
  }
  std::string Ended() const {
    WaitFor([&] { return !Slurp(root + "/stty.txt").empty(); }, 30);
    return Slurp(root + "/rc.txt");
  }
  bool Restored() const {
    Shell(Cat(tmux, "display -p '#{alternate_on}' > ", root, "/alt.txt"));
    const std::string stty = Slurp(root + "/stty.txt");
    return Slurp(root + "/alt.txt") == "0\n" && stty.find(" icanon") != std::string::npos &&
           stty.find(" echo ") != std::string::npos;
  }
  std::string root, tmux;
  bool ok = false;
};

TEST(ScreenSmoke, TerminalResizedSmallAndLargeAgainWhilePlaying) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  MakeDisk(disk);
  TmuxRun run(disk, "resize");
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(run.Shows("SMOKE TEST TOP", 40)) << run.Pane();
  Shell(run.tmux + "resize-window -x 60 -y 20");
  EXPECT_TRUE(run.Shows("the terminal is 60x20; the screen needs 80x25", 10)) << run.Pane();
  EXPECT_EQ(run.Pane().find("line "), std::string::npos) << run.Pane();
  Shell(run.tmux + "resize-window -x 90 -y 28");
  EXPECT_TRUE(run.Shows("SMOKE TEST TOP", 10)) << run.Pane();
  EXPECT_EQ(run.Pane().find("needs 80x25"), std::string::npos) << run.Pane();
  EXPECT_NE(run.Pane().find("line 5"), std::string::npos) << run.Pane();
  Shell(run.tmux + "send-keys Escape");
  EXPECT_EQ(run.Ended(), "rc=0\n");
  EXPECT_TRUE(run.Restored()) << Slurp(run.root + "/stty.txt");
  EXPECT_NE(run.Pane().find("Music: the tester"), std::string::npos) << run.Pane();
}

// Stopped (kill -TSTP, as Ctrl-Z from another terminal does), the program gives the terminal
// back: the normal screen, the cursor shown, cooked input. Continued, it takes it again, draws
// it all, and takes keys at once, without waiting for Enter.
TEST(ScreenSmoke, TerminalGivenBackWhileStoppedAndTakenAgain) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  MakeDisk(disk);
  TmuxRun run(disk, "stop");
  ASSERT_TRUE(run.ok);
  ASSERT_TRUE(run.Shows("SMOKE TEST TOP", 40)) << run.Pane();
  const std::string pid = Cat("$(cat ", run.root, "/pid)");
  const auto terminal = [&] {
    Shell(Cat(run.tmux, "display -p '#{alternate_on} #{cursor_flag}' > ", run.root, "/alt.txt"));
    Shell(Cat("stty -a -F $(", run.tmux, "display -p '#{pane_tty}') > ", run.root, "/mode.txt"));
    const std::string mode = Slurp(run.root + "/mode.txt");
    return Slurp(run.root + "/alt.txt") +
           (mode.find(" icanon") != std::string::npos ? "cooked" : "raw");
  };
  Shell(Cat("kill -TSTP ", pid));
  EXPECT_TRUE(WaitFor([&] { return terminal() == "0 1\ncooked"; }, 10)) << terminal();
  Shell(Cat("kill -CONT ", pid));
  EXPECT_TRUE(WaitFor([&] { return terminal() == "1 0\nraw"; }, 10)) << terminal();
  EXPECT_TRUE(run.Shows("SMOKE TEST TOP", 10)) << run.Pane();
  Shell(run.tmux + "send-keys Escape");
  EXPECT_EQ(run.Ended(), "rc=0\n");
  EXPECT_TRUE(run.Restored()) << Slurp(run.root + "/stty.txt");
  EXPECT_NE(run.Pane().find("Music: the tester"), std::string::npos) << run.Pane();
}

TEST(ScreenSmoke, TerminalRestoredWhenTheProgramDiesOfASignal) {
  if (!Have("tmux")) GTEST_SKIP() << "needs tmux";
  test::TempDisk disk;
  MakeDisk(disk);
  struct Case {
    const char* name;
    int code;
  };
  for (const Case& c : {Case{"SEGV", 139}, Case{"ABRT", 134}, Case{"QUIT", 131}}) {
    TmuxRun run(disk, c.name);
    ASSERT_TRUE(run.ok);
    ASSERT_TRUE(run.Shows("SMOKE TEST TOP", 40)) << c.name << run.Pane();
    Shell(Cat("kill -", c.name, " $(cat ", run.root, "/pid)"));
    EXPECT_EQ(run.Ended(), Cat("rc=", std::to_string(c.code), "\n")) << c.name;
    EXPECT_TRUE(run.Restored()) << c.name << Slurp(run.root + "/stty.txt");
  }
}

}  // namespace
