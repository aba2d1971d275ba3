#include "host/video/still_picture.h"

#include <algorithm>
#include <cstdio>

#include "host/dynlib/ffmpeg.h"
#include "host/video/png_file.h"

namespace host {

std::optional<std::vector<uint32_t>> DrawPicture(const pc::Frame& frame, const Font& font,
                                                 bool narrow, const PictureShape& shape,
                                                 std::string* error) {
  Picture picture(font, narrow, shape);
  const std::vector<uint32_t>& drawn = picture.Draw(frame);
  if (!shape.averaged && shape.screen == shape.size) return drawn;
  std::vector<uint32_t> whole(static_cast<size_t>(shape.size.width) * shape.size.height, 0);
  uint32_t* place = whole.data() + static_cast<size_t>(shape.y) * shape.size.width + shape.x;
  if (!shape.averaged) {
    for (int y = 0; y < shape.screen.height; ++y)
      std::copy_n(drawn.data() + static_cast<size_t>(y) * picture.width(), shape.screen.width,
                  place + static_cast<size_t>(y) * shape.size.width);
    return whole;
  }
  const FfmpegFunctions* ff = Ffmpeg(error);
  if (ff == nullptr) {
    *error = "a picture of that size needs FFmpeg's libraries: " + *error;
    return std::nullopt;
  }
  SwsContext* scaler = ff->sws_getContext(
      picture.width(), picture.height(), AV_PIX_FMT_0RGB32, shape.screen.width, shape.screen.height,
      AV_PIX_FMT_0RGB32, SWS_AREA | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
  if (scaler == nullptr) {
    *error = "FFmpeg's libswscale cannot scale the picture";
    return std::nullopt;
  }
  const uint8_t* source[4] = {reinterpret_cast<const uint8_t*>(drawn.data())};
  const int sourceStride[4] = {picture.width() * 4};
  uint8_t* target[4] = {reinterpret_cast<uint8_t*>(place)};
  const int targetStride[4] = {shape.size.width * 4};
  ff->sws_scale(scaler, source, sourceStride, 0, picture.height(), target, targetStride);
  ff->sws_freeContext(scaler);
  // What the averaging left in the unused byte.
  for (uint32_t& p : whole) p &= 0xFFFFFF;
  return whole;
}

StillPicture::StillPicture(std::string path, pc::Time at, const Font& font, bool narrow,
                           std::optional<PictureSize> size)
    : path_(std::move(path)),
      at_(at),
      wanted_(pc::Vga::FrameShownAt(at)),
      font_(font),
      narrow_(narrow),
      shape_(ShapeFor(narrow, size, /*defaultRepeat=*/1)) {}

bool StillPicture::Write(std::string* error) const {
  if (!frame_) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(at_) / 1e9);
    *error = "the session ended before " + std::string(seconds) + " s: " + path_ + " not written";
    return false;
  }
  const auto pixels = DrawPicture(*frame_, font_, narrow_, shape_, error);
  if (!pixels) return false;
  if (!WritePng(path_, *pixels, static_cast<uint32_t>(shape_.size.width),
                static_cast<uint32_t>(shape_.size.height))) {
    *error = "cannot write " + path_;
    return false;
  }
  return true;
}

}  // namespace host
