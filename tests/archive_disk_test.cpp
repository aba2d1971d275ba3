// The whole musicdisk program playing disks straight from their archives, in virtual time.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/archive_writer.h"
#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_disk.h"
#include "tests/support/zip_builder.h"

namespace {

namespace fs = std::filesystem;

const std::string kProgram = std::string(MUSICDISK_BINARY_DIR) + "/host/musicdisk";
const std::string kCredits =
    "A music disk for Linux, played on an emulated PC.\nCode: the musicdisk project\n"
    "Music: the musicdisk project\nComposed at: Linux, in virtual time\n";

std::vector<uint8_t> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The demo disk's files, under `folder/` when a folder is given.
std::vector<test::ArchiveFile> DemoFiles(const std::string& folder = "") {
  std::vector<test::ArchiveFile> files;
  for (const char* name : {"CONFIG.KTZ", "INFO.ANS", "DEMO.XM"})
    files.push_back({folder + name, ReadFile(test::SourceDir() / "demo" / name)});
  return files;
}

std::vector<uint8_t> Zip(const std::vector<test::ArchiveFile>& files,
                         test::ZipMethod method = test::ZipMethod::kDeflated) {
  std::vector<test::ZipMember> members;
  for (const auto& f : files) members.push_back(test::Member(f.name, f.data, method));
  return test::BuildZip(members);
}

class ArchiveDisk : public ::testing::Test {
 protected:
  // What a render of the disk at `path` sounds like: the WAV file's bytes.
  std::vector<uint8_t> Render(const std::string& path, std::string* err = nullptr) {
    const std::string wav = (out.root() / "out.wav").string();
    fs::remove(wav);
    const auto r = test::RunChild(kProgram, {"--render", wav, "--keys", "wait 3s; Esc", path});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kCredits);
    if (err != nullptr) *err = r.err;
    return ReadFile(wav);
  }
  std::string At(const std::string& name) const { return (disk.root() / name).string(); }
  test::TempDisk disk, out;
};

// The same disk from its folder and from every kind of archive renders the same sound.
TEST_F(ArchiveDisk, PlaysFromEveryKindOfArchiveAsFromItsFolder) {
  const std::vector<uint8_t> folder = Render((test::SourceDir() / "demo").string());
  ASSERT_GT(folder.size(), 100000u);
  disk.Write("DEMO.ZIP", Zip(DemoFiles()));
  disk.Write("SHRUNK.ZIP", Zip(DemoFiles("DEMO/"), test::ZipMethod::kShrunk));
  disk.Write("COLL.ZIP", test::BuildZip({test::Member("NOTES.TXT", test::Bytes("notes")),
                                         test::Member("DISK3.ZIP", Zip(DemoFiles("DISK3/")))}));
  disk.Write("DEMO.7Z", test::WriteArchive(test::WrittenFormat::k7z, DemoFiles()));
  disk.Write("DEMO.TGZ", test::WriteArchive(test::WrittenFormat::kTarGzip, DemoFiles("D/")));
  disk.Write("DEMO.ISO", test::WriteArchive(test::WrittenFormat::kIso, DemoFiles("CD/DEMO/")));
  std::vector<std::string> paths = {
      "DEMO.ZIP", "SHRUNK.ZIP", "SHRUNK.ZIP/demo", "COLL.ZIP", "COLL.ZIP/disk3.zip/DISK3",
      "DEMO.7Z",  "DEMO.TGZ",   "DEMO.ISO"};
  if (const auto arj = test::MakeArj(DemoFiles(), 1); arj && test::Have("7zz")) {
    disk.Write("DEMO.ARJ", *arj);
    paths.push_back("DEMO.ARJ");
  }
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    std::string err;
    EXPECT_TRUE(Render(At(path), &err) == folder);
    EXPECT_EQ(err, "");
  }
}

// A member whose name climbs out of the archive is left out and named, its name's control bytes
// shown, not sent to the terminal; the disk plays without it.
TEST_F(ArchiveDisk, AHostileMemberNameIsLeftOutAndShownHarmless) {
  auto files = DemoFiles();
  files.push_back({"../\x1b]0;owned\x07\x1b[2J.TXT", test::Bytes("climbs out")});
  disk.Write("HOSTILE.ZIP", Zip(files));
  const auto r = test::RunChild(kProgram, {"--virtual", At("HOSTILE.ZIP")});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, kCredits);
  EXPECT_EQ(r.err, "musicdisk: ../\\x1B]0;owned\\x07\\x1B[2J.TXT in " + At("HOSTILE.ZIP") +
                       ": its name reaches outside the archive, left out\n");
}

