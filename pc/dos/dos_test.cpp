#include "pc/dos/dos.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <numeric>

#include "tests/support/temp_disk.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

class DosFiles : public ::testing::Test {
 protected:
  DosFiles() {
    disk.Write("SONG.XM", "module bytes");
    disk.Write("song.xm", "lower-case twin");
    disk.Write("Music/Tune.MOD", "0123456789");
    disk.Write("music2/A.TXT", "a");
    disk.MakeFolder("Empty");
  }
  test::TempDisk disk;
  Memory memory;
  Dos dos{memory, disk.root(), {}};
};

TEST_F(DosFiles, MapsDosPathsInsideTheDisk) {
  struct Case {
    const char* dosPath;
    const char* host;  // relative to the disk; nullptr when nothing is named
  };
  const Case cases[] = {
      {"SONG.XM", "SONG.XM"},  // exact spelling preferred
      {"song.xm", "song.xm"},  // ... in either case
      {"Song.Xm", "SONG.XM"},  // else the first match ignoring case
      {"music\\tune.mod", "Music/Tune.MOD"},
      {"C:\\MUSIC\\TUNE.MOD", "Music/Tune.MOD"},
      {"d:music/tune.mod", "Music/Tune.MOD"},  // any drive, '/' too
      {"\\MUSIC\\.\\TUNE.MOD", "Music/Tune.MOD"},
      {"MUSIC\\..\\MUSIC2\\A.TXT", "music2/A.TXT"},
      {"..\\..\\SONG.XM", "SONG.XM"},  // '..' at the root stays there
      {"\\..\\MUSIC\\TUNE.MOD", "Music/Tune.MOD"},
      {"MUSIC\\\\TUNE.MOD", "Music/Tune.MOD"},
      {"EMPTY", "Empty"},
      {"\\", ""},
      {"MISSING.XM", nullptr},
      {"NODIR\\TUNE.MOD", nullptr},
      {"SONG.XM\\X", nullptr},  // a file is no folder
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.dosPath);
    const auto mapped = dos.MapPath(c.dosPath);
    if (c.host == nullptr) {
      EXPECT_FALSE(mapped.has_value());
    } else {
      ASSERT_TRUE(mapped.has_value());
      EXPECT_TRUE(fs::equivalent(*mapped, disk.root() / c.host));
      if (*c.host) {
        EXPECT_EQ(mapped->filename().string(), fs::path(c.host).filename().string());
      }
    }
  }
  // The path ends at its zero byte.
  EXPECT_EQ(dos.MapPath(std::string_view("SONG.XM\0X", 9)), disk.root() / "SONG.XM");
}

