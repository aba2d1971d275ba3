#include "tests/support/zip_builder.h"

#include <zlib.h>

#include <array>
#include <map>

#include "tests/support/byte_writer.h"

namespace test {

namespace {

std::vector<uint8_t> Deflate(std::span<const uint8_t> data) {
  z_stream z{};
  deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::vector<uint8_t> out(deflateBound(&z, data.size()));
  z.next_in = const_cast<Bytef*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  deflate(&z, Z_FINISH);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

class CodeWriter {
 public:
  void Put(uint32_t code, unsigned width) {
    acc_ |= uint64_t{code} << n_;
    n_ += width;
    while (n_ >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc_));
      acc_ >>= 8;
      n_ -= 8;
    }
  }
  void Finish() {
    if (n_ > 0) bytes.push_back(static_cast<uint8_t>(acc_));
  }
  std::vector<uint8_t> bytes;

 private:
  uint64_t acc_ = 0;
  unsigned n_ = 0;
};

}  // namespace

ZipMember Member(std::string name, std::vector<uint8_t> data, ZipMethod method) {
  ZipMember m;
  m.name = std::move(name);
  m.data = std::move(data);
  m.method = method;
  return m;
}

std::vector<uint8_t> Bytes(std::string_view text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

uint32_t Crc32Of(std::span<const uint8_t> data) {
  return static_cast<uint32_t>(
      crc32(crc32(0, nullptr, 0), data.data(), static_cast<uInt>(data.size())));
}

std::vector<uint8_t> Deflated(std::span<const uint8_t> data) {
  return Deflate(data);
}

std::vector<uint8_t> Shrink(std::span<const uint8_t> data, int* clears) {
  constexpr uint32_t kCodes = 8192, kFirstFree = 257;
  std::array<uint32_t, kCodes> prefix{};
  std::array<uint8_t, kCodes> suffix{};
  std::array<bool, kCodes> used{};
  for (uint32_t c = 0; c < 256; ++c) used[c] = true;
  std::map<std::pair<uint32_t, uint8_t>, uint32_t> strings;
  uint32_t next = kFirstFree;
  unsigned width = 9;
  int cleared = 0;
  CodeWriter out;
  const auto emit = [&](uint32_t code) {
    while (code >= (1u << width)) {
      out.Put(256, width);
      out.Put(1, width);
      ++width;
    }
    out.Put(code, width);
  };
  const auto findNext = [&](uint32_t from) {
    while (from < kCodes && used[from]) ++from;
    return from;
  };
  if (data.empty()) return {};
  uint32_t w = data[0];
  for (size_t i = 1; i < data.size(); ++i) {
    const uint8_t c = data[i];
    if (const auto it = strings.find({w, c}); it != strings.end()) {
      w = it->second;
      continue;
    }
    emit(w);
    if (next >= kCodes) {
      // Full: every code no other continues is freed, the lowest taken again first.
      out.Put(256, width);
      out.Put(2, width);
      ++cleared;
      std::array<bool, kCodes> continued{};
      for (uint32_t k = kFirstFree; k < kCodes; ++k)
        if (used[k]) continued[prefix[k]] = true;
      for (uint32_t k = kFirstFree; k < kCodes; ++k) {
        if (!used[k] || continued[k]) continue;
        used[k] = false;
        strings.erase({prefix[k], suffix[k]});
      }
      next = findNext(kFirstFree);
    }
    if (next < kCodes) {
      prefix[next] = w;
      suffix[next] = c;
      used[next] = true;
      strings[{w, c}] = next;
      next = findNext(next + 1);
    }
    w = c;
  }
  emit(w);
  out.Finish();
  if (clears != nullptr) *clears = cleared;
  return out.bytes;
}

std::vector<uint8_t> BuildZip(const std::vector<ZipMember>& members) {
  ByteWriter zip, directory;
  for (const ZipMember& m : members) {
    const std::string name = m.folder && !m.name.ends_with("/") ? m.name + "/" : m.name;
    std::vector<uint8_t> packed;
    if (m.packed) {
      packed = *m.packed;
    } else
      switch (m.method) {
        case ZipMethod::kStored:
          packed = m.data;
          break;
        case ZipMethod::kShrunk:
          packed = Shrink(m.data);
          break;
        case ZipMethod::kDeflated:
          packed = Deflate(m.data);
          break;
      }
    const uint16_t method = m.methodNumber.value_or(static_cast<uint16_t>(m.method));
    const uint32_t crc = m.crc.value_or(Crc32Of(m.data));
    const uint32_t size = m.size.value_or(static_cast<uint32_t>(m.data.size()));
    const auto offset = static_cast<uint32_t>(zip.bytes.size());
    zip.U32(0x04034b50);
    zip.U16(20);
    zip.U16(m.flags);
    zip.U16(method);
    zip.U32(0);  // time and date
    zip.U32(crc);
    zip.U32(static_cast<uint32_t>(packed.size()));
    zip.U32(size);
    zip.U16(static_cast<uint32_t>(name.size()));
    zip.U16(0);
    zip.Text(name, name.size());
    zip.bytes.insert(zip.bytes.end(), packed.begin(), packed.end());

    directory.U32(0x02014b50);
    directory.U16(20);
    directory.U16(20);
    directory.U16(m.flags);
    directory.U16(method);
    directory.U32(0);
    directory.U32(crc);
    directory.U32(static_cast<uint32_t>(packed.size()));
    directory.U32(size);
    directory.U16(static_cast<uint32_t>(name.size()));
    directory.U32(0);  // extra and comment lengths
    directory.U32(0);  // disk, internal attributes
    directory.U32(m.folder ? 0x10 : 0x20);
    directory.U32(offset);
    directory.Text(name, name.size());
  }
  const auto start = static_cast<uint32_t>(zip.bytes.size());
  zip.bytes.insert(zip.bytes.end(), directory.bytes.begin(), directory.bytes.end());
  zip.U32(0x06054b50);
  zip.U32(0);
  zip.U16(static_cast<uint32_t>(members.size()));
  zip.U16(static_cast<uint32_t>(members.size()));
  zip.U32(static_cast<uint32_t>(directory.bytes.size()));
  zip.U32(start);
  zip.U16(0);
  return zip.bytes;
}

}  // namespace test
