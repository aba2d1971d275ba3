#include "host/screen/cp437.h"

#include <iterator>

namespace host {

namespace {

// The characters as a code chart: sixteen to a row, the row the code's high digit.
// clang-format off
constexpr char32_t kChart[] =
    U" ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"  // 00
    U"►◄↕‼¶§▬↨↑↓→←∟↔▲▼"  // 10
    U" !\"#$%&'()*+,-./"  // 20
    U"0123456789:;<=>?"  // 30
    U"@ABCDEFGHIJKLMNO"  // 40
    U"PQRSTUVWXYZ[\\]^_"  // 50
    U"`abcdefghijklmno"  // 60
    U"pqrstuvwxyz{|}~⌂"  // 70
    U"ÇüéâäàåçêëèïîìÄÅ"  // 80
    U"ÉæÆôöòûùÿÖÜ¢£¥₧ƒ"  // 90
    U"áíóúñÑªº¿⌐¬½¼¡«»"  // A0
    U"░▒▓│┤╡╢╖╕╣║╗╝╜╛┐"  // B0
    U"└┴┬├─┼╞╟╚╔╩╦╠═╬╧"  // C0
    U"╨╤╥╙╘╒╓╫╪┘┌█▄▌▐▀"  // D0
    U"αßΓπΣσµτΦΘΩδ∞φε∩"  // E0
    U"≡±≥≤⌠⌡÷≈°∙·√ⁿ²■\u00A0";  // F0
// clang-format on
static_assert(std::size(kChart) == 256 + 1);

}  // namespace

const std::array<char32_t, 256> kCp437 = [] {
  std::array<char32_t, 256> t{};
  for (size_t i = 0; i < t.size(); ++i) t[i] = kChart[i];
  return t;
}();

void AppendUtf8(std::string& out, char32_t c) {
  auto put = [&](uint32_t b) { out.push_back(static_cast<char>(b)); };
  const uint32_t u = static_cast<uint32_t>(c);
  if (u < 0x80) {
    put(u);
  } else if (u < 0x800) {
    put(0xC0 | (u >> 6));
    put(0x80 | (u & 0x3F));
  } else if (u < 0x10000) {
    put(0xE0 | (u >> 12));
    put(0x80 | ((u >> 6) & 0x3F));
    put(0x80 | (u & 0x3F));
  } else {
    put(0xF0 | (u >> 18));
    put(0x80 | ((u >> 12) & 0x3F));
    put(0x80 | ((u >> 6) & 0x3F));
    put(0x80 | (u & 0x3F));
  }
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char b : bytes) AppendUtf8(out, kCp437[static_cast<uint8_t>(b)]);
  return out;
}

}  // namespace host