TEST_F(DosFiles, OpenReportsDosErrors) {
  disk.Write("RO.DAT", "read only");
  fs::permissions(disk.root() / "RO.DAT", fs::perms::owner_read | fs::perms::group_read);
  ASSERT_EQ(mkfifo((disk.root() / "PIPE").c_str(), 0600), 0);
  struct Case {
    const char* dosPath;
    uint8_t mode;
    uint16_t error;
    std::string_view why;  // for the program's own messages
  };
  const Case cases[] = {
      {"SONG.XM", 0, 0, ""},
      {"SONG.XM", 1, 0, ""},
      {"SONG.XM", 2, 0, ""},
      {"RO.DAT", 0, 0, ""},
      {"RO.DAT", 1, dos_error::kAccessDenied, "it is read-only"},
      {"RO.DAT", 2, dos_error::kAccessDenied, "it is read-only"},
      {"MISSING", 0, dos_error::kFileNotFound, "there is no such file"},
      {"NODIR\\X", 0, dos_error::kPathNotFound, "a folder on its path is missing"},
      {"MUSIC", 0, dos_error::kAccessDenied, "it is a folder"},
      {"\\", 0, dos_error::kAccessDenied, "it is a folder"},
      {"PIPE", 0, dos_error::kAccessDenied, "it is not a regular file"},
      {"SONG.XM", 3, dos_error::kInvalidAccessCode, "not a valid access mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.dosPath) + " mode " + std::to_string(c.mode));
    const auto r = dos.Open(c.dosPath, c.mode);
    EXPECT_EQ(r.error, c.error);
    EXPECT_EQ(dos.LastOpenProblem(), c.why);
    if (r.ok()) {
      EXPECT_EQ(r.value, kFirstFileHandle);  // closed again below, so always the first
      EXPECT_EQ(dos.Close(static_cast<uint16_t>(r.value)), 0);
    }
  }
}

TEST_F(DosFiles, HandleTableHasALimit) {
  std::vector<uint16_t> handles;
  for (;;) {
    const auto r = dos.Open("SONG.XM", 0);
    if (!r.ok()) {
      EXPECT_EQ(r.error, dos_error::kTooManyOpenFiles);
      break;
    }
    handles.push_back(static_cast<uint16_t>(r.value));
  }
  ASSERT_EQ(handles.size(), kHandleLimit - kFirstFileHandle);
  EXPECT_EQ(handles.front(), kFirstFileHandle);
  EXPECT_EQ(dos.Close(handles[3]), 0);
  EXPECT_EQ(dos.Close(handles[3]), dos_error::kInvalidHandle);
  EXPECT_EQ(dos.Open("SONG.XM", 0).value, handles[3]);  // the lowest free handle again
  EXPECT_EQ(dos.Close(99), dos_error::kInvalidHandle);
  EXPECT_EQ(dos.Read(42, {0x1000, 0}, 1).error, dos_error::kInvalidHandle);
}

// Reads and seeks on MUSIC\TUNE.MOD ("0123456789"), the same on either medium.
void ReadSeekAndShortReads(Dos& dos, Memory& memory) {
  const auto h = static_cast<uint16_t>(dos.Open("MUSIC\\TUNE.MOD", 0).value);
  memory.Fill(0x20000, 16, 0xEE);
  auto r = dos.Read(h, {0x2000, 0}, 4);
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.value, 4u);
  EXPECT_EQ(memory.Read8(0x20000), '0');
  EXPECT_EQ(memory.Read8(0x20003), '3');
  EXPECT_EQ(memory.Read8(0x20004), 0xEE);

  struct Case {
    int32_t offset;
    uint8_t origin;
    uint16_t error;
    uint32_t position;
  };
  const Case seeks[] = {
      {2, 0, 0, 2},
      {3, 1, 0, 5},
      {-1, 2, 0, 9},
      {-20, 1, dos_error::kSeekError, 0},
      {-11, 2, dos_error::kSeekError, 0},
      {-1, 0, 0, 0xFFFFFFFF},  // from the start the offset is unsigned
      {0, 3, dos_error::kInvalidFunction, 0},
      {100, 0, 0, 100},  // past the end is allowed; reads there give nothing
  };
  uint32_t at = 4;
  for (const Case& c : seeks) {
    SCOPED_TRACE(std::to_string(c.offset) + " from " + std::to_string(c.origin));
    const auto s = dos.Seek(h, c.offset, c.origin);
    EXPECT_EQ(s.error, c.error);
    if (s.ok()) {
      EXPECT_EQ(s.value, c.position);
      at = s.value;
    }
  }
  EXPECT_EQ(at, 100u);
  EXPECT_EQ(dos.Read(h, {0x2000, 0}, 8).value, 0u);
  ASSERT_TRUE(dos.Seek(h, 7, 0).ok());
  r = dos.Read(h, {0x2000, 0x10}, 100);  // short: only 3 bytes are left
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.value, 3u);
  EXPECT_EQ(memory.Read8(0x20010), '7');
  EXPECT_EQ(memory.Read8(0x20012), '9');
  EXPECT_EQ(dos.Write(h, {0x2000, 0}, 1).error, dos_error::kAccessDenied);  // opened to read
  EXPECT_EQ(dos.Close(h), 0);
}

TEST_F(DosFiles, ReadSeekAndShortReads) {
  ReadSeekAndShortReads(dos, memory);
}