TEST_F(ArchiveDisk, SeveralDisksAreListedAndNoneIsSaid) {
  disk.Write("DISKS.ZIP",
             test::BuildZip({test::Member("A/CONFIG.KTZ", {}), test::Member("B/CONFIG.KTZ", {})}));
  auto r = test::RunChild(kProgram, {"--virtual", At("DISKS.ZIP")});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err, "musicdisk: " + At("DISKS.ZIP") + " holds 2 disks; name one with -C:\n  " +
                       At("DISKS.ZIP") + "/A\n  " + At("DISKS.ZIP") + "/B\n");
  r = test::RunChild(kProgram, {"--virtual", "-C", At("DISKS.ZIP/b")});
  EXPECT_EQ(r.exitCode, 0) << r.err;

  disk.Write("EMPTY.ZIP", Zip({{"README.TXT", test::Bytes("no disk here")}}));
  r = test::RunChild(kProgram, {"--virtual", At("EMPTY.ZIP")});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "musicdisk: CONFIG.KTZ: file not found (DOS error 2)\nmusicdisk: looked for it in " +
                At("EMPTY.ZIP") +
                " and below; run musicdisk in a music disk's folder, or name it with -C PATH (a "
                "folder or an archive)\n");
}

// Run in a folder without CONFIG.KTZ, the report names the folders and archives beside that
// hold one.
TEST_F(ArchiveDisk, AFolderWithoutADiskNamesTheDisksBesideIt) {
  disk.Write("DISK1/CONFIG.KTZ", "");
  disk.Write("DISK2.ZIP", Zip(DemoFiles("DISK2/")));
  disk.Write("OTHER.ZIP", Zip({{"README.TXT", test::Bytes("no disk here")}}));
  const auto r = test::RunChild(
      "/bin/sh", {"-c", "cd '" + disk.root().string() + "' && exec " + kProgram + " --virtual"});
  EXPECT_EQ(r.exitCode, 2);
  EXPECT_NE(r.err.find("\nmusicdisk: found CONFIG.KTZ in DISK1/ and DISK2.ZIP: name one with -C\n"),
            std::string::npos)
      << r.err;
}

TEST_F(ArchiveDisk, WhatCannotBeReadIsNamedWithWhy) {
  auto files = DemoFiles();
  std::vector<test::ZipMember> members;
  for (const auto& f : files) members.push_back(test::Member(f.name, f.data));
  members[2].crc = 0x12345678;  // DEMO.XM
  disk.Write("BADTUNE.ZIP", test::BuildZip(members));
  auto r = test::RunChild(kProgram, {"--virtual", At("BADTUNE.ZIP")});
  EXPECT_EQ(r.exitCode, 0);
  const std::string note =
      "musicdisk: cannot play DEMO.XM: the file cannot be opened (DEMO.XM in " + At("BADTUNE.ZIP") +
      ": its CRC-32 does not match (the data is damaged))\n";
  EXPECT_EQ(r.err, note + note);

  members[2].crc.reset();
  members[1].crc = 0x12345678;  // INFO.ANS
  disk.Write("BADINFO.ZIP", test::BuildZip(members));
  r = test::RunChild(kProgram, {"--virtual", At("BADINFO.ZIP")});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.err, "musicdisk: INFO.ANS: invalid data (DOS error 13)\nmusicdisk: INFO.ANS in " +
                       At("BADINFO.ZIP") + ": its CRC-32 does not match (the data is damaged)\n");

  const std::vector<uint8_t> zip = Zip(files);
  disk.Write("CUT.ZIP", std::vector<uint8_t>(zip.begin(), zip.begin() + 200));
  r = test::RunChild(kProgram, {"--virtual", At("CUT.ZIP")});
  EXPECT_EQ(r.exitCode, 13);
  EXPECT_EQ(r.err, "musicdisk: " + At("CUT.ZIP") +
                       ": a ZIP without its central directory (the archive is cut short)\n");

  r = test::RunChild(kProgram, {"--virtual", At("NOPE.ZIP/DISK")});
  EXPECT_EQ(r.exitCode, 64);
  EXPECT_EQ(r.err, "musicdisk: no folder or archive " + At("NOPE.ZIP/DISK") +
                       "\nTry 'musicdisk --help'.\n");
}

}  // namespace
