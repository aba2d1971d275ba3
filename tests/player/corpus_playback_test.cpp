// Real MOD, S3M and XM songs from the module corpus (fetched on demand, see the corpus
// README): every one loads, plays in virtual time on the emulated card without fault, and runs
// as many rows before it first loops as the file's own order list, patterns, jumps, breaks,
// loops and delays say. Skipped without the corpus.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "player/control/entry_points.h"
#include "player/control/playback.h"
#include "tests/support/mod_structure.h"
#include "tests/support/player_harness.h"
#include "tests/support/row_counter.h"
#include "tests/support/s3m_structure.h"
#include "tests/support/source_dir.h"
#include "tests/support/xm_structure.h"

namespace player {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), {}};
}

bool BytesAre(const std::vector<uint8_t>& b, size_t at, const char* text) {
  return b.size() >= at + std::strlen(text) &&
         std::memcmp(b.data() + at, text, std::strlen(text)) == 0;
}

// The format by signature, whatever the name says, in the order of recognition.
const char* FormatOf(const std::vector<uint8_t>& b) {
  for (const char* mod : {"M.K.", "M!K!", "FLT4", "OCTA"})
    if (BytesAre(b, 1080, mod)) return "MOD";
  if (BytesAre(b, 1081, "CHN") || BytesAre(b, 1082, "CH")) return "MOD";
  if (BytesAre(b, 0x2C, "SCRM")) return "S3M";
  if (BytesAre(b, 0, "Extended Module:")) return "XM";
  return nullptr;
}

std::optional<test::SongWalk> Walk(const std::string& format, const std::vector<uint8_t>& b) {
  if (format == "MOD") return test::WalkModSong(b);
  if (format == "S3M") return test::WalkS3mSong(b);
  // An order's pattern that the file does not hold plays as 64 empty rows.
  return test::WalkXmSong(b);
}

TEST(CorpusPlayback, SongsOfEveryFormatPlayTheirWholeStructure) {
  const fs::path modules = test::CorpusDir() / "modules";
  if (!fs::is_directory(modules)) GTEST_SKIP() << test::CorpusMissing(modules);
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(modules))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());

  std::map<std::string, int> played;
  for (const fs::path& path : files) {
    const std::vector<uint8_t> bytes = ReadFile(path);
    const char* format = FormatOf(bytes);
    if (format == nullptr) continue;
    SCOPED_TRACE(path.string());
    const auto walk = Walk(format, bytes);
    ASSERT_TRUE(walk.has_value());

    pc::MachineConfig config;
    config.diskRoot = path.parent_path().string();
    config.gusIrq = 7;
    test::PlayerHarness h(config);
    Player& p = h.player;
    control::SetGusIrq(p, 7);
    ASSERT_EQ(control::LoadModule(p, path.filename().string(), 0, 0), core::PlayerError::kLoaded);
    control::StartPlayback(p, 255, 36, 1);
    ASSERT_TRUE(p.playing);
    test::RowCounter counter(*h.machine, p, 7);
    const auto start = std::chrono::steady_clock::now();
    const pc::Time t = counter.RunUntilLoop(walk->rowsBeforeLoop);
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(counter.rows, walk->rowsBeforeLoop);
    EXPECT_EQ(counter.loops, walk->stopped ? 0xFF : walk->loops);
    std::printf("%-3s %-36s %2u ch %5u rows %6.1f s of music, %6.0fx real time\n", format,
                path.filename().string().c_str(), p.song.channelsUsed, counter.rows,
                static_cast<double>(t) / pc::kNanosPerSecond, t / 1e9 / wall);
    control::StopPlayback(p);
    control::ShutdownPlayer(p);
    ++played[format];
  }
  // The corpus holds songs of all three formats.
  for (const char* format : {"MOD", "S3M", "XM"}) {
    EXPECT_GT(played[format], 0) << format;
    std::printf("%s: %d songs\n", format, played[format]);
  }
}

}  // namespace
}  // namespace player
