#pragma once
// Character shapes for the text screen: 256 glyphs of 8 x 16 pixels, one byte a line, bit 7
// the leftmost pixel. Built in (from Terminus Font, see host/screen/fonts/OFL.txt), or loaded
// from a PSF file (version 1 or 2, gzip-compressed or not) of 8-pixel-wide, 16-line glyphs.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

inline constexpr int kGlyphLines = 16;

extern const std::array<uint8_t, 256 * kGlyphLines> kBuiltinGlyphs;

struct Font {
  std::array<uint8_t, 256 * kGlyphLines> glyphs{};
  uint8_t Line(uint8_t character, int line) const { return glyphs[character * kGlyphLines + line]; }
};

Font BuiltinFont();

// The most a font file holds once unpacked: 512 glyphs of 16 bytes and a Unicode table are
// far less.
inline constexpr size_t kMaxFontBytes = 64 * 1024;

// The font in a PSF file, gzip-packed or not; a regular file only. On failure nullopt and a
// message in `error`.
std::optional<Font> LoadPsfFont(const std::string& path, std::string* error);
// The same from the file's bytes (already unpacked).
std::optional<Font> ParsePsfFont(const std::string& bytes, std::string* error);

}  // namespace host
