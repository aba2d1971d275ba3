// The probes: each knows its format by signature, refuses what its loader would refuse of the
// header and says why, and judges nothing the file does not hold.
#include "player/load/loader_registry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/xm_builder.h"

namespace player::load {
namespace {

using core::PlayerError;

HeaderBuffer HeaderOf(const std::vector<uint8_t>& file) {
  HeaderBuffer h{};
  std::memcpy(h.data(), file.data(), std::min(file.size(), h.size()));
  return h;
}

// The probe of the first entry that knows the file.
ProbeResult ProbeFile(const std::vector<uint8_t>& file, uint32_t held = kHeaderBufferSize) {
  const HeaderBuffer h = HeaderOf(file);
  for (const LoaderEntry& e : RegisteredLoaders()) {
    ProbeResult r = e.probe(h, held);
    if (r.probe != Probe::kNoMatch) return r;
  }
  return {};
}

void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}

TEST(Probes, RefuseWhatTheLoadWouldAndSayWhy) {
  test::XmModule xm;
  xm.patterns = {test::XmPattern{4, {}}};
  const std::vector<uint8_t> goodXm = test::BuildXm(xm);
  test::S3mModule s3m;
  s3m.patterns = {test::S3mPattern{}};
  const std::vector<uint8_t> goodS3m = test::BuildS3m(s3m);
  test::ModModule mod;
  mod.patterns = {test::ModPattern{}};
  const std::vector<uint8_t> goodMod = test::BuildMod(mod);

  struct Case {
    const char* name;
    std::vector<uint8_t> file;
    Probe probe;
    PlayerError error;
    std::string problem;
  };
  std::vector<Case> cases = {
      {"good MOD", goodMod, Probe::kMatch, PlayerError::kUnknownFormat, ""},
      {"good S3M", goodS3m, Probe::kMatch, PlayerError::kUnknownFormat, ""},
      {"good XM", goodXm, Probe::kMatch, PlayerError::kUnknownFormat, ""},
      {"text", std::vector<uint8_t>(2000, 'a'), Probe::kNoMatch, PlayerError::kUnknownFormat, ""},
  };
  auto changed = [&](const char* name, std::vector<uint8_t> f, auto edit, Probe probe,
                     PlayerError error, std::string problem) {
    edit(f);
    cases.push_back({name, std::move(f), probe, error, std::move(problem)});
  };
  changed(
      "MOD of 0 channels", goodMod, [](auto& f) { std::memcpy(&f[1080], "00CH", 4); },
      Probe::kUnusable, PlayerError::kUnknownFormat,
      "a MOD whose channel count is out of range (1 to 32, in digits)");
  changed(
      "S3M of 300 orders", goodS3m, [](auto& f) { Put16(f, 0x20, 300); }, Probe::kUnusable,
      PlayerError::kUnknownFormat, "an S3M whose order count 300 is out of range (at most 256)");
  changed(
      "XM 1.03", goodXm, [](auto& f) { Put16(f, 0x3A, 0x0103); }, Probe::kUnusable,
      PlayerError::kXmTooOld, "");
  changed(
      "XM of 33 channels", goodXm, [](auto& f) { Put16(f, 0x44, 33); }, Probe::kUnusable,
      PlayerError::kUnknownFormat, "an XM whose channel count 33 is out of range (1 to 32)");
  for (const Case& c : cases) {
    const ProbeResult r = ProbeFile(c.file);
    EXPECT_EQ(r.probe, c.probe) << c.name;
    if (r.probe != Probe::kUnusable) continue;
    EXPECT_EQ(r.error, c.error) << c.name;
    EXPECT_EQ(r.problem, c.problem) << c.name;
  }
}

// A file that ends inside the header the loader needs is a cut file, whatever the zeros after
// its end would say.
TEST(Probes, JudgeNoValueTheFileDoesNotHold) {
  test::XmModule xm;
  xm.patterns = {test::XmPattern{4, {}}};
  const ProbeResult cutXm = ProbeFile(test::BuildXm(xm), 0x30);
  EXPECT_EQ(cutXm.probe, Probe::kMatch);
  EXPECT_GT(cutXm.headerNeeded, 0x30u);
  test::S3mModule s3m;
  s3m.patterns = {test::S3mPattern{}};
  const ProbeResult cutS3m = ProbeFile(test::BuildS3m(s3m), 0x50);
  EXPECT_EQ(cutS3m.probe, Probe::kMatch);
  EXPECT_GT(cutS3m.headerNeeded, 0x50u);
}

}  // namespace
}  // namespace player::load
