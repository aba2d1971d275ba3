// The Debian package as a user gets it: cpack makes it from this build and dpkg-deb unpacks it
// into a scratch folder, where the programs play the demo disk where the package put it. Its
// fields name the project as its maintainer and the packages of what the programs open at run
// time; its desktop entry and metainfo pass their validators; lintian finds no error in it.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/dynlib/ffmpeg.h"
#include "host/dynlib/libarchive.h"
#include "host/dynlib/sdl.h"
#include "host/dynlib/sndfile.h"
#include "tests/support/child_process.h"
#include "tests/support/shell.h"
#include "tests/support/temp_disk.h"

namespace {

namespace fs = std::filesystem;

// The package that holds a file on this system ("libsdl2-2.0-0"), or "" when none does.
std::string PackageHolding(const std::string& file) {
  const auto r =
      test::RunChild("/usr/bin/dpkg-query", {"-S", file.starts_with("/") ? file : "*/" + file});
  if (r.exitCode != 0) return "";
  return r.out.substr(0, r.out.find_first_of(":, "));
}

// The packages a control field names, without their versions.
std::vector<std::string> Named(const std::string& field) {
  std::vector<std::string> names;
  std::istringstream items(field);
  for (std::string item; std::getline(items, item, ',');) {
    const size_t start = item.find_first_not_of(' ');
    if (start == std::string::npos) continue;
    names.push_back(item.substr(start, item.find_first_of(" (", start) - start));
  }
  return names;
}

bool Holds(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

std::string Field(const std::string& deb, const std::string& name) {
  std::string value = test::RunChild("/usr/bin/dpkg-deb", {"-f", deb, name}).out;
  while (!value.empty() && value.back() == '\n') value.pop_back();
  return value;
}

TEST(Package, MadeUnpackedAndPlayedInAScratchFolder) {
  for (const char* tool : {"dpkg-deb", "dpkg-query", "dpkg-shlibdeps", "lintian",
                           "desktop-file-validate", "appstreamcli"})
    if (!test::Have(tool)) GTEST_SKIP() << "needs " << tool;
  test::TempDisk scratch;
  const fs::path out = scratch.root() / "out";
  const auto made = test::RunChild(
      MUSICDISK_CPACK_COMMAND,
      {"-G", "DEB", "--config", std::string(MUSICDISK_BINARY_DIR) + "/CPackConfig.cmake", "-B",
       out.string()});
  ASSERT_EQ(made.exitCode, 0) << made.out << made.err;
  std::string deb;
  for (const auto& e : fs::directory_iterator(out))
    if (e.path().extension() == ".deb") deb = e.path().string();
  ASSERT_TRUE(deb.ends_with(".deb")) << made.out;
  EXPECT_EQ(fs::path(deb).filename().string().substr(0, 16), "musicdisk_" MUSICDISK_VERSION "_");

  EXPECT_EQ(Field(deb, "Package"), "musicdisk");
  EXPECT_EQ(Field(deb, "Version"), MUSICDISK_VERSION);
  EXPECT_TRUE(Field(deb, "Maintainer").starts_with("the musicdisk project <"));
  // What is opened at run time, by the packages that hold it here: SDL2 is needed, the rest
  // recommended.
  const std::vector<std::string> depends = Named(Field(deb, "Depends"));
  const std::vector<std::string> recommends = Named(Field(deb, "Recommends"));
  EXPECT_TRUE(Holds(depends, "libc6"));
  EXPECT_TRUE(Holds(depends, PackageHolding(host::kSdlLibrary.soname)));
  for (const char* file :
       {host::kSndfileLibrary.soname, host::kLibarchiveLibrary.soname, host::kAvutilLibrary.soname,
        host::kAvcodecLibrary.soname, host::kAvformatLibrary.soname, host::kSwscaleLibrary.soname,
        host::kSwresampleLibrary.soname, "/usr/bin/7zz"}) {
    const std::string package = PackageHolding(file);
    EXPECT_FALSE(package.empty()) << file;
    EXPECT_TRUE(Holds(recommends, package)) << file << " in " << package;
  }
  const std::string description = Field(deb, "Description");
  for (const char* reason :
       {"SDL2 for live sound", "FLAC renders", "LHA, RAR", "video renders", "ARJ members"})
    EXPECT_NE(description.find(reason), std::string::npos) << reason;

  // Unpacked as it would be installed, without installing it.
  const fs::path root = scratch.root() / "root";
  const auto unpacked = test::RunChild("/usr/bin/dpkg-deb", {"-x", deb, root.string()});
  ASSERT_EQ(unpacked.exitCode, 0) << unpacked.err;
  const fs::path usr = root / "usr";
  const std::string demo = (usr / "share/musicdisk/demo").string();
  const auto played = test::RunChild((usr / "bin/musicdisk").string(),
                                     {"--virtual", "-C", demo, "--keys", "wait 3s; Esc"});
  EXPECT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(played.err, "");
  EXPECT_NE(played.out.find("Music: the musicdisk project"), std::string::npos) << played.out;
  const auto described =
      test::RunChild((usr / "bin/modplay").string(), {"--info", demo + "/DEMO.XM"});
  EXPECT_EQ(described.exitCode, 0) << described.err;
  EXPECT_NE(described.out.find("Night Bus"), std::string::npos);
  for (const char* file :
       {"share/man/man1/musicdisk.1.gz", "share/man/man1/modplay.1.gz",
        "share/doc/musicdisk/copyright", "share/doc/musicdisk/changelog.gz",
        "share/icons/hicolor/48x48/apps/musicdisk.png",
        "share/bash-completion/completions/musicdisk", "share/zsh/vendor-completions/_modplay"})
    EXPECT_TRUE(fs::is_regular_file(usr / file)) << file;
  // The changelog's last release is the package's.
  gzFile changelog = gzopen((usr / "share/doc/musicdisk/changelog.gz").c_str(), "rb");
  ASSERT_NE(changelog, nullptr);
  char first[64] = {};
  gzgets(changelog, first, sizeof first);
  gzclose(changelog);
  EXPECT_TRUE(std::string(first).starts_with("musicdisk (" MUSICDISK_VERSION ") ")) << first;
  const std::string copyright = test::Slurp(usr / "share/doc/musicdisk/copyright");
  EXPECT_NE(copyright.find("License: Expat"), std::string::npos);
  EXPECT_NE(copyright.find("License: OFL-1.1"), std::string::npos);

  // The desktop entry opens a folder or an archive; from the menu it plays the package's demo.
  const fs::path desktop = usr / "share/applications/musicdisk.desktop";
  const std::string entry = test::Slurp(desktop);
  EXPECT_NE(entry.find("\nExec=musicdisk %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nPath=/usr/share/musicdisk/demo\n"), std::string::npos) << entry;
  for (const char* type : {"application/zip;", "application/x-arj;", "application/x-lha;"})
    EXPECT_NE(entry.find(type), std::string::npos) << type;
  const auto validDesktop = test::RunChild("/usr/bin/desktop-file-validate", {desktop.string()});
  EXPECT_EQ(validDesktop.exitCode, 0) << validDesktop.out << validDesktop.err;
  EXPECT_EQ(validDesktop.out + validDesktop.err, "");
  std::vector<fs::path> metainfo;
  for (const auto& e : fs::directory_iterator(usr / "share/metainfo")) metainfo.push_back(e);
  ASSERT_EQ(metainfo.size(), 1u);
  EXPECT_NE(test::Slurp(metainfo[0]).find("<release version=\"" MUSICDISK_VERSION "\""),
            std::string::npos);
  const auto validMetainfo =
      test::RunChild("/usr/bin/appstreamcli", {"validate", "--no-net", metainfo[0].string()});
  EXPECT_EQ(validMetainfo.exitCode, 0) << validMetainfo.out << validMetainfo.err;

  // lintian: no error; what it warns of stays in the test's log.
  const auto lint = test::RunChild("/usr/bin/lintian", {"--info", deb});
  std::cout << "lintian " << deb << ":\n" << lint.out;
  EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
  EXPECT_EQ(lint.exitCode, 0) << lint.out << lint.err;
}

}  // namespace