TEST_F(DosFiles, ReadWrapsAtOneMegabyte) {
  const auto h = static_cast<uint16_t>(dos.Open("MUSIC\\TUNE.MOD", 0).value);
  EXPECT_EQ(dos.Read(h, {0xFFFF, 0x000D}, 10).value, 10u);  // linear 0xFFFFD
  EXPECT_EQ(memory.Read8(0xFFFFD), '0');
  EXPECT_EQ(memory.Read8(0xFFFFF), '2');
  EXPECT_EQ(memory.Read8(0x00000), '3');
  EXPECT_EQ(memory.Read8(0x00006), '9');
}

TEST_F(DosFiles, TallyCountsReadsTheirBytesAndSeeks) {
  const auto h = static_cast<uint16_t>(dos.Open("MUSIC\\TUNE.MOD", 0).value);
  const Dos::FileTally start = dos.fileTally();
  EXPECT_EQ(dos.Read(h, {0x2000, 0}, 4).value, 4u);
  ASSERT_TRUE(dos.Seek(h, 7, 0).ok());
  EXPECT_EQ(dos.Read(h, {0x2000, 0}, 100).value, 3u);  // short: counted as delivered
  EXPECT_EQ(dos.Read(h, {0x2000, 0}, 10).value, 0u);   // at the end: a read all the same
  std::array<uint8_t, 2> own{};
  ASSERT_TRUE(dos.Seek(h, 0, 0).ok());
  EXPECT_EQ(dos.ReadBytes(h, own).value, 2u);
  EXPECT_EQ(dos.Read(0, {0x2000, 0}, 10).value, 0u);  // a device is no file
  EXPECT_EQ(dos.Seek(h, 0, 3).error, dos_error::kInvalidFunction);
  const Dos::FileTally end = dos.fileTally();
  EXPECT_EQ(end.reads - start.reads, 4u);
  EXPECT_EQ(end.bytesRead - start.bytesRead, 9u);
  EXPECT_EQ(end.seeks - start.seeks, 2u);
}

TEST_F(DosFiles, WriteReachesTheHostFile) {
  const auto h = static_cast<uint16_t>(dos.Open("song.xm", 2).value);
  const std::string text = "NEW";
  memory.Write(0x30000, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(dos.Seek(h, 0, 2).ok());
  EXPECT_EQ(dos.Write(h, {0x3000, 0}, 3).value, 3u);
  EXPECT_EQ(dos.Close(h), 0);
  EXPECT_EQ(disk.Read("song.xm"), "lower-case twinNEW");
  EXPECT_EQ(disk.Read("SONG.XM"), "module bytes");
}

// ---- a medium in memory ----

// A file that cannot be had: the open fails and says why.
class BrokenFile : public MemoryFile {
 public:
  std::shared_ptr<const std::vector<uint8_t>> Contents(std::string* why) override {
    ++asked;
    *why = "TUNE.MOD in DISK.ZIP: CRC-32 mismatch";
    return nullptr;
  }
  int asked = 0;
};

std::shared_ptr<MemoryFile> Held(std::string_view text) {
  return std::make_shared<HeldFile>(std::vector<uint8_t>(text.begin(), text.end()));
}

// The fixture's host folder as a medium in memory, in another order of entries.
std::shared_ptr<MemoryFolder> MediumLikeTheFixture() {
  auto music = std::make_shared<MemoryFolder>();
  music->entries = {{"Tune.MOD", nullptr, Held("0123456789")}};
  auto music2 = std::make_shared<MemoryFolder>();
  music2->entries = {{"A.TXT", nullptr, Held("a")}};
  auto root = std::make_shared<MemoryFolder>();
  root->entries = {{"song.xm", nullptr, Held("lower-case twin")},
                   {"music2", music2, nullptr},
                   {"Music", music, nullptr},
                   {"SONG.XM", nullptr, Held("module bytes")},
                   {"Empty", std::make_shared<MemoryFolder>(), nullptr}};
  return root;
}

class DosMedium : public DosFiles {
 protected:
  Memory mediumMemory;
  Dos medium{mediumMemory, MediumLikeTheFixture(), {}};

  // What an open of the path gives: the error and why, or the file's bytes.
  static std::string Opened(Dos& d, std::string_view dosPath) {
    const auto r = d.Open(dosPath, 0);
    if (!r.ok())
      return "error " + std::to_string(r.error) + ": " + std::string(d.LastOpenProblem());
    std::array<uint8_t, 64> bytes{};
    const auto got = d.ReadBytes(static_cast<uint16_t>(r.value), bytes);
    d.Close(static_cast<uint16_t>(r.value));
    return std::string(bytes.begin(), bytes.begin() + got.value);
  }
};

TEST_F(DosMedium, NamesMatchAsInAHostFolder) {
  const char* paths[] = {"SONG.XM",
                         "song.xm",
                         "Song.Xm",
                         "music\\tune.mod",
                         "C:\\MUSIC\\TUNE.MOD",
                         "d:music/tune.mod",
                         "\\MUSIC\\.\\TUNE.MOD",
                         "MUSIC\\..\\MUSIC2\\A.TXT",
                         "..\\..\\SONG.XM",
                         "MUSIC\\\\TUNE.MOD",
                         "EMPTY",
                         "\\",
                         "MISSING.XM",
                         "NODIR\\TUNE.MOD",
                         "SONG.XM\\X",
                         "MUSIC"};
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Opened(medium, path), Opened(dos, path));
  }
  EXPECT_EQ(Opened(medium, std::string_view("SONG.XM\0X", 9)), "module bytes");
  EXPECT_FALSE(medium.MapPath("SONG.XM").has_value());  // no host file behind it
}

