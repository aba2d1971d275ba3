#include "host/archive/disk_finder.h"

#include <gtest/gtest.h>

#include "tests/support/temp_disk.h"
#include "tests/support/zip_builder.h"

namespace host::archive {
namespace {

using test::Bytes;
using test::Member;

class DiskFinder : public ::testing::Test {
 protected:
  DiskFinder() {
    const auto config = Bytes("\x07TUNE.MOD");
    disk.Write("DISKS.ZIP",
               test::BuildZip(
                   {Member("DISK1/CONFIG.KTZ", config), Member("DISK1/TUNE.MOD", Bytes("tune")),
                    Member("Disk2/config.ktz", config), Member("README.TXT", Bytes("read me"))}));
    const auto inner = test::BuildZip({Member("CONFIG.KTZ", config)});
    disk.Write("COLLECTION.ZIP",
               test::BuildZip({Member("OTHER.TXT", Bytes("other")),
                               Member("MUSDISK3.ZIP", inner, test::ZipMethod::kDeflated)}));
    disk.Write("ONE.ZIP", test::BuildZip({Member("ONLY/DEEP/CONFIG.KTZ", config),
                                          Member("../CONFIG.KTZ", config)}));
    disk.Write("MUSIC.DAT", inner);  // an archive whatever its name
    disk.Write("NOTZIP.ZIP", "PK, but only text");
    disk.Write("PLAIN/CONFIG.KTZ", config);
    disk.Write("EMPTY.ZIP", test::BuildZip({}));
  }
  std::string At(const std::string& relative) const { return (disk.root() / relative).string(); }
  test::TempDisk disk;
};

TEST_F(DiskFinder, PathsReachThroughArchivesAsThroughFolders) {
  struct Case {
    const char* path;
    const char* place;  // the place's path after the disk's folder; null: no place
    const char* error;  // what the path names when not a place: "member", "file", or an error
  };
  const Case cases[] = {
      {"DISKS.ZIP", "DISKS.ZIP", nullptr},
      {"DISKS.ZIP/disk1", "DISKS.ZIP/DISK1", nullptr},   // DOS name matching inside
      {"DISKS.ZIP\\DISK2", "DISKS.ZIP/Disk2", nullptr},  // backslashes separate inside
      {"DISKS.ZIP/DISK1\\", "DISKS.ZIP/DISK1", nullptr},
      {"COLLECTION.ZIP/musdisk3.zip", "COLLECTION.ZIP/MUSDISK3.ZIP", nullptr},
      {"MUSIC.DAT", "MUSIC.DAT", nullptr},
      {"PLAIN", "PLAIN", nullptr},
      {"DISKS.ZIP/README.TXT", nullptr, "member"},
      {"NOTZIP.ZIP", nullptr, "file"},
      {"DISKS.ZIP/NOPE", nullptr, "no NOPE in /"},
      {"COLLECTION.ZIP/MUSDISK3.ZIP/X", nullptr, "/COLLECTION.ZIP/MUSDISK3.ZIP"},
      {"DISKS.ZIP/README.TXT/X", nullptr, "README.TXT is neither a folder nor an archive"},
      {"NOTZIP.ZIP/X", nullptr, "NOTZIP.ZIP is neither a folder nor an archive"},
      {"NOPE", nullptr, "no folder or archive"},
      {"PLAIN/NOPE", nullptr, "no folder or archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Resolved r = ResolvePath(At(c.path));
    if (c.place != nullptr) {
      ASSERT_TRUE(r.place.has_value()) << r.error;
      EXPECT_EQ(r.place->path, At(c.place));
      EXPECT_EQ(r.place->inArchive(), std::string(c.place) != "PLAIN");
      continue;
    }
    EXPECT_FALSE(r.place.has_value());
    if (std::string(c.error) == "member") {
      ASSERT_NE(r.member, nullptr);
      EXPECT_EQ(r.member->member().name, "README.TXT");
    } else if (std::string(c.error) == "file") {
      EXPECT_EQ(r.hostFile, disk.root() / c.path);
    } else {
      EXPECT_TRUE(r.missing);
      EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    }
  }
}

TEST_F(DiskFinder, TheDiskIsTheFolderHoldingConfigKtz) {
  struct Case {
    const char* path;
    std::vector<std::string> disks;
  };
  const Case cases[] = {
      {"PLAIN", {"PLAIN"}},
      {"DISKS.ZIP/DISK1", {"DISKS.ZIP/DISK1"}},
      {"DISKS.ZIP", {"DISKS.ZIP/DISK1", "DISKS.ZIP/Disk2"}},
      {"COLLECTION.ZIP", {"COLLECTION.ZIP/MUSDISK3.ZIP"}},
      {"ONE.ZIP", {"ONE.ZIP/ONLY/DEEP"}},  // not the member that climbs out
      {"EMPTY.ZIP", {}},
      {"",
       {"MUSIC.DAT", "PLAIN", "COLLECTION.ZIP/MUSDISK3.ZIP", "DISKS.ZIP/DISK1", "DISKS.ZIP/Disk2",
        "ONE.ZIP/ONLY/DEEP"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const Resolved r = ResolvePath(At(c.path));
    ASSERT_TRUE(r.place.has_value()) << r.error;
    const Search s = FindDisks(*r.place);
    std::vector<std::string> found;
    for (const Place& p : s.disks) found.push_back(p.path.substr(At("").size()));
    EXPECT_EQ(found, c.disks);
    EXPECT_FALSE(s.bounded);
  }
  const Resolved one = ResolvePath(At("ONE.ZIP"));
  ASSERT_EQ(one.notes.size(), 1u);
  EXPECT_EQ(one.notes[0], "../CONFIG.KTZ in " + At("ONE.ZIP") +
                              ": its name reaches outside the archive, left out");
}

TEST_F(DiskFinder, TheSearchKeepsToItsBounds) {
  const Place top = *ResolvePath(At("ONE.ZIP")).place;
  const Search shallow = FindDisks(top, {}, {1, 10000});
  EXPECT_TRUE(shallow.disks.empty());
  EXPECT_TRUE(shallow.bounded);
  EXPECT_EQ(FindDisks(top, {}, {2, 10000}).disks.size(), 1u);

  const Place all = *ResolvePath(At("")).place;
  const Search few = FindDisks(all, {}, {4, 3});
  EXPECT_TRUE(few.bounded);
  EXPECT_EQ(few.entries, 3u);
}

}  // namespace
}  // namespace host::archive
