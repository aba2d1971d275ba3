#pragma once
// What the fuzz targets share: a module file written to a temporary disk, optionally followed
// by a long run of zeros that takes no space (a file of holes), and a small reader of the
// option bytes that lead some inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "tests/support/temp_disk.h"

namespace fuzz {

// Writes the bytes as `name` and, when `length` is larger, extends the file to it with zeros.
inline void WriteModule(test::TempDisk& disk, std::string_view name, std::span<const uint8_t> bytes,
                        uint64_t length = 0) {
  const auto path =
      disk.Write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  if (length > bytes.size()) std::filesystem::resize_file(path, length);
}

// Takes option bytes off the front of an input; 0 once it has run out.
class Options {
 public:
  Options(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Take() {
    if (at_ >= size_) return 0;
    return data_[at_++];
  }
  std::span<const uint8_t> Rest() const {
    return at_ >= size_ ? std::span<const uint8_t>() : std::span(data_ + at_, size_ - at_);
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The size a decoder is asked for: three option bytes, little-endian, at most 1 MB.
inline size_t SizeAskedFor(Options& o) {
  size_t size = o.Take();
  size |= size_t{o.Take()} << 8;
  size |= size_t{o.Take()} << 16;
  return std::min<size_t>(size, size_t{1} << 20);
}

}  // namespace fuzz
