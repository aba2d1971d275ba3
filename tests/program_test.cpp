// The whole musicdisk program, run as a user runs it, in virtual time.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace {

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";

std::string Config(const std::string& module, const std::string& music, const std::string& composed,
                   const std::string& info) {
  std::string b(1024, '\0');
  const std::string fields[] = {module, music, composed, info};
  for (size_t f = 0; f < 4; ++f) {
    b[f * 256] = static_cast<char>(fields[f].size());
    b.replace(f * 256 + 1, fields[f].size(), fields[f]);
  }
  return b;
}

const std::string kNotice =
    "A music disk for Linux, played on an emulated PC.\nCode: the musicdisk project\n";

TEST(Program, PrintsTheCreditsOfAGoodConfiguration) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config("SONG.XM", "J\x94rg & Co", "Somewhere, 1995", "INFO.ANS"));
  disk.Write("INFO.ANS", "\x1b[1;33mHello\r\n");
  const auto r = test::RunChild(
      kProgram, {"--virtual", "-C", disk.root().string(), "--keys", "wait 1s; PgDn; Esc"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kNotice + "Music: Jörg & Co\nComposed at: Somewhere, 1995\n");
  // No module on this disk: said before and after the credits.
  const std::string note =
      "musicdisk: cannot play SONG.XM: the file cannot be opened (there is no such file)\n";
  EXPECT_EQ(r.err, note + note);
}

// No byte of a message on standard error can steer the terminal: the control bytes of a name
// from the disk are shown, not sent, and so are those of a name on the command line.
bool Steers(const std::string& err) {
  for (size_t i = 0; i < err.size(); ++i) {
    const auto b = static_cast<uint8_t>(err[i]);
    if ((b < 0x20 && b != '\n') || b == 0x7F) return true;
    if (b == 0xC2 && i + 1 < err.size() && static_cast<uint8_t>(err[i + 1]) < 0xA0) return true;
  }
  return false;
}

TEST(Program, NamesFromADiskReachStandardErrorShownNotSent) {
  const std::string hostile =
      "\x1b[?1049h\x1b[?25l\x1b]0;owned\x07\x9b"
      "2J.XM";
  const std::string shown =
      "\\x1B[?1049h\\x1B[?25l\\x1B]0;owned\\x07\xc2\xa2"
      "2J.XM";
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config(hostile, "m", "c", "INFO" + hostile));
  const auto r = test::RunChild(kProgram, {"--virtual", "-C", disk.root().string()});
  // The module cannot be played, then the information file is missing: a fatal stop.
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_FALSE(Steers(r.err)) << r.err;
  EXPECT_NE(r.err.find("musicdisk: cannot play " + shown + ": "), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("musicdisk: INFO" + shown + ": file not found"), std::string::npos) << r.err;

  const std::string modplay = std::string(MUSICDISK_BINARY_DIR) + "/tools/modplay/modplay";
  const auto m = test::RunChild(modplay, {"--info", (disk.root() / hostile).string()});
  EXPECT_EQ(m.exitCode, 1);
  EXPECT_FALSE(Steers(m.err)) << m.err;
  EXPECT_NE(m.err.find("\\x1B]0;owned\\x07\\x9B2J.XM: the file cannot be opened"),
            std::string::npos)
      << m.err;
}

// Live without a screen, SIGINT, SIGTERM and SIGHUP count as Escape, as in the window and the
// terminal: the music stops and the credits are printed.
TEST(Program, LiveWithoutAScreenEndsOnASignalWithTheCredits) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", Config("", "the tester", "here", "INFO.ANS"));
  disk.Write("INFO.ANS", "Hello\r\n");
  for (const int sig : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(sig);
    test::RunningChild child(kProgram, {"-C", disk.root().string(), "--video", "none", "--audio",
                                        "none", "--keys", "wait 60s; Esc"});
    std::this_thread::sleep_for(std::chrono::seconds(1));  // in the fade
    ::kill(child.pid(), sig);
    const test::ChildResult r = child.Wait();
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kNotice + "Music: the tester\nComposed at: here\n");
  }
}

TEST(Program, AnEmptyConfigurationStillPrintsTheCredits) {
  test::TempDisk disk;
  disk.Write("config.ktz", "");
  const auto r = test::RunChild(kProgram, {"--virtual", "-C", disk.root().string()});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.out, kNotice + "Music: \nComposed at: \n");
}

TEST(Program, AMissingConfigurationStopsWithFileNotFound) {
  test::TempDisk disk;
  const auto r = test::RunChild(kProgram, {"--virtual", "-C", disk.root().string()});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("CONFIG.KTZ"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("file not found"), std::string::npos) << r.err;
  // Where it looked, and how to name another folder.
  EXPECT_NE(r.err.find("looked for it in " + std::filesystem::canonical(disk.root()).string()),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find("-C PATH"), std::string::npos) << r.err;
}

