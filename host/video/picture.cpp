#include "host/video/picture.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <numeric>

#include "host/screen/frame_render.h"

namespace host {

namespace {

std::optional<int> Number(std::string_view s) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
  return v;
}

}  // namespace

std::string FileEnding(std::string_view path) {
  std::string ending = std::filesystem::path(path).extension().string();
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ending;
}

std::optional<PictureSize> ParsePictureSize(std::string_view text) {
  const size_t x = text.find('x');
  if (x == std::string_view::npos) return std::nullopt;
  const auto w = Number(text.substr(0, x)), h = Number(text.substr(x + 1));
  if (!w || !h || *w % 2 != 0 || *h % 2 != 0) return std::nullopt;
  if (*w < 160 || *h < 100 || *w > 7680 || *h > 4320) return std::nullopt;
  return PictureSize{*w, *h};
}

PictureShape ShapeFor(bool narrow, std::optional<PictureSize> size, int defaultRepeat) {
  const int sw = ScreenWidth(narrow), sh = kScreenLines;
  PictureShape s;
  const PictureSize wanted = size.value_or(PictureSize{sw * defaultRepeat, sh * defaultRepeat});
  const int k = wanted.width / sw;
  if (k >= 1 && wanted.width == k * sw && wanted.height == k * sh) {
    // The screen's own pixels, each a k x k block, of the shape the monitor gave them.
    const int g = std::gcd(4 * sh, 3 * sw);
    s.size = s.screen = wanted;
    s.aspectNum = 4 * sh / g;
    s.aspectDen = 3 * sw / g;
    s.repeatX = s.repeatY = k;
    return s;
  }
  // Square pixels: the largest 4:3 place that fits, in steps that keep both sides even.
  const int unit = std::min(wanted.width / 8, wanted.height / 6);
  s.size = wanted;
  s.screen = {8 * unit, 6 * unit};
  s.x = (wanted.width - s.screen.width) / 4 * 2;
  s.y = (wanted.height - s.screen.height) / 4 * 2;
  s.repeatX = (s.screen.width + sw - 1) / sw;
  s.repeatY = (s.screen.height + sh - 1) / sh;
  s.averaged = s.screen.width != s.repeatX * sw || s.screen.height != s.repeatY * sh;
  return s;
}

Picture::Picture(const Font& font, bool narrow, const PictureShape& shape)
    : font_(font),
      narrow_(narrow),
      shape_(shape),
      screen_(static_cast<size_t>(ScreenWidth(narrow)) * kScreenLines),
      repeated_(static_cast<size_t>(width()) * height()) {}

int Picture::width() const {
  return ScreenWidth(narrow_) * shape_.repeatX;
}

int Picture::height() const {
  return kScreenLines * shape_.repeatY;
}

const std::vector<uint32_t>& Picture::Draw(const pc::Frame& frame) {
  const int sw = ScreenWidth(narrow_);
  if (shape_.repeatX == 1 && shape_.repeatY == 1) {
    RenderFrame(frame, font_, narrow_, repeated_.data(), static_cast<size_t>(sw));
    return repeated_;
  }
  RenderFrame(frame, font_, narrow_, screen_.data(), static_cast<size_t>(sw));
  const auto w = static_cast<size_t>(width());
  for (int y = 0; y < kScreenLines; ++y) {
    const uint32_t* in = screen_.data() + static_cast<size_t>(y) * sw;
    uint32_t* out = repeated_.data() + static_cast<size_t>(y) * shape_.repeatY * w;
    for (int x = 0; x < sw; ++x)
      for (int r = 0; r < shape_.repeatX; ++r) out[x * shape_.repeatX + r] = in[x];
    for (int r = 1; r < shape_.repeatY; ++r) std::copy(out, out + w, out + r * w);
  }
  return repeated_;
}

}  // namespace host
