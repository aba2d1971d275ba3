#include "host/archive/archive.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "host/archive/formats.h"
#include "host/archive/pkzip_methods.h"
#include "tests/support/archive_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/zip_builder.h"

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

std::unique_ptr<Archive> Open(std::vector<uint8_t> bytes, std::string* error = nullptr) {
  Opened o = OpenArchive(Blob::Of(std::make_shared<const Bytes>(std::move(bytes))),
                         std::make_shared<Budget>());
  if (error != nullptr) *error = o.error;
  return std::move(o.archive);
}

// Text that fills Shrink's code table many times over: words drawn from a large vocabulary.
std::vector<uint8_t> Words(size_t count, uint32_t seed) {
  std::vector<std::string> vocabulary;
  for (int i = 0; i < 3000; ++i) {
    std::string w;
    for (uint32_t n = 2 + (seed = seed * 1103515245 + 12345) % 8; n > 0; --n)
      w += static_cast<char>('a' + (seed = seed * 1103515245 + 12345) % 26);
    vocabulary.push_back(w);
  }
  std::string text;
  for (size_t i = 0; i < count; ++i)
    text += vocabulary[(seed = seed * 1103515245 + 12345) % vocabulary.size()] + " ";
  return test::Bytes(text);
}

TEST(ZipFixtures, EveryMethodMadeInCodeDecodes) {
  const std::vector<uint8_t> text = Words(2000, 7);
  const test::ZipMethod methods[] = {test::ZipMethod::kStored, test::ZipMethod::kDeflated,
                                     test::ZipMethod::kShrunk};
  std::vector<test::ZipMember> members;
  for (const auto method : methods)
    members.push_back(
        test::Member("DISK\\M" + std::to_string(static_cast<int>(method)) + ".TXT", text, method));
  members.push_back(test::Member("DISK/EMPTY", {}, test::ZipMethod::kDeflated));
  members.push_back(test::Member("DISK/SUB", {}));
  members.back().folder = true;
  std::string error;
  const auto zip = Open(test::BuildZip(members), &error);
  ASSERT_NE(zip, nullptr) << error;
  EXPECT_STREQ(zip->format(), "ZIP");
  ASSERT_EQ(zip->members().size(), members.size());
  for (size_t i = 0; i < members.size(); ++i) {
    const Member& m = zip->members()[i];
    SCOPED_TRACE(m.name);
    EXPECT_EQ(m.folder, members[i].folder);
    if (m.folder) continue;
    const Extracted e = zip->Extract(i);
    ASSERT_NE(e.bytes, nullptr) << e.error;
    EXPECT_EQ(*e.bytes, members[i].data);
  }
  EXPECT_EQ(zip->members()[0].name, "DISK/M0.TXT");  // backslashes separate too
  EXPECT_EQ(zip->members()[2].method, "Shrunk");
  // The start of a member alone.
  const Extracted start = zip->Extract(1, 10);
  ASSERT_NE(start.bytes, nullptr);
  EXPECT_EQ(*start.bytes, std::vector<uint8_t>(text.begin(), text.begin() + 10));
}