TEST_F(DosMedium, ReadSeekAndShortReads) {
  ReadSeekAndShortReads(medium, mediumMemory);
}

TEST_F(DosMedium, OpensInEveryModeAndRefusesEveryWrite) {
  for (uint8_t mode = 0; mode <= 2; ++mode) {
    SCOPED_TRACE(int{mode});
    const auto r = medium.Open("SONG.XM", mode);
    ASSERT_TRUE(r.ok());
    const auto h = static_cast<uint16_t>(r.value);
    EXPECT_EQ(medium.Write(h, {0x3000, 0}, 3).error,
              mode == 0 ? dos_error::kAccessDenied : dos_error::kWriteProtect);
    EXPECT_EQ(medium.Close(h), 0);
  }
  EXPECT_EQ(Opened(medium, "SONG.XM"), "module bytes");
  EXPECT_EQ(medium.Open("SONG.XM", 3).error, dos_error::kInvalidAccessCode);
  EXPECT_EQ(DosErrorText(dos_error::kWriteProtect), "write-protected disk");
}

TEST_F(DosMedium, AFileThatCannotBeHadFailsItsOpenAndSaysWhy) {
  auto broken = std::make_shared<BrokenFile>();
  auto root = std::make_shared<MemoryFolder>();
  root->entries = {{"TUNE.MOD", nullptr, broken}, {"A.TXT", nullptr, Held("a")}};
  Dos d{mediumMemory, root, {}};
  EXPECT_EQ(d.LastOpenProblem(), "");
  EXPECT_EQ(d.Open("tune.mod", 0).error, dos_error::kInvalidData);
  EXPECT_EQ(d.LastOpenProblem(), "TUNE.MOD in DISK.ZIP: CRC-32 mismatch");
  EXPECT_EQ(d.Open("MISSING", 0).error, dos_error::kFileNotFound);
  EXPECT_EQ(d.LastOpenProblem(), "there is no such file");  // of the last open only
  EXPECT_EQ(d.Open("TUNE.MOD", 0).error, dos_error::kInvalidData);
  EXPECT_EQ(Opened(d, "A.TXT"), "a");
  EXPECT_EQ(d.LastOpenProblem(), "");
  EXPECT_EQ(d.Open("", 0).error, dos_error::kAccessDenied);
  EXPECT_EQ(d.LastOpenProblem(), "it is a folder");
  EXPECT_EQ(broken->asked, 2);  // asked at every open: the file keeps what it made
}

