// Reduce: each byte is coded against the set of bytes that follow the byte before it (its
// follower set), and the bytes so made hold runs and copies behind the DLE byte 144.
#include <array>
#include <bit>

#include "host/archive/bit_reader.h"
#include "host/archive/pkzip_methods.h"

namespace host::archive {

namespace {

constexpr uint8_t kDle = 144;

struct FollowerSet {
  uint8_t count = 0;  // 0 to 32 (the count's 6 bits reach 63, which is refused)
  uint8_t indexBits = 0;
  std::array<uint8_t, 32> bytes{};
};

// Bits that hold the values 0 to count - 1 (one for a set of one: the stream always spends one).
uint8_t IndexBits(unsigned count) {
  return count <= 1 ? 1 : static_cast<uint8_t>(std::bit_width(count - 1));
}

}  // namespace

DecodeError Expand(std::span<const uint8_t> in, int factor, size_t size,
                   std::vector<uint8_t>& out) {
  out.clear();
  if (factor < 1 || factor > 4) return "no Reduce factor " + std::to_string(factor);
  out.reserve(size);
  BitReader bits(in);
  std::array<FollowerSet, 256> sets;
  for (int j = 255; j >= 0; --j) {
    FollowerSet& s = sets[static_cast<size_t>(j)];
    const uint32_t count = bits.Take(6);
    if (count > 32) return "a Reduce follower set of " + std::to_string(count) + " bytes";
    s.count = static_cast<uint8_t>(count);
    s.indexBits = IndexBits(count);
    for (uint32_t i = 0; i < count; ++i) s.bytes[i] = static_cast<uint8_t>(bits.Take(8));
  }
  if (bits.overrun()) return "the Reduce data ends early";

  const unsigned lengthBits = 8 - static_cast<unsigned>(factor);
  const uint32_t lengthMask = (1u << lengthBits) - 1;
  uint8_t last = 0;  // the last byte of the first stage
  int state = 0;
  uint32_t v = 0, length = 0;
  while (out.size() < size) {
    // The first stage: one byte, coded against the follower set of the byte before.
    const FollowerSet& s = sets[last];
    uint8_t c;
    if (s.count == 0 || bits.Take(1) != 0) {
      c = static_cast<uint8_t>(bits.Take(8));
    } else {
      const uint32_t i = bits.Take(s.indexBits);
      if (i >= s.count) return "a Reduce follower index beyond its set";
      c = s.bytes[i];
    }
    if (bits.overrun()) return "the Reduce data ends early";
    last = c;

    // The second stage: runs and copies behind DLE.
    switch (state) {
      case 0:
        if (c != kDle) {
          out.push_back(c);
        } else {
          state = 1;
        }
        break;
      case 1:
        if (c == 0) {
          out.push_back(kDle);
          state = 0;
        } else {
          v = c;
          length = c & lengthMask;
          state = length == lengthMask ? 2 : 3;
        }
        break;
      case 2:
        length += c;
        state = 3;
        break;
      default: {
        const size_t distance = (size_t{v >> lengthBits} << 8) + c + 1;
        const size_t n = std::min<size_t>(length + 3, size - out.size());
        // Before the start of the output the data reads as zeros.
        for (size_t k = 0; k < n; ++k) {
          const size_t at = out.size();
          out.push_back(at >= distance ? out[at - distance] : 0);
        }
        state = 0;
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace host::archive
