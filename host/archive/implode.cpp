// Implode: a sliding dictionary of 4 or 8 KB whose output is coded with two or three
// Shannon-Fano trees (literals when there are three, lengths, the distances' upper six bits).
#include <algorithm>
#include <array>
#include <numeric>

#include "host/archive/bit_reader.h"
#include "host/archive/pkzip_methods.h"

namespace host::archive {

namespace {

constexpr unsigned kLongestCode = 16;
constexpr unsigned kTableBits = 9;  // the first look-up takes this many bits

// A Shannon-Fano tree, for decoding: a table of kTableBits bits whose entries give a value and
// its code's length, or point at a second table for the longer codes that share those bits.
class Tree {
 public:
  // Reads the tree's stored form: a byte count - 1, then bytes of (values - 1, length - 1).
  DecodeError Read(BitReader& bits, unsigned values) {
    const uint32_t stored = bits.Take(8) + 1;
    std::vector<uint8_t> lengths;
    for (uint32_t i = 0; i < stored; ++i) {
      const uint32_t b = bits.Take(8);
      lengths.insert(lengths.end(), (b >> 4) + 1, static_cast<uint8_t>((b & 15) + 1));
      if (lengths.size() > values) break;
    }
    if (bits.overrun()) return "the Implode data ends early";
    if (lengths.size() != values)
      return "an Implode tree of " + std::to_string(lengths.size()) + " values, not " +
             std::to_string(values);
    return Build(lengths);
  }

  // The next value, or kBad for bits that are no code of the tree.
  static constexpr uint16_t kBad = 0xFFFF;
  uint16_t Decode(BitReader& bits) const {
    const Entry e = first_[bits.Peek(kTableBits)];
    if (e.length != 0) {
      bits.Skip(e.length);
      return e.value;
    }
    if (e.value == kBad) return kBad;
    const uint32_t wide = bits.Peek(kLongestCode);
    const Entry s = second_[e.value + (wide >> kTableBits)];
    if (s.length == 0) return kBad;
    bits.Skip(s.length);
    return s.value;
  }

 private:
  struct Entry {
    uint16_t value = kBad;  // the value; or, with length 0, a second table's start (kBad: none)
    uint8_t length = 0;
  };

  // Codes as the format makes them: sorted by length (stable), the longest code all zeros, each
  // shorter one the next higher by the unit of the code after it; stored with their bits
  // reversed, which is the order in which they arrive here.
  DecodeError Build(const std::vector<uint8_t>& lengths) {
    const size_t n = lengths.size();
    std::vector<uint16_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](uint16_t a, uint16_t b) { return lengths[a] < lengths[b]; });
    std::vector<uint32_t> code(n);
    uint32_t c = 0, increment = 0;
    unsigned lastLength = 0;
    for (size_t i = n; i-- > 0;) {
      c += increment;
      const unsigned length = lengths[order[i]];
      if (length != lastLength) {
        lastLength = length;
        increment = 1u << (kLongestCode - length);
      }
      code[order[i]] = c;
    }
    if (c + increment > (1u << kLongestCode)) return "an Implode tree with too many short codes";

    first_.fill({});
    second_.clear();
    for (size_t v = 0; v < n; ++v) {
      const unsigned length = lengths[v];
      const uint32_t reversed = Reverse(code[v]) & ((1u << length) - 1);
      if (length <= kTableBits) {
        for (uint32_t k = reversed; k < first_.size(); k += 1u << length) {
          if (first_[k].value != kBad) return kOverlap;
          first_[k] = {static_cast<uint16_t>(v), static_cast<uint8_t>(length)};
        }
        continue;
      }
      Entry& link = first_[reversed & ((1u << kTableBits) - 1)];
      if (link.length != 0) return kOverlap;
      if (link.value == kBad) {
        link.value = static_cast<uint16_t>(second_.size());
        second_.resize(second_.size() + (1u << (kLongestCode - kTableBits)));
      }
      const uint32_t high = reversed >> kTableBits;
      const unsigned highBits = length - kTableBits;
      for (uint32_t k = high; k < (1u << (kLongestCode - kTableBits)); k += 1u << highBits) {
        Entry& e = second_[link.value + k];
        if (e.value != kBad) return kOverlap;
        e = {static_cast<uint16_t>(v), static_cast<uint8_t>(length)};
      }
    }
    return std::nullopt;
  }

  // An incomplete set of lengths can make one code the start of another.
  static constexpr const char* kOverlap = "an Implode tree whose codes overlap";

  static uint32_t Reverse(uint32_t x) {
    uint32_t r = 0;
    for (unsigned i = 0; i < kLongestCode; ++i) r |= ((x >> i) & 1u) << (kLongestCode - 1 - i);
    return r;
  }

  std::array<Entry, 1u << kTableBits> first_{};
  std::vector<Entry> second_;
};

}  // namespace

DecodeError Explode(std::span<const uint8_t> in, bool largeWindow, bool literalTree, size_t size,
                    std::vector<uint8_t>& out) {
  out.clear();
  out.reserve(size);
  BitReader bits(in);
  Tree literals, lengths, distances;
  if (literalTree) {
    if (auto e = literals.Read(bits, 256)) return e;
  }
  if (auto e = lengths.Read(bits, 64)) return e;
  if (auto e = distances.Read(bits, 64)) return e;
  const unsigned lowBits = largeWindow ? 7 : 6;
  const uint32_t minimumMatch = literalTree ? 3 : 2;
  while (out.size() < size) {
    if (bits.Take(1) != 0) {
      const uint32_t c = literalTree ? literals.Decode(bits) : bits.Take(8);
      if (c == Tree::kBad) return "an Implode literal that is no code of its tree";
      if (bits.overrun()) return "the Implode data ends early";
      out.push_back(static_cast<uint8_t>(c));
      continue;
    }
    const uint32_t low = bits.Take(lowBits);
    const uint32_t high = distances.Decode(bits);
    if (high == Tree::kBad) return "an Implode distance that is no code of its tree";
    const uint32_t length = lengths.Decode(bits);
    if (length == Tree::kBad) return "an Implode length that is no code of its tree";
    uint32_t n = length + minimumMatch;
    if (length == 63) n += bits.Take(8);
    if (bits.overrun()) return "the Implode data ends early";
    const size_t distance = (size_t{high} << lowBits | low) + 1;
    n = static_cast<uint32_t>(std::min<size_t>(n, size - out.size()));
    // Before the start of the output the window holds zeros.
    for (uint32_t k = 0; k < n; ++k) {
      const size_t at = out.size();
      out.push_back(at >= distance ? out[at - distance] : 0);
    }
  }
  return std::nullopt;
}

}  // namespace host::archive