// ---- memory arena ----

class DosArena : public ::testing::Test {
 protected:
  Memory memory;
  Dos dos{memory, ".", {"PATH=C:\\DOS", "ULTRASND=220,1,1,11,7"}};

  uint16_t Largest() {
    const auto r = dos.Allocate(0xFFFF);
    EXPECT_EQ(r.error, dos_error::kInsufficientMemory);
    return r.largest;
  }
};

TEST_F(DosArena, FreeMemoryLiesWhereADosMachineHadIt) {
  const uint16_t largest = Largest();
  const auto block = dos.Allocate(largest);
  ASSERT_TRUE(block.ok());
  EXPECT_GE(block.segment, 0x1A00);
  EXPECT_LE(block.segment, 0x2000);
  EXPECT_EQ(block.segment + largest, kArenaEnd);  // the staging buffer lies inside it
  EXPECT_EQ(dos.Allocate(0xFFFF).largest, 0);
  // The chain in memory: the block's MCB is the last one and belongs to the program.
  const RecordView mcb(&memory, (block.segment - 1u) << 4);
  EXPECT_EQ(mcb.U8(0), 'Z');
  EXPECT_EQ(mcb.U16(1), dos.CurrentPsp());
  EXPECT_EQ(mcb.U16(3), largest);
}

TEST_F(DosArena, AllocateFirstFitFreeAndCoalesce) {
  const uint16_t total = Largest();
  const auto a = dos.Allocate(0x100);
  const auto b = dos.Allocate(0x200);
  const auto c = dos.Allocate(0x300);
  ASSERT_TRUE(a.ok() && b.ok() && c.ok());
  EXPECT_EQ(b.segment, a.segment + 0x101);
  EXPECT_EQ(c.segment, b.segment + 0x201);
  EXPECT_EQ(Largest(), total - 0x603);

  EXPECT_EQ(dos.Free(b.segment), 0);
  EXPECT_EQ(dos.Free(b.segment), dos_error::kInvalidBlock);  // already free
  EXPECT_EQ(dos.Free(b.segment + 1), dos_error::kInvalidBlock);
  const auto d = dos.Allocate(0x80);  // first fit: into b's hole
  EXPECT_EQ(d.segment, b.segment);
  EXPECT_EQ(dos.Free(d.segment), 0);

  EXPECT_EQ(dos.Free(a.segment), 0);  // a and b's hole join
  const auto e = dos.Allocate(0x301);
  EXPECT_EQ(e.segment, a.segment);
  EXPECT_EQ(dos.Free(e.segment), 0);
  EXPECT_EQ(dos.Free(c.segment), 0);  // everything joins again
  EXPECT_EQ(Largest(), total);
}

TEST_F(DosArena, ResizeInPlace) {
  const uint16_t total = Largest();
  const auto a = dos.Allocate(0x100);
  const auto b = dos.Allocate(0x100);
  ASSERT_TRUE(a.ok() && b.ok());

  auto r = dos.Resize(a.segment, 0x101);  // b is in the way
  EXPECT_EQ(r.error, dos_error::kInsufficientMemory);
  EXPECT_EQ(r.largest, 0x100);
  EXPECT_TRUE(dos.Resize(a.segment, 0x40).ok());  // shrink: the rest is free
  EXPECT_EQ(dos.Allocate(0xBF).segment, a.segment + 0x41);

  r = dos.Resize(b.segment, 0xFFFF);  // grow: everything after it
  EXPECT_EQ(r.error, dos_error::kInsufficientMemory);
  EXPECT_EQ(r.largest, total - 0x100 - 1);
  EXPECT_TRUE(dos.Resize(b.segment, r.largest).ok());
  EXPECT_EQ(dos.Allocate(0).error, dos_error::kInsufficientMemory);
  EXPECT_TRUE(dos.Resize(b.segment, 0x10).ok());
  EXPECT_EQ(Largest(), total - 0x101 - 0x11);  // a with its split hole, then b
  EXPECT_EQ(dos.Resize(0x1234, 1).error, dos_error::kInvalidBlock);
}

