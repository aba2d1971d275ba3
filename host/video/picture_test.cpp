#include "host/video/picture.h"

#include <gtest/gtest.h>

#include <string>

#include "host/screen/frame_render.h"
#include "host/video/still_picture.h"

namespace host {
namespace {

TEST(Picture, SizesAreReadAsEvenWidthsAndHeights) {
  EXPECT_EQ(ParsePictureSize("1440x1080"), (PictureSize{1440, 1080}));
  EXPECT_EQ(ParsePictureSize("160x100"), (PictureSize{160, 100}));
  EXPECT_EQ(ParsePictureSize("7680x4320"), (PictureSize{7680, 4320}));
  for (const char* bad : {"", "1440", "x", "1440x", "1439x1080", "1440x1081", "158x100",
                          "7682x4320", "+1440x1080", "1440 x1080", "1440x1080 "})
    EXPECT_FALSE(ParsePictureSize(bad)) << bad;
}

// A whole multiple keeps the screen's pixels and says their shape (4:3 on the screen); any
// other size has square pixels and the 4:3 screen centred in it.
TEST(Picture, ShapeForEachSize) {
  struct Case {
    bool narrow;
    std::optional<PictureSize> size;
    int defaultRepeat;
    PictureShape want;
  };
  const Case cases[] = {
      {false, std::nullopt, 2, {{1440, 800}, 20, 27, 0, 0, {1440, 800}, 2, 2, false}},
      {false, std::nullopt, 1, {{720, 400}, 20, 27, 0, 0, {720, 400}, 1, 1, false}},
      {true, std::nullopt, 2, {{1280, 800}, 5, 6, 0, 0, {1280, 800}, 2, 2, false}},
      {false, PictureSize{2160, 1200}, 2, {{2160, 1200}, 20, 27, 0, 0, {2160, 1200}, 3, 3, false}},
      {false, PictureSize{1440, 1080}, 2, {{1440, 1080}, 1, 1, 0, 0, {1440, 1080}, 2, 3, true}},
      {false, PictureSize{1920, 1080}, 2, {{1920, 1080}, 1, 1, 240, 0, {1440, 1080}, 2, 3, true}},
      {true, PictureSize{640, 480}, 2, {{640, 480}, 1, 1, 0, 0, {640, 480}, 1, 2, true}},
      {false, PictureSize{800, 800}, 2, {{800, 800}, 1, 1, 0, 100, {800, 600}, 2, 2, true}},
  };
  for (const Case& c : cases) {
    const PictureShape s = ShapeFor(c.narrow, c.size, c.defaultRepeat);
    SCOPED_TRACE(std::to_string(s.size.width) + "x" + std::to_string(s.size.height));
    EXPECT_EQ(s.size, c.want.size);
    EXPECT_EQ(s.aspectNum, c.want.aspectNum);
    EXPECT_EQ(s.aspectDen, c.want.aspectDen);
    EXPECT_EQ(s.x, c.want.x);
    EXPECT_EQ(s.y, c.want.y);
    EXPECT_EQ(s.screen, c.want.screen);
    EXPECT_EQ(s.repeatX, c.want.repeatX);
    EXPECT_EQ(s.repeatY, c.want.repeatY);
    EXPECT_EQ(s.averaged, c.want.averaged);
  }
}

// A screen of full block characters in 16 colours, one colour a row, each line of a glyph
// visible: what each output line may hold.
pc::Frame Stripes() {
  pc::Frame f;
  for (int i = 0; i < 256; ++i) f.dac[i] = pc::DefaultDacEntry(static_cast<uint8_t>(i));
  for (size_t i = 0; i < f.cells.size(); ++i)
    f.cells[i] = static_cast<uint16_t>(0xDB | ((i / pc::kTextColumns % 16) << 8));
  return f;
}

TEST(Picture, RepeatedPixelsAreTheRenderersPixels) {
  const pc::Frame frame = Stripes();
  std::vector<uint32_t> screen(720 * 400);
  RenderFrame(frame, BuiltinFont(), false, screen.data(), 720);
  Picture picture(BuiltinFont(), false, ShapeFor(false, PictureSize{2160, 1200}, 2));
  const std::vector<uint32_t>& out = picture.Draw(frame);
  ASSERT_EQ(out.size(), 2160u * 1200);
  for (int y = 0; y < 1200; y += 7)
    for (int x = 0; x < 2160; x += 5)
      ASSERT_EQ(out[static_cast<size_t>(y) * 2160 + x], screen[(y / 3) * 720 + x / 3])
          << x << "," << y;
}

// Averaged down from the next whole multiple: between two rows of glyphs at most one line of
// the picture is a mix of both, and every other line is one row's colour as it was.
TEST(Picture, AveragedPicturesStaySharp) {
  const pc::Frame frame = Stripes();
  const std::vector<uint32_t> colours = [&] {
    const auto c = TextColours(frame);
    return std::vector<uint32_t>(c.begin(), c.end());
  }();
  std::string error;
  const PictureShape shape = ShapeFor(false, PictureSize{1440, 1080}, 2);
  const auto pixels = DrawPicture(frame, BuiltinFont(), false, shape, &error);
  ASSERT_TRUE(pixels) << error;
  int mixedInARow = 0, mixed = 0;
  for (int y = 0; y < 1080; ++y) {
    const uint32_t p = (*pixels)[static_cast<size_t>(y) * 1440 + 700];
    const bool pure = std::find(colours.begin(), colours.end(), p) != colours.end();
    mixedInARow = pure ? 0 : mixedInARow + 1;
    mixed += pure ? 0 : 1;
    ASSERT_LE(mixedInARow, 1) << "line " << y;
  }
  EXPECT_GT(mixed, 0) << "the rows' edges do fall between lines";
  EXPECT_LE(mixed, 25) << "one edge a row at most";
}

}  // namespace
}  // namespace host