// No real archive fills Shrink's table; the tests' encoder clears it in part whenever it is
// full, and Debian's unzip reads its output as this decoder does.
TEST(Shrink, PartialClearingDecodes) {
  const std::vector<uint8_t> text = Words(40000, 1);
  int clears = 0;
  const std::vector<uint8_t> packed = test::Shrink(text, &clears);
  EXPECT_GE(clears, 10);
  std::vector<uint8_t> out;
  const DecodeError e = Unshrink(packed, text.size(), out);
  ASSERT_FALSE(e.has_value()) << *e;
  EXPECT_EQ(out, text);

  if (!test::Have("unzip")) GTEST_SKIP() << "Debian's unzip is not installed to compare with";
  test::TempDisk disk;
  const auto zip = disk.Write(
      "SHRUNK.ZIP", test::BuildZip({test::Member("DATA.TXT", text, test::ZipMethod::kShrunk)}));
  const auto r = test::RunChild("/usr/bin/unzip", {"-p", zip.string(), "DATA.TXT"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(r.out == std::string(text.begin(), text.end()))
      << r.out.size() << " bytes from unzip";
}

TEST(ZipFixtures, BadMembersSayWhy) {
  const std::vector<uint8_t> text = Words(500, 3);
  using test::ZipMethod;
  struct Case {
    const char* what;
    ZipMethod method;
    void (*spoil)(test::ZipMember&);
    const char* says;
  };
  const Case cases[] = {
      {"encrypted", ZipMethod::kStored, [](test::ZipMember& m) { m.flags = 1; }, "encrypted"},
      {"an unknown method", ZipMethod::kStored, [](test::ZipMember& m) { m.methodNumber = 9; },
       "compressed with Deflate64, which is not read here"},
      {"a wrong CRC", ZipMethod::kDeflated, [](test::ZipMember& m) { m.crc = 0x12345678; },
       "its CRC-32 does not match"},
      {"a bomb's size", ZipMethod::kDeflated, [](test::ZipMember& m) { m.size = 70u << 20; },
       "larger than 64 MB (73400320 bytes), which is refused"},
      {"a Shrink stream cut short", ZipMethod::kShrunk, [](test::ZipMember& m) { m.size = 30000; },
       "the Shrink data ends early"},
      {"a Deflate stream cut short", ZipMethod::kDeflated,
       [](test::ZipMember& m) { m.size = 30000; }, "its Deflate data ends after"},
      {"Implode trees of garbage", ZipMethod::kStored,
       [](test::ZipMember& m) { m.methodNumber = 6; }, "Implode"},
      {"Reduce with a set too large", ZipMethod::kStored,
       [](test::ZipMember& m) {
         m.data.assign(200, 0xFF);
         m.methodNumber = 5;
       },
       "a Reduce follower set of 63 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::ZipMember member = test::Member("A", text, c.method);
    c.spoil(member);
    const auto zip = Open(test::BuildZip({member}));
    ASSERT_NE(zip, nullptr);
    const Extracted e = zip->Extract(0);
    EXPECT_EQ(e.bytes, nullptr);
    EXPECT_NE(e.error.find(c.says), std::string::npos) << e.error;
  }
}

TEST(ZipFixtures, BrokenArchivesAreNamedSo) {
  std::vector<uint8_t> zip = test::BuildZip({test::Member("A.TXT", test::Bytes("hello"))});
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* says;  // null: no archive at all
  };
  std::vector<uint8_t> damaged = zip;
  damaged[Le32(zip, zip.size() - 6)] ^= 0xFF;  // the central directory's signature
  const Case cases[] = {
      {"cut short", std::vector<uint8_t>(zip.begin(), zip.end() - 5),
       "without its central directory"},
      {"a damaged directory", damaged, "its central directory is damaged"},
      {"text", test::Bytes("PK is not enough to be an archive"), nullptr},
      {"nothing", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_EQ(Open(c.bytes, &error), nullptr);
    if (c.says == nullptr) {
      EXPECT_EQ(error, "");
    } else {
      EXPECT_NE(error.find(c.says), std::string::npos) << error;
    }
  }
}

// Members that decode to 60 MB each: the fifth passes the 256 MB an archive may expand to and is
// refused before it is decoded.
TEST(ZipFixtures, AnArchiveBombEndsAtTheBudget) {
  const std::vector<uint8_t> zeros(60u << 20, 0);
  std::vector<test::ZipMember> members;
  for (const char* name : {"Z0", "Z1", "Z2", "Z3", "Z4"}) {
    members.push_back(test::Member(name, {}, test::ZipMethod::kDeflated));
    members.back().packed = members.size() == 1 ? test::Deflated(zeros) : members[0].packed;
    members.back().crc = members.size() == 1 ? test::Crc32Of(zeros) : members[0].crc;
    members.back().size = static_cast<uint32_t>(zeros.size());
  }
  const auto zip = Open(test::BuildZip(members));
  ASSERT_NE(zip, nullptr);
  for (size_t i = 0; i < 4; ++i) EXPECT_NE(zip->Extract(i).bytes, nullptr) << i;
  const Extracted fifth = zip->Extract(4);
  EXPECT_EQ(fifth.bytes, nullptr);
  EXPECT_EQ(fifth.error, "the archive expands beyond 256 MB in all, which is refused");
  EXPECT_LT(zip->budget()->left(), 60u << 20);
}

std::vector<test::ArchiveFile> SomeFiles() {
  std::vector<uint8_t> noise(5000);
  uint32_t x = 1;
  for (uint8_t& b : noise) b = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
  return {{"TEXT.TXT", Words(3000, 5)}, {"SUB/NOISE.BIN", noise}, {"EMPTY", {}}};
}

// Each member, found by name, holds its file.
void ExpectTheFiles(Archive& a, const std::vector<test::ArchiveFile>& files) {
  for (const test::ArchiveFile& f : files) {
    SCOPED_TRACE(f.name);
    const auto& members = a.members();
    const auto m = std::find_if(members.begin(), members.end(),
                                [&](const Member& x) { return x.name == f.name; });
    ASSERT_NE(m, members.end());
    const Extracted e = a.Extract(static_cast<size_t>(m - members.begin()));
    ASSERT_NE(e.bytes, nullptr) << e.error;
    EXPECT_EQ(*e.bytes, f.data);
  }
}

TEST(ArjFixtures, EveryMethodMadeByArjDecodes) {
  if (!test::Have("arj") || !test::Have("7zz")) GTEST_SKIP() << "needs Debian's arj and 7zz";
  for (int method = 0; method <= 4; ++method) {
    SCOPED_TRACE("method " + std::to_string(method));
    std::string error;
    const auto arj = Open(*test::MakeArj(SomeFiles(), method), &error);
    ASSERT_NE(arj, nullptr) << error;
    EXPECT_STREQ(arj->format(), "ARJ");
    EXPECT_EQ(arj->members()[0].method,
              method == 0 ? "Stored" : "method " + std::to_string(method));
    ExpectTheFiles(*arj, SomeFiles());
  }
}

TEST(ArjFixtures, DamageAndAMissing7zzAreNamed) {
  if (!test::Have("arj")) GTEST_SKIP() << "needs Debian's arj";
  std::vector<uint8_t> bytes = *test::MakeArj(SomeFiles(), 1);
  {
    std::vector<uint8_t> damaged = bytes;
    damaged[damaged.size() / 4] ^= 0x55;  // inside TEXT.TXT's data, the first member's
    const auto arj = Open(damaged);
    ASSERT_NE(arj, nullptr);
    const Extracted e = arj->Extract(0);
    EXPECT_EQ(e.bytes, nullptr);
    EXPECT_FALSE(e.error.empty());
  }
  test::TempDisk empty;
  const std::string path = std::getenv("PATH");
  setenv("PATH", empty.root().c_str(), 1);
  const auto arj = Open(bytes);
  const Extracted e = arj->Extract(0);
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(e.bytes, nullptr);
  EXPECT_EQ(e.error,
            "it needs 7-Zip's 7zz program, which is not installed (Debian: apt install 7zip)");
  // Stored members need no program.
  EXPECT_NE(arj->Extract(1).bytes, nullptr);
}

TEST(LibarchiveFormats, WrittenByLibarchiveReadBack) {
  const struct {
    test::WrittenFormat format;
    const char* name;
  } cases[] = {{test::WrittenFormat::k7z, "7z"},
               {test::WrittenFormat::kTar, "tar"},
               {test::WrittenFormat::kTarGzip, "tar (gzip)"},
               {test::WrittenFormat::kIso, "ISO 9660"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto a = Open(test::WriteArchive(c.format, SomeFiles()), &error);
    ASSERT_NE(a, nullptr) << error;
    EXPECT_STREQ(a->format(), c.name);
    ExpectTheFiles(*a, SomeFiles());
  }
}

// ZIP members in methods this program leaves to libarchive, made by Python's zipfile.
TEST(ZipFixtures, BzipAndLzmaMembersThroughLibarchive) {
  if (!test::Have("python3")) GTEST_SKIP() << "needs python3 to write the archive";
  test::TempDisk disk;
  const auto text = disk.Write("TEXT.TXT", Words(3000, 9));
  const auto zip = disk.root() / "OTHER.ZIP";
  ASSERT_EQ(test::Shell("python3 -c \"import zipfile; z = zipfile.ZipFile('" + zip.string() +
                        "', 'w'); d = open('" + text.string() +
                        "', 'rb').read(); z.writestr('B.TXT', d, zipfile.ZIP_BZIP2); "
                        "z.writestr('L.TXT', d, zipfile.ZIP_LZMA)\""),
            0);
  std::string error;
  Blob blob = MapFile(zip.string(), &error);
  const auto a = OpenArchive(std::move(blob), std::make_shared<Budget>());
  ASSERT_NE(a.archive, nullptr) << a.error;
  EXPECT_EQ(a.archive->members()[0].method, "BZIP2");
  EXPECT_EQ(a.archive->members()[1].method, "LZMA");
  ExpectTheFiles(*a.archive, {{"B.TXT", Words(3000, 9)}, {"L.TXT", Words(3000, 9)}});
}

// A self-extracting archive: a DOS program before the archive itself.
TEST(SelfExtracting, AProgramBeforeTheArchiveIsPassedOver) {
  std::vector<uint8_t> program(6000, 0x90);
  program[0] = 'M';
  program[1] = 'Z';
  const auto withProgram = [&](const std::vector<uint8_t>& archive) {
    std::vector<uint8_t> b = program;
    b.insert(b.end(), archive.begin(), archive.end());
    return b;
  };
  std::vector<test::ZipMember> members;
  for (const auto& f : SomeFiles())
    members.push_back(test::Member(f.name, f.data, test::ZipMethod::kDeflated));
  std::string error;
  const auto zip = Open(withProgram(test::BuildZip(members)), &error);
  ASSERT_NE(zip, nullptr) << error;
  ExpectTheFiles(*zip, SomeFiles());
  if (!test::Have("arj") || !test::Have("7zz")) GTEST_SKIP() << "needs Debian's arj and 7zz";
  const auto arj = Open(withProgram(*test::MakeArj(SomeFiles(), 1)), &error);
  ASSERT_NE(arj, nullptr) << error;
  EXPECT_STREQ(arj->format(), "ARJ");
  ExpectTheFiles(*arj, SomeFiles());
}

TEST(MemberNames, ThoseThatClimbOutAreNoNames) {
  struct Case {
    const char* name;
    std::vector<std::string> path;
  };
  const Case cases[] = {
      {"DISK1/TUNE.MOD", {"DISK1", "TUNE.MOD"}},
      {"DISK1\\SUB\\A.TXT", {"DISK1", "SUB", "A.TXT"}},
      {"./A//B/", {"A", "B"}},
      {"../ETC/PASSWD", {}},
      {"A/../../B", {}},
      {"/ETC/PASSWD", {}},
      {"\\ROOT.TXT", {}},
      {"C:\\AUTOEXEC.BAT", {}},
      {"c:x", {}},
      {"BAD\x1b[2J.TXT", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(MemberPath(c.name), c.path);
  }
}

}  // namespace
}  // namespace host::archive