TEST_F(DosArena, FillingTheLargestBlockReachesTheStagingBufferFirst) {
  // A loader takes the largest block and fills it from its start: it passes paragraph 0x9000
  // while still inside its block.
  const auto block = dos.Allocate(Largest());
  ASSERT_TRUE(block.ok());
  memory.Fill(block.segment << 4, (0x9000u - block.segment) << 4, 0xAB);
  EXPECT_LT(block.segment, 0x9000);
  // Shrunk to what was used, the rest is free again and holds the staging buffer.
  ASSERT_TRUE(dos.Resize(block.segment, 0x9000 - block.segment).ok());
  const auto rest = dos.Allocate(Largest());
  EXPECT_EQ(rest.segment, 0x9001);
  EXPECT_EQ(dos.Free(rest.segment), 0);
  EXPECT_EQ(Largest(), kArenaEnd - 0x9001);
}

TEST_F(DosArena, DamagedChainIsReported) {
  const auto a = dos.Allocate(0x100);
  memory.Write8((a.segment - 1u) << 4, 0x00);
  EXPECT_EQ(dos.Allocate(0x10).error, dos_error::kArenaTrashed);
  EXPECT_EQ(dos.Free(a.segment), dos_error::kArenaTrashed);
}

// ---- PSP and environment ----

std::vector<std::string> EnvironmentStrings(const Memory& memory, const Dos& dos) {
  std::vector<std::string> out;
  uint32_t a = static_cast<uint32_t>(dos.EnvironmentSegment()) << 4;
  for (;;) {
    std::string s;
    while (memory.Read8(a) != 0) s.push_back(static_cast<char>(memory.Read8(a++)));
    ++a;
    if (s.empty()) return out;
    out.push_back(s);
  }
}

TEST(DosEnvironment, BuiltFromTheHostEnvironmentWithinItsLimit) {
  const std::string big(20000, 'x');
  struct Case {
    std::vector<std::string> host;
    std::vector<std::string> block;
  };
  const Case cases[] = {
      {{}, {}},
      {{"PATH=C:\\", "ULTRASND=240,5,5,7,7"}, {"ULTRASND=240,5,5,7,7", "PATH=C:\\"}},
      {{"A=1", "B=2"}, {"A=1", "B=2"}},
      // Entries that would pass 32 KB are left out; ULTRASND never is.
      {{"A=" + big, "B=" + big, "C=3", "ULTRASND=220,1,1,11,7"},
       {"ULTRASND=220,1,1,11,7", "A=" + big, "C=3"}},
  };
  for (const Case& c : cases) {
    Memory memory;
    Dos dos(memory, ".", c.host);
    EXPECT_EQ(memory.Read16((dos.CurrentPsp() << 4) + 0x2C), dos.EnvironmentSegment());
    EXPECT_EQ(memory.Read16(dos.CurrentPsp() << 4), 0x20CD);  // INT 20h
    EXPECT_EQ(EnvironmentStrings(memory, dos), c.block);
    const RecordView mcb(&memory, (dos.EnvironmentSegment() - 1u) << 4);
    EXPECT_EQ(mcb.U8(0), 'M');
    EXPECT_EQ(mcb.U16(1), dos.CurrentPsp());
    EXPECT_LE(mcb.U16(3) * 16u, kEnvironmentLimit);
    size_t bytes = 1;
    for (const auto& s : c.block) bytes += s.size() + 1;
    EXPECT_EQ(mcb.U16(3), std::max<size_t>((bytes + 15) / 16, 1));
  }
}

TEST(DosErrors, HaveTheirWords) {
  EXPECT_EQ(DosErrorText(2), "file not found");
  EXPECT_EQ(DosErrorText(3), "path not found");
  EXPECT_EQ(DosErrorText(5), "access denied");
  EXPECT_EQ(DosErrorText(8), "insufficient memory");
  EXPECT_EQ(DosErrorText(200), "unknown error");
}

}  // namespace
}  // namespace pc