// Started live in a folder that is no disk: the same report and exit code, and no device is
// opened for it (no sound device's or screen's messages).
TEST(Program, LiveInAFolderWithoutADisk) {
  test::TempDisk disk;
  const auto r =
      test::RunChild("/bin/sh", {"-c", "cd '" + disk.root().string() + "' && exec " + kProgram},
                     {"SDL_AUDIODRIVER=alsa", "DISPLAY=:9973"});
  EXPECT_EQ(r.exitCode, 2);
  const std::string folder = std::filesystem::canonical(disk.root()).string();
  EXPECT_EQ(r.err,
            "musicdisk: CONFIG.KTZ: file not found (DOS error 2)\n"
            "musicdisk: looked for it in " +
                folder +
                "; run musicdisk in a music disk's folder, or name it with -C PATH (a folder or an "
                "archive)\n");
}

TEST(Program, PlaysTheDemoDisk) {
  const std::string source = test::SourceDir().string();
  const auto r = test::RunChild(
      kProgram, {"--virtual", "-C", source + "/demo", "--keys", "wait 2s; End; Esc"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kNotice + "Music: the musicdisk project\nComposed at: Linux, in virtual time\n");
}

// Live, with SDL's sound device that plays to nowhere: the machine runs on the sound
// thread while the foreground runs the viewer.
TEST(Program, PlaysTheDemoDiskLiveOnASoundDevice) {
  const std::string source = test::SourceDir().string();
  const auto r = test::RunChild(
      kProgram,
      {"-C", source + "/demo", "--video", "none", "--keys", "wait 4s; Down; wait 500ms; Esc"},
      {"SDL_AUDIODRIVER=dummy"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(r.out, kNotice + "Music: the musicdisk project\nComposed at: Linux, in virtual time\n");
}

TEST(Program, UsageErrorsAndHelp) {
  auto r = test::RunChild(kProgram, {"--no-such-option"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_NE(r.err.find("--no-such-option"), std::string::npos);
  r = test::RunChild(kProgram, {"--keys", "wait forever"});
  EXPECT_EQ(r.exitCode, 64);
  // Checked before any device opens: nothing but the usage error, said once.
  r = test::RunChild(kProgram, {"-C", test::SourceDir().string() + "/demo", "--keys", "wait xyz"},
                     {"SDL_AUDIODRIVER=alsa"});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err, "musicdisk: key script: bad wait time 'xyz'\nTry 'musicdisk --help'.\n");
  r = test::RunChild(kProgram, {"--help"});
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_NE(r.out.find("--virtual"), std::string::npos);
}

TEST(Program, MalformedUltrasndIsReportedOnce) {
  test::TempDisk disk;
  disk.Write("CONFIG.KTZ", "");
  const auto r =
      test::RunChild(kProgram, {"--virtual", "-C", disk.root().string()}, {"ULTRASND=220,1,1,7"});
  EXPECT_EQ(r.exitCode, 0);
  size_t count = 0;
  for (size_t at = r.err.find("ULTRASND"); at != std::string::npos;
       at = r.err.find("ULTRASND", at + 1))
    ++count;
  EXPECT_EQ(count, 1u) << r.err;
}

// A display that cannot be reached: SDL would fall back to its offscreen driver, which shows
// nothing. By default the program says so and goes on without a screen (this is no terminal);
// asked for a window, it says so and exits 1.
TEST(Program, AStaleDisplayIsSaidAndLeftAlone) {
  const std::string demo = test::SourceDir().string() + "/demo";
  // Mesa, loaded by SDL's offscreen driver, keeps memory to the end: not this test's leak.
  const std::vector<std::string> env = {"DISPLAY=:9973", "SDL_AUDIODRIVER=dummy",
                                        "ASAN_OPTIONS=detect_leaks=0"};
  auto r = test::RunChild(kProgram, {"-C", demo, "--keys", "wait 3s; Esc"}, env);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("musicdisk: no window: SDL reached no display (DISPLAY=:9973)"),
            std::string::npos)
      << r.err;
  const std::string noScreen = "musicdisk: no screen";
  ASSERT_NE(r.err.find(noScreen), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(noScreen, r.err.find(noScreen) + 1), std::string::npos) << "said once";
  EXPECT_NE(r.out.find("Music:"), std::string::npos);

  r = test::RunChild(kProgram, {"-C", demo, "--video", "window", "--keys", "Esc"}, env);
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("musicdisk: no window"), std::string::npos) << r.err;
  EXPECT_EQ(r.out, "");  // it did not run
}

}  // namespace
