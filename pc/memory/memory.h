#pragma once
// The 1 MB real-mode address space (A20 off: addresses wrap at 1 MB), far pointers, and
// little-endian typed access for records that live in emulated memory.
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "pc/shared_lock.h"
#include "pc/zeroed.h"

namespace pc {

inline constexpr uint32_t kMemorySize = 0x100000;
inline constexpr uint32_t kAddressMask = kMemorySize - 1;

// The colour adapter's 64 KB text plane, as segment 0xB800 reaches it with 16-bit offsets:
// the 32 KB window at 0xB8000 and, behind it, the adapter's own 32 KB (nothing else is there
// in this machine).
inline constexpr uint32_t kTextPlaneBase = 0xB8000;
inline constexpr uint32_t kTextPlaneSize = 0x10000;
constexpr bool InTextPlane(uint32_t a) {
  return a - kTextPlaneBase < kTextPlaneSize;
}

struct FarPtr {
  uint16_t segment = 0;
  uint16_t offset = 0;

  constexpr uint32_t Linear() const {
    return ((static_cast<uint32_t>(segment) << 4) + offset) & kAddressMask;
  }
  // Segment advanced by offset / 16, offset reduced to offset mod 16.
  constexpr FarPtr Normalised() const {
    return {static_cast<uint16_t>(segment + (offset >> 4)), static_cast<uint16_t>(offset & 0x0F)};
  }
  constexpr FarPtr operator+(uint16_t n) const {
    return {segment, static_cast<uint16_t>(offset + n)};
  }
  constexpr bool IsNull() const { return segment == 0 && offset == 0; }
  static constexpr FarPtr FromLinear(uint32_t linear) {
    return {static_cast<uint16_t>((linear >> 4) & 0xFFFF), static_cast<uint16_t>(linear & 0x0F)};
  }
  bool operator==(const FarPtr&) const = default;
};

class Memory {
 public:
  Memory() : bytes_(kMemorySize) {}

  uint8_t Read8(uint32_t a) const { return bytes_[a & kAddressMask]; }
  void Write8(uint32_t a, uint8_t v) {
    a &= kAddressMask;
    if (InTextPlane(a) && textPlaneLock_ != nullptr) {
      std::lock_guard guard(*textPlaneLock_);
      bytes_[a] = v;
    } else {
      bytes_[a] = v;
    }
  }
  uint16_t Read16(uint32_t a) const {
    return static_cast<uint16_t>(Read8(a) | (Read8(a + 1) << 8));
  }
  void Write16(uint32_t a, uint16_t v) {
    Write8(a, static_cast<uint8_t>(v));
    Write8(a + 1, static_cast<uint8_t>(v >> 8));
  }
  uint32_t Read32(uint32_t a) const {
    return static_cast<uint32_t>(Read16(a)) | (static_cast<uint32_t>(Read16(a + 2)) << 16);
  }
  void Write32(uint32_t a, uint32_t v) {
    Write16(a, static_cast<uint16_t>(v));
    Write16(a + 2, static_cast<uint16_t>(v >> 16));
  }

  uint8_t Read8(FarPtr p) const { return Read8(p.Linear()); }
  void Write8(FarPtr p, uint8_t v) { Write8(p.Linear(), v); }

  // Block copies; they wrap at 1 MB like the bytes they are made of.
  void Read(uint32_t a, std::span<uint8_t> out) const;
  void Write(uint32_t a, std::span<const uint8_t> in);
  void Fill(uint32_t a, uint32_t count, uint8_t value);

  // Direct access for devices (the video adapter reads text memory, DMA moves blocks).
  uint8_t* data() { return bytes_.data(); }
  const uint8_t* data() const { return bytes_.data(); }

  // The adapter reads the text plane on the thread that runs the machine, holding this lock;
  // writes to the plane take it too.
  void SetTextPlaneLock(SharedLock* lock) { textPlaneLock_ = lock; }

 private:
  ZeroedVector<uint8_t> bytes_;
  SharedLock* textPlaneLock_ = nullptr;
};

// A record at a fixed place in emulated memory, read and written field by field in
// little-endian order (no casts of raw bytes to structs).
class RecordView {
 public:
  RecordView() = default;
  RecordView(Memory* memory, uint32_t base) : memory_(memory), base_(base) {}

  uint32_t base() const { return base_; }
  Memory* memory() const { return memory_; }
  bool valid() const { return memory_ != nullptr; }

  uint8_t U8(uint32_t off) const { return memory_->Read8(base_ + off); }
  uint16_t U16(uint32_t off) const { return memory_->Read16(base_ + off); }
  uint32_t U32(uint32_t off) const { return memory_->Read32(base_ + off); }
  void SetU8(uint32_t off, uint8_t v) const { memory_->Write8(base_ + off, v); }
  void SetU16(uint32_t off, uint16_t v) const { memory_->Write16(base_ + off, v); }
  void SetU32(uint32_t off, uint32_t v) const { memory_->Write32(base_ + off, v); }

 private:
  Memory* memory_ = nullptr;
  uint32_t base_ = 0;
};

}  // namespace pc
