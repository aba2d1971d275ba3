#pragma once
// Bits of a compressed member, least significant bit of each byte first, as every PKZIP method
// packs them. Bits past the end read as zeros, and the reader remembers that it ran past the
// end once such bits are taken, so a decoder can tell "the data ends early" from a bad code.
#include <cstddef>
#include <cstdint>
#include <span>

namespace host::archive {

class BitReader {
 public:
  explicit BitReader(std::span<const uint8_t> in) : in_(in) {}

  // The next n bits (n <= 32) without taking them.
  uint32_t Peek(unsigned n) {
    Fill();
    return static_cast<uint32_t>(n == 32 ? bits_ : bits_ & ((uint64_t{1} << n) - 1));
  }
  void Skip(unsigned n) {
    bits_ >>= n;
    count_ -= n;  // may go below zero only through the zeros past the end
    taken_ += n;
  }
  uint32_t Take(unsigned n) {
    const uint32_t v = Peek(n);
    Skip(n);
    return v;
  }
  // True once a bit past the end of the data has been taken.
  bool overrun() const { return taken_ > 8 * in_.size(); }
  // Bytes not yet reached.
  size_t bytesLeft() const { return in_.size() - at_; }

 private:
  void Fill() {
    // Keeps at least 32 bits at hand: real ones while there are, then zeros.
    while (count_ <= 56 && at_ < in_.size()) {
      bits_ |= uint64_t{in_[at_++]} << count_;
      count_ += 8;
    }
    if (count_ < 32) count_ = 64;  // past the end: the buffer's high bits are zeros already
  }

  std::span<const uint8_t> in_;
  size_t at_ = 0;
  uint64_t bits_ = 0;
  int count_ = 0;  // bits in bits_ (zeros past the end included)
  uint64_t taken_ = 0;
};

}  // namespace host::archive
