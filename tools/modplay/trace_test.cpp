// The kept tick traces: every song of tests/traces/ played again and compared line by line.
// UPDATE_TRACES=1 writes them anew instead (for a change meant to alter what the player does;
// its commit says why).
#include "tools/modplay/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/trace_songs.h"

namespace modplay {
namespace {

namespace fs = std::filesystem;

constexpr uintmax_t kTracesBudget = 2u << 20;  // all kept traces together

fs::path TracesDir() {
  return test::SourceDir() / "tests" / "traces";
}

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

struct Kept {
  std::string name;
  fs::path module;  // the demo's file, or empty for a song built in code
};

void PrintTo(const Kept& kept, std::ostream* os) {
  *os << kept.name;
}

std::vector<Kept> KeptTraces() {
  std::vector<Kept> kept = {{"demo", test::SourceDir() / "demo" / "DEMO.XM"}};
  for (const test::TraceSong& s : test::TraceSongs()) kept.push_back({s.name, {}});
  return kept;
}

std::string Trace(const Kept& kept) {
  test::TempDisk disk;
  Options o;
  o.file = kept.module.string();
  for (const test::TraceSong& s : test::TraceSongs()) {
    if (s.name != kept.name) continue;
    o.file = disk.Write(s.file, s.bytes).string();
    o.pit = s.pit;
  }
  Session session(o, 44100, {});
  EXPECT_EQ(session.Load(), player::control::PlayerError::kLoaded);
  EXPECT_TRUE(session.Start());
  return TraceSong(session, 120);
}

class KeptTrace : public testing::TestWithParam<Kept> {};

TEST_P(KeptTrace, PlaysAsKept) {
  const fs::path path = TracesDir() / (GetParam().name + ".trace");
  const std::string trace = Trace(GetParam());
  const char* update = std::getenv("UPDATE_TRACES");
  if (update != nullptr && std::string(update) == "1") {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << trace;
    GTEST_SKIP() << "wrote " << path;
  }
  ASSERT_TRUE(fs::exists(path)) << path << " is missing: UPDATE_TRACES=1 writes it";
  const auto difference = CompareTraces(ReadText(path), trace);
  EXPECT_FALSE(difference.has_value()) << GetParam().name << ": " << difference->Describe();
}

INSTANTIATE_TEST_SUITE_P(ModplayTrace, KeptTrace, testing::ValuesIn(KeptTraces()),
                         [](const auto& info) { return info.param.name; });

TEST(ModplayTrace, KeptTracesAreFewAndSmall) {
  uintmax_t bytes = 0;
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(TracesDir())) {
    bytes += entry.file_size();
    ++files;
  }
  EXPECT_EQ(files, KeptTraces().size()) << "a trace without its song, or a song without it";
  EXPECT_LT(bytes, kTracesBudget);
}

// Each song's trace moves: it plays notes and the card sounds them.
TEST(ModplayTrace, EverySongSoundsOnTheCard) {
  for (const Kept& kept : KeptTraces()) {
    const std::string trace = Trace(kept);
    EXPECT_GT(std::count(trace.begin(), trace.end(), '\n'), 20) << kept.name;
    EXPECT_NE(trace.find(" r "), std::string::npos) << kept.name << ": no voice restarted";
  }
}

TEST(ModplayTrace, ComparisonNamesTheFirstDifference) {
  const std::string header = std::string(kTraceHeader) + "\n";
  const std::string a = header +
                        "0 0 0 6 125 64 | 428 64 128 r 0 1a0 100 3f0 101 f00 0 8 | "
                        "13696 0 92 - 3 0 0 0 0 400 3 5\n"
                        "1 0 0 6 125 64 | 428 64 128 - 0 1a0 100 3f0 108 f00 0 8 | "
                        "13696 0 92 - 3 0 0 0 0 400 3 5\n";
  struct Case {
    std::string from, to;  // replaced in the second trace
    std::string said;      // empty: no difference
  };
  const Case cases[] = {
      {"", "", ""},
      {"1 0 0 6 125 64", "1 0 0 7 125 64", "line 3, tick 1, speed: expected 6, got 7"},
      {"13696 0 92 - 3 0 0 0 0 400 3 5\n1", "13696 0 92 - 3 0 0 0 0 401 3 5\n1",
       "line 2, tick 0, channel 2, current-volume: expected 400, got 401"},
      {"108 f00", "109 f00", "line 3, tick 1, channel 1, current: expected 108, got 109"},
      {"428 64 128 r", "428 64 128 x", "line 2, tick 0, channel 1, action: expected r, got x"},
      {" | 13696 0 92 - 3 0 0 0 0 400 3 5\n1", "\n1",
       "line 2, tick 0, channel count: expected 2, got 1"},
      {"# tick", "# tock",
       "line 1, header: expected " + std::string(kTraceHeader) + ", got " + "# tock" +
           std::string(kTraceHeader).substr(6)},
  };
  for (const Case& c : cases) {
    std::string b = a;
    if (!c.from.empty()) b.replace(b.find(c.from), c.from.size(), c.to);
    const auto d = CompareTraces(a, b);
    EXPECT_EQ(d ? d->Describe() : "", c.said) << c.to;
  }
  // One trace ending early: the line after the shorter one's end.
  const auto d = CompareTraces(a, a.substr(0, a.rfind("1 0 0")));
  ASSERT_TRUE(d.has_value());
  EXPECT_EQ(d->Describe(), "line 3, tick 1, the trace's end: expected a line, got the end");
}

}  // namespace
}  // namespace modplay
