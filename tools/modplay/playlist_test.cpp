// The songs a command line names, the order they play in, and what other formats are called.
#include "tools/modplay/playlist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "tests/support/mod_builder.h"
#include "tests/support/s3m_builder.h"
#include "tests/support/temp_disk.h"
#include "tests/support/xm_builder.h"
#include "tests/support/zip_builder.h"
#include "tools/modplay/other_formats.h"

namespace modplay {
namespace {

std::vector<uint8_t> Xm(const std::string& name) {
  test::XmModule m;
  m.name = name;
  m.patterns = {test::XmPattern{4, {{0, 0, 49, 1}}}};
  test::XmInstrument i;
  test::XmSample s;
  s.data = test::SineWave(100, 30, 10);
  i.samples = {s};
  m.instruments = {i};
  return test::BuildXm(m);
}

// A MOD and an S3M, each known by its signature alone.
std::vector<uint8_t> Mod() {
  test::ModModule m;
  m.patterns = {test::ModPattern{}};
  return test::BuildMod(m);
}
std::vector<uint8_t> S3m() {
  test::S3mModule m;
  m.patterns = {test::S3mPattern{}};
  return test::BuildS3m(m);
}

std::vector<uint8_t> ImpulseTracker() {
  std::vector<uint8_t> b(1200, 0);
  std::copy_n("IMPM", 4, b.begin());
  return b;
}

TEST(Playlist, FilesFoldersAndArchives) {
  test::TempDisk disk;
  const std::string root = disk.root().string();
  // A folder of modules, other files, a folder below it and a ZIP in it; names out of order.
  disk.Write("tunes/b.xm", Xm("b"));
  disk.Write("tunes/A.XM", Xm("A"));
  disk.Write("tunes/c.mod", Mod());
  disk.Write("tunes/d.s3m", S3m());
  disk.Write("tunes/readme.txt", "not a module");
  disk.Write("tunes/deeper/c.xm", Xm("c"));
  disk.Write("tunes/it/song.it", ImpulseTracker());
  disk.Write("tunes/pack.zip", test::BuildZip({test::Member("Z.XM", Xm("z")),
                                               test::Member("DOC.TXT", test::Bytes("text")),
                                               test::Member("SUB/Y.XM", Xm("y"))}));
  disk.Write("songs.zip",
             test::BuildZip({test::Member("TWO.XM", Xm("2")), test::Member("ONE.XM", Xm("1")),
                             test::Member("THREE.MOD", Mod())}));
  const std::vector<uint8_t> inner = test::BuildZip({test::Member("IN.XM", Xm("in"))});
  disk.Write("outer.zip", test::BuildZip({test::Member("INNER.ZIP", inner)}));
  disk.MakeFolder("empty");
  disk.Write("nothing.zip", test::BuildZip({test::Member("A.TXT", test::Bytes("a"))}));
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> songs;  // below the root
  };
  for (const Case& c : {
           Case{{"x.mod", "missing.xm"}, {"x.mod", "missing.xm"}},
           Case{{"tunes"},
                {"tunes/A.XM", "tunes/b.xm", "tunes/c.mod", "tunes/d.s3m", "tunes/deeper/c.xm",
                 "tunes/it/song.it", "tunes/pack.zip/Z.XM", "tunes/pack.zip/SUB/Y.XM"}},
           Case{{"songs.zip"}, {"songs.zip/TWO.XM", "songs.zip/ONE.XM", "songs.zip/THREE.MOD"}},
           Case{{"songs.zip/ONE.XM", "tunes/b.xm"}, {"songs.zip/ONE.XM", "tunes/b.xm"}},
           Case{{"outer.zip"}, {"outer.zip/INNER.ZIP/IN.XM"}},
           Case{{"empty", "nothing.zip"}, {"empty", "nothing.zip"}},
       }) {
    std::vector<std::string> arguments;
    for (const std::string& a : c.arguments) arguments.push_back(root + "/" + a);
    std::vector<std::string> expected;
    for (const std::string& s : c.songs) expected.push_back(root + "/" + s);
    EXPECT_EQ(MakePlaylist(arguments).songs, expected) << c.arguments[0];
  }
}

TEST(Playlist, ShuffledBySeed) {
  EXPECT_EQ(PlayOrder(4, false, 1), (std::vector<size_t>{0, 1, 2, 3}));
  const std::vector<size_t> a = PlayOrder(12, true, 7);
  EXPECT_EQ(PlayOrder(12, true, 7), a) << "the same seed, the same order";
  EXPECT_NE(PlayOrder(12, true, 8), a);
  std::vector<size_t> sorted = a;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, PlayOrder(12, false, 0)) << "every song once";
  EXPECT_NE(a, sorted);
  EXPECT_EQ(PlayOrder(1, true, 3), (std::vector<size_t>{0}));
  EXPECT_TRUE(PlayOrder(0, true, 3).empty());
}

TEST(OtherFormats, KnownBySignature) {
  struct Case {
    size_t at;
    std::string bytes;
    std::string what;  // empty: nothing known
  };
  for (const Case& c : {
           Case{0, "IMPM", "an Impulse Tracker module"},
           Case{0, "MTM\x10", "a MultiTracker module"},
           Case{0, "OKTASONG", "an Oktalyzer module"},
           Case{44, "PTMF", "a PolyTracker module"},
           Case{20, "!Scream!", "a Scream Tracker 2 module"},
           Case{1080, "FLT8", "a MOD of a kind the player does not read"},
           Case{0, "MThd", "a MIDI file"},
           Case{0, "if", "a Composer 669 module"},
           Case{0, "hello", ""},
           Case{1080, "ABCD", ""},
       }) {
    std::vector<uint8_t> start(1084, 0);
    std::copy(c.bytes.begin(), c.bytes.end(), start.begin() + static_cast<ptrdiff_t>(c.at));
    const auto what = OtherFormat(start);
    EXPECT_EQ(what.value_or(""), c.what) << c.bytes;
    EXPECT_EQ(LooksLikeModule(start), !c.what.empty()) << c.bytes;
  }
  // 669's two letters alone are not enough: its counts must fit.
  std::vector<uint8_t> text(200, 'x');
  text[0] = 'i', text[1] = 'f';
  EXPECT_FALSE(OtherFormat(text).has_value());
  EXPECT_TRUE(LooksLikeModule(Xm("x")));
  EXPECT_TRUE(LooksLikeModule(Mod()));
  EXPECT_TRUE(LooksLikeModule(S3m()));
}

}  // namespace
}  // namespace modplay
