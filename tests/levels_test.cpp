// The level of a run's sound, in both programs: --gain scales what the card plays before it
// is clipped to 16 bits, and --normalize makes a render twice, the second time with the gain
// that puts the first run's loudest sample at -1 dBFS, into a file or a pipe alike.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "host/sound/gain.h"
#include "pc/machine/machine.h"
#include "tests/support/child_process.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"

namespace {

struct Program {
  std::string name;
  std::string path;
  // A four-second render into `file`, with `extra` options.
  std::function<std::vector<std::string>(const std::string& file, std::vector<std::string> extra)>
      args;
};

std::vector<Program> Programs() {
  const std::string demo = (test::SourceDir() / "demo").string();
  return {
      {"musicdisk", std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk",
       [demo](const std::string& file, std::vector<std::string> extra) {
         std::vector<std::string> a = {"-C", demo, "--keys", "wait 4s; Esc", "--render", file};
         a.insert(a.end(), extra.begin(), extra.end());
         return a;
       }},
      {"modplay", std::string(MUSICDISK_BINARY_DIR) + "/tools/modplay/modplay",
       [demo](const std::string& file, std::vector<std::string> extra) {
         std::vector<std::string> a = {"--seconds", "4", "--render", file};
         a.insert(a.end(), extra.begin(), extra.end());
         a.push_back(demo + "/DEMO.XM");
         return a;
       }},
  };
}

// The samples of a 16-bit WAV file as the programs write it (after its 44-byte header).
std::vector<int16_t> Samples(const std::string& bytes) {
  std::vector<int16_t> s;
  for (size_t i = 44; i + 1 < bytes.size(); i += 2)
    s.push_back(static_cast<int16_t>(static_cast<uint8_t>(bytes[i]) |
                                     (static_cast<uint8_t>(bytes[i + 1]) << 8)));
  return s;
}

uint32_t Peak(const std::vector<int16_t>& s) {
  uint32_t peak = 0;
  for (const int16_t v : s) peak = std::max<uint32_t>(peak, static_cast<uint32_t>(std::abs(v)));
  return peak;
}

// The card's own samples through the machine's amplifier: scaled, rounded, clipped. The demo
// does not clip at the card's level, so its samples are the mix itself.
std::vector<int16_t> Scaled(const std::vector<int16_t>& s, int32_t factor) {
  std::vector<int16_t> out;
  for (const int16_t v : s) {
    const int64_t scaled = (int64_t{v} * factor + pc::kUnityOutputGain / 2) >> 16;
    out.push_back(static_cast<int16_t>(std::clamp<int64_t>(scaled, -32768, 32767)));
  }
  return out;
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(Levels, AGainScalesWhatTheCardPlaysBeforeItIsClipped) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    test::TempDisk out;
    const std::string own = (out.root() / "own.wav").string();
    auto r = test::RunChild(program.path, program.args(own, {}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int16_t> card = Samples(out.Read("own.wav"));
    ASSERT_GT(Peak(card), 1000u);
    ASSERT_LT(Peak(card), 32767u) << "the demo does not clip on the card";
    for (const char* db : {"-6", "18"}) {
      const std::string path = (out.root() / "gain.wav").string();
      r = test::RunChild(program.path, program.args(path, {"--gain", db}));
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::vector<int16_t> gained = Samples(out.Read("gain.wav"));
      EXPECT_TRUE(gained == Scaled(card, *host::GainFromText(db))) << db;
      // 18 dB more than a peak above -18 dBFS clips, and the program says so.
      const bool clips = int64_t{Peak(card)} * *host::GainFromText(db) > int64_t{32767} << 16;
      EXPECT_EQ(Has(r.err, program.name + ": the gain clipped "), clips) << r.err;
      EXPECT_EQ(clips, db[0] != '-') << Peak(card);
    }
  }
}

TEST(Levels, ANormalizedRenderPeaksAtMinusOneDbfsInAFileAndInAPipe) {
  for (const Program& program : Programs()) {
    SCOPED_TRACE(program.name);
    test::TempDisk out;
    auto r = test::RunChild(program.path, program.args((out.root() / "own.wav").string(), {}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<int16_t> card = Samples(out.Read("own.wav"));
    r = test::RunChild(program.path,
                       program.args((out.root() / "normal.wav").string(), {"--normalize"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.err, program.name + ": the loudest sample, at ")) << r.err;
    EXPECT_TRUE(Has(r.err, " dB to -1.0 dBFS\n")) << r.err;
    const std::vector<int16_t> normal = Samples(out.Read("normal.wav"));
    EXPECT_TRUE(normal == Scaled(card, host::NormalizingGain(Peak(card))));
    EXPECT_NEAR(host::PeakDecibels(Peak(normal)), -1.0, 0.01);
    EXPECT_LE(host::PeakDecibels(Peak(normal)), -1.0);

    // Into a pipe, which is opened once and written once: the second run's sound alone.
    const std::string pipe = (out.root() / "pipe.wav").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
      std::ifstream in(pipe, std::ios::binary);
      read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    r = test::RunChild(program.path, program.args(pipe, {"--normalize"}));
    reader.join();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Samples(read) == normal);
  }
}

}  // namespace
