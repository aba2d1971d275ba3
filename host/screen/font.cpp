#include "host/screen/font.h"

#include <zlib.h>

#include <filesystem>

namespace host {

namespace {

uint32_t Le32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(b[at])) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 1])) << 8) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 2])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(b[at + 3])) << 24);
}

}  // namespace

Font BuiltinFont() {
  Font f;
  f.glyphs = kBuiltinGlyphs;
  return f;
}

std::optional<Font> ParsePsfFont(const std::string& b, std::string* error) {
  size_t headerSize = 0, glyphCount = 0, glyphBytes = 0, height = 0, width = 8;
  if (b.size() >= 4 && static_cast<uint8_t>(b[0]) == 0x36 && static_cast<uint8_t>(b[1]) == 0x04) {
    headerSize = 4;
    glyphCount = (static_cast<uint8_t>(b[2]) & 0x01) ? 512 : 256;
    glyphBytes = height = static_cast<uint8_t>(b[3]);
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    headerSize = Le32(b, 8);
    glyphCount = Le32(b, 16);
    glyphBytes = Le32(b, 20);
    height = Le32(b, 24);
    width = Le32(b, 28);
  } else {
    *error = "not a PSF font";
    return std::nullopt;
  }
  if (width != 8 || height != kGlyphLines || glyphBytes != kGlyphLines) {
    *error = "the font's glyphs are " + std::to_string(width) + "x" + std::to_string(height) +
             "; 8x16 glyphs are needed";
    return std::nullopt;
  }
  if (glyphCount < 256 || headerSize > b.size() || (b.size() - headerSize) / glyphBytes < 256) {
    *error = "the font has fewer than 256 glyphs";
    return std::nullopt;
  }
  Font f;
  for (size_t i = 0; i < f.glyphs.size(); ++i)
    f.glyphs[i] = static_cast<uint8_t>(b[headerSize + i]);
  return f;
}

// gzread reads plain files as they are, so packed and unpacked fonts load alike.
std::optional<Font> LoadPsfFont(const std::string& path, std::string* error) {
  // A device or a pipe could give bytes without end.
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (ec || !std::filesystem::exists(status)) {
    *error = path + ": cannot open";
    return std::nullopt;
  }
  if (!std::filesystem::is_regular_file(status)) {
    *error = path + ": not a regular file";
    return std::nullopt;
  }
  gzFile file = gzopen(path.c_str(), "rb");
  if (file == nullptr) {
    *error = path + ": cannot open";
    return std::nullopt;
  }
  // Read one byte past the limit, to know a font that is too large; a gzip bomb stops there.
  std::string bytes;
  char chunk[8192];
  int got = 0;
  while (bytes.size() <= kMaxFontBytes && (got = gzread(file, chunk, sizeof chunk)) > 0)
    bytes.append(chunk, static_cast<size_t>(got));
  const bool failed = got < 0;
  gzclose(file);
  if (failed) {
    *error = path + ": cannot read";
    return std::nullopt;
  }
  if (bytes.size() > kMaxFontBytes) {
    *error = path + ": more than 64 KB, which no 8x16 PSF font takes";
    return std::nullopt;
  }
  auto font = ParsePsfFont(bytes, error);
  if (!font) *error = path + ": " + *error;
  return font;
}

}  // namespace host
