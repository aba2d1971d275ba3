#include "pc/memory/memory.h"

#include <algorithm>
#include <cstring>

namespace pc {

namespace {

bool TouchesTextPlane(uint32_t a, size_t n) {
  a &= kAddressMask;
  return n > 0 &&
         (a + n > kMemorySize || (a < kTextPlaneBase + kTextPlaneSize && a + n > kTextPlaneBase));
}

}  // namespace

void Memory::Read(uint32_t a, std::span<uint8_t> out) const {
  size_t done = 0;
  while (done < out.size()) {
    const uint32_t at = (a + static_cast<uint32_t>(done)) & kAddressMask;
    const size_t n = std::min<size_t>(out.size() - done, kMemorySize - at);
    std::memcpy(out.data() + done, bytes_.data() + at, n);
    done += n;
  }
}

void Memory::Write(uint32_t a, std::span<const uint8_t> in) {
  std::unique_lock<SharedLock> guard;
  if (textPlaneLock_ != nullptr && TouchesTextPlane(a, in.size()))
    guard = std::unique_lock(*textPlaneLock_);
  size_t done = 0;
  while (done < in.size()) {
    const uint32_t at = (a + static_cast<uint32_t>(done)) & kAddressMask;
    const size_t n = std::min<size_t>(in.size() - done, kMemorySize - at);
    std::memcpy(bytes_.data() + at, in.data() + done, n);
    done += n;
  }
}

void Memory::Fill(uint32_t a, uint32_t count, uint8_t value) {
  std::unique_lock<SharedLock> guard;
  if (textPlaneLock_ != nullptr && TouchesTextPlane(a, count))
    guard = std::unique_lock(*textPlaneLock_);
  for (uint32_t i = 0; i < count; ++i) Write8(a + i, value);
}

}  // namespace pc
