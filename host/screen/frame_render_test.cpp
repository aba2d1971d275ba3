#include "host/screen/frame_render.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "tests/support/temp_disk.h"

namespace host {
namespace {

// A font whose glyph for 'A' has only its first line full and for 0xC4 the 8th column set;
// everything else is blank.
Font TestFont() {
  Font f;
  f.glyphs['A' * kGlyphLines + 0] = 0xFF;
  f.glyphs[0xC4 * kGlyphLines + 3] = 0x01;
  f.glyphs['B' * kGlyphLines + 3] = 0x01;
  return f;
}

pc::Frame TestFrame() {
  pc::Frame f;
  for (int i = 0; i < 256; ++i) f.dac[i] = pc::DefaultDacEntry(static_cast<uint8_t>(i));
  f.cells.fill(0x0720);
  return f;
}

struct Screen {
  explicit Screen(bool narrow) : width(ScreenWidth(narrow)), pixels(width * kScreenLines) {}
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
  size_t width;
  std::vector<uint32_t> pixels;
};

constexpr uint32_t kBlack = 0x000000, kBlue = 0x0000AA, kBrown = 0xAA5500, kYellow = 0xFFFF55,
                   kGrey = 0xAAAAAA;

TEST(FrameRender, CellsInTheirColours) {
  pc::Frame f = TestFrame();
  f.cells[0] = 'A' | 0x1E00;   // yellow on blue
  f.cells[81] = 'A' | 0x6000;  // black on brown, row 1 column 1
  Screen s(false);
  RenderFrame(f, TestFont(), false, s.pixels.data(), s.width);
  EXPECT_EQ(s.At(0, 0), kYellow);
  EXPECT_EQ(s.At(7, 0), kYellow);
  EXPECT_EQ(s.At(8, 0), kBlue);  // 9th column of a letter: background
  EXPECT_EQ(s.At(0, 1), kBlue);
  EXPECT_EQ(s.At(9, 16), kBlack);
  EXPECT_EQ(s.At(9, 17), kBrown);
  EXPECT_EQ(s.At(30, 30), kBlack);
  EXPECT_EQ(DacToRgb({63, 21, 0}), 0xFF5500u);
}

TEST(FrameRender, NinthColumnRepeatsTheEighthOnlyForLineDrawing) {
  pc::Frame f = TestFrame();
  f.cells[0] = 0xC4 | 0x0700;
  f.cells[1] = 'B' | 0x0700;
  Screen wide(false);
  RenderFrame(f, TestFont(), false, wide.pixels.data(), wide.width);
  EXPECT_EQ(wide.At(7, 3), kGrey);
  EXPECT_EQ(wide.At(8, 3), kGrey);
  EXPECT_EQ(wide.At(9 + 7, 3), kGrey);
  EXPECT_EQ(wide.At(9 + 8, 3), kBlack);
  Screen narrow(true);
  RenderFrame(f, TestFont(), true, narrow.pixels.data(), narrow.width);
  EXPECT_EQ(narrow.At(7, 3), kGrey);
  EXPECT_EQ(narrow.At(8 + 7, 3), kGrey);  // 8-dot cells: B's 8th column at 15
}

TEST(FrameRender, PresetRowScanShiftsThePictureUp) {
  pc::Frame f = TestFrame();
  f.cells[80] = 'A' | 0x0F00;  // row 1: its top line is pixel line 16
  Screen plain(false), shifted(false);
  RenderFrame(f, TestFont(), false, plain.pixels.data(), plain.width);
  f.presetRowScan = 7;
  RenderFrame(f, TestFont(), false, shifted.pixels.data(), shifted.width);
  EXPECT_EQ(plain.At(0, 16), 0xFFFFFFu);
  EXPECT_EQ(shifted.At(0, 9), 0xFFFFFFu);
  EXPECT_EQ(shifted.At(0, 16), kBlack);
  for (int y = 0; y + 7 < kScreenLines; ++y)
    for (int x = 0; x < 720; x += 37)
      ASSERT_EQ(shifted.At(x, y), plain.At(x, y + 7)) << x << "," << y;
}

TEST(FrameRender, BlinkHidesTheForegroundInItsOffPhaseAndFadedDacDarkens) {
  pc::Frame f = TestFrame();
  f.cells[0] = 'A' | 0x9E00;  // blinking yellow on blue
  Screen s(false);
  f.blinkVisible = false;
  RenderFrame(f, TestFont(), false, s.pixels.data(), s.width);
  EXPECT_EQ(s.At(0, 0), kBlue);
  f.blinkVisible = true;
  for (int i = 0; i <= 64; ++i) f.dac[i] = {};
  RenderFrame(f, TestFont(), false, s.pixels.data(), s.width);
  EXPECT_EQ(s.At(0, 0), kBlack);  // every text colour lies in entries 0 to 64
}

TEST(Font, BuiltinHasTheLineDrawingAndBlockShapes) {
  const Font f = BuiltinFont();
  for (int line = 0; line < kGlyphLines; ++line) EXPECT_EQ(f.Line(0xDB, line), 0xFF);  // full block
  EXPECT_EQ(f.Line(0x00, 8), 0);
  int set = 0;
  for (int line = 0; line < kGlyphLines; ++line) set += f.Line(0xC4, line) == 0xFF;
  EXPECT_EQ(set, 1);  // one horizontal line through the cell
}

TEST(Font, PsfVersionsOneAndTwo) {
  std::string psf1 = std::string("\x36\x04\x00\x10", 4) + std::string(256 * 16, '\0');
  psf1[4 + 'A' * 16 + 2] = '\x7E';
  std::string error;
  auto f1 = ParsePsfFont(psf1, &error);
  ASSERT_TRUE(f1) << error;
  EXPECT_EQ(f1->Line('A', 2), 0x7E);

  std::string psf2(32, '\0');
  const uint32_t header[8] = {0x864AB572u, 0, 32, 0, 256, 16, 16, 8};
  for (int i = 0; i < 8; ++i)
    for (int b = 0; b < 4; ++b) psf2[i * 4 + b] = static_cast<char>(header[i] >> (8 * b));
  psf2 += std::string(256 * 16, '\x11');
  auto f2 = ParsePsfFont(psf2, &error);
  ASSERT_TRUE(f2) << error;
  EXPECT_EQ(f2->Line(0xFF, 15), 0x11);

  EXPECT_FALSE(ParsePsfFont("hello", &error));
  EXPECT_EQ(error, "not a PSF font");
  std::string wrongSize = std::string("\x36\x04\x00\x08", 4) + std::string(256 * 8, '\0');
  EXPECT_FALSE(ParsePsfFont(wrongSize, &error));
  EXPECT_NE(error.find("8x16"), std::string::npos);
}

TEST(Font, LoadsTheConsoleFontPackedWithGzip) {
  const std::string path = "/usr/share/consolefonts/default8x16.psf.gz";
  std::string error;
  auto f = LoadPsfFont(path, &error);
  if (!f && error.find("cannot open") != std::string::npos) GTEST_SKIP() << "no " << path;
  ASSERT_TRUE(f) << error;
  EXPECT_EQ(f->Line(0xDB, 8), 0xFF);
  EXPECT_FALSE(LoadPsfFont("/nonexistent/font.psf", &error));
}

// A device, a folder, or a file larger than any font, packed or not, is refused without being
// read to its end.
TEST(Font, OnlyARegularFileOfAFont) {
  test::TempDisk disk;
  std::string big(kMaxFontBytes + 1, '\0');
  big.replace(0, 4, std::string("\x36\x04\x00\x10", 4));
  const std::string plain = disk.Write("big.psf", big).string();
  // 16 MB of zeros, packed into a few KB.
  const std::string packed = (disk.root() / "bomb.psf.gz").string();
  gzFile out = gzopen(packed.c_str(), "wb9");
  ASSERT_NE(out, nullptr);
  const std::string zeros(1 << 20, '\0');
  for (int i = 0; i < 16; ++i) gzwrite(out, zeros.data(), static_cast<unsigned>(zeros.size()));
  gzclose(out);
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {"/dev/zero", "/dev/zero: not a regular file"},
      {disk.root().string(), disk.root().string() + ": not a regular file"},
      {plain, plain + ": more than 64 KB, which no 8x16 PSF font takes"},
      {packed, packed + ": more than 64 KB, which no 8x16 PSF font takes"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(LoadPsfFont(c.path, &error)) << c.path;
    EXPECT_EQ(error, c.error);
  }
}

}  // namespace
}  // namespace host
