#include "host/archive/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/archive/formats.h"
#include "tests/support/source_dir.h"

namespace host::archive {
namespace {

namespace fs = std::filesystem;

struct Listed {
  std::string archive, member, method;
  uint64_t size = 0;
  uint32_t crc = 0;
};

std::vector<Listed> ReadMembers(const fs::path& tsv) {
  std::vector<Listed> rows;
  std::ifstream in(tsv);
  std::string line;
  std::getline(in, line);  // the column names
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Listed l;
    std::string size, crc;
    std::getline(fields, l.archive, '\t');
    std::getline(fields, l.member, '\t');
    std::getline(fields, l.method, '\t');
    std::getline(fields, size, '\t');
    std::getline(fields, crc, '\t');
    l.size = std::stoull(size);
    l.crc = static_cast<uint32_t>(std::stoul(crc, nullptr, 16));
    rows.push_back(l);
  }
  return rows;
}

// Every member of every archive made by the real PKZIP 0.80 to 2.04, ARJ 3.10 and LHA 1.14
// decodes to its size and CRC-32.
TEST(RealArchives, EveryMemberDecodesToItsSizeAndCrc) {
  const fs::path dir = test::ArchivesDir();
  if (!fs::exists(dir / "MEMBERS.tsv")) GTEST_SKIP() << "needs the real archives at " << dir;
  const std::vector<Listed> rows = ReadMembers(dir / "MEMBERS.tsv");
  ASSERT_GT(rows.size(), 100u);
  std::map<std::string, std::unique_ptr<Archive>> opened;
  for (const Listed& row : rows) {
    SCOPED_TRACE(row.archive + " " + row.member + " (" + row.method + ")");
    auto& archive = opened[row.archive];
    if (!archive) {
      std::string error;
      Blob blob = MapFile((dir / row.archive).string(), &error);
      ASSERT_TRUE(error.empty()) << error;
      Opened o = OpenArchive(std::move(blob), std::make_shared<Budget>());
      ASSERT_NE(o.archive, nullptr) << o.error;
      archive = std::move(o.archive);
    }
    const auto& members = archive->members();
    const auto m = std::find_if(members.begin(), members.end(),
                                [&](const Member& x) { return x.name == row.member; });
    ASSERT_NE(m, members.end());
    EXPECT_EQ(m->size, row.size);
    const Extracted e = archive->Extract(static_cast<size_t>(m - members.begin()));
    ASSERT_NE(e.bytes, nullptr) << e.error;
    EXPECT_EQ(e.bytes->size(), row.size);
    EXPECT_EQ(Crc32(*e.bytes), row.crc);
  }
}

}  // namespace
}  // namespace host::archive
