/*
 * Checks that a configuration record is decoded correctly from files of any length and with
 * unusual byte values. Record builds a file image, Cut shortens it, and FromFileBytes turns it
 * into a record whose four accessors are compared with the expected texts. Expected texts with
 * zero bytes get explicit lengths, since a plain literal would end at the first zero.
 */
#include "driver/config_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace driver {
namespace {

using Bytes = std::vector<uint8_t>;

// A whole file: each field's length byte and text, zero padded to 256 bytes.
Bytes Record(const std::vector<std::string>& fields, size_t total = ConfigRecord::kSize) {
  // Each text must be at most 255 characters, as its length is cast to one byte.
  Bytes b(total, 0);
  for (size_t f = 0; f < fields.size(); ++f) {
    b[f * 256] = static_cast<uint8_t>(fields[f].size());
    for (size_t i = 0; i < fields[f].size(); ++i)
      b[f * 256 + 1 + i] = static_cast<uint8_t>(fields[f][i]);
  }
  return b;
}

Bytes Cut(Bytes b, size_t n) {
  b.resize(n);
  return b;
}

struct Case {
  const char* name;
  Bytes file;
  std::string module, music, composed, info;
};

TEST(ConfigRecord, ReadsFieldsFromFilesOfAnyLength) {
  const Bytes full = Record({"SONG.XM", "Someone", "Somewhere 1995", "INFO.ANS"});
  Bytes longer = Record({"A.MOD", "x", "y", "z"}, 1500);
  longer[1024] = 9;  // beyond the record: never read
  // A length byte counts even where the file ends early. Cut to 5 bytes, the first field still has
  // length 7 and reads as SONG and three zeros; cut at 0x204, the third has length 14 and reads as
  // Som and eleven zeros.
  const std::vector<Case> cases = {
      {"empty", {}, "", "", "", ""},
      {"inside the first field", Cut(full, 5), std::string("SONG") + std::string(3, '\0'), "", "",
       ""},
      {"just the first length byte", Cut(full, 1), std::string(7, '\0'), "", "", ""},
      {"ends inside the third field", Cut(full, 0x200 + 4), "SONG.XM", "Someone",
       std::string("Som") + std::string(11, '\0'), ""},
      {"exactly 1024", full, "SONG.XM", "Someone", "Somewhere 1995", "INFO.ANS"},
      {"longer", longer, "A.MOD", "x", "y", "z"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ConfigRecord r = ConfigRecord::FromFileBytes(c.file);
    EXPECT_EQ(r.moduleFileName(), c.module);
    EXPECT_EQ(r.musicCredit(), c.music);
    EXPECT_EQ(r.composedAt(), c.composed);
    EXPECT_EQ(r.infoFileName(), c.info);
  }
}

TEST(ConfigRecord, FieldBytesOfAnyValue) {
  Bytes b(ConfigRecord::kSize, 0xEE);  // bytes after each field's text are ignored
  b[0x000] = 255;
  // Fills offsets 1 to 255, ending just before the second field's length byte at 0x100.
  for (int i = 0; i < 255; ++i) b[1 + i] = static_cast<uint8_t>(i);
  b[0x100] = 0;
  b[0x200] = 3;
  b[0x201] = 0xFF;
  b[0x202] = 0x0D;
  b[0x203] = 0x1A;
  b[0x300] = 1;
  const ConfigRecord r = ConfigRecord::FromFileBytes(b);
  const std::string module = r.moduleFileName();
  ASSERT_EQ(module.size(), 255u);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(static_cast<uint8_t>(module[i]), i);
  EXPECT_EQ(r.musicCredit(), "");
  EXPECT_EQ(r.composedAt(), "\xFF\r\x1A");
  EXPECT_EQ(r.infoFileName(), "\xEE");
}

}  // namespace
}  // namespace driver
