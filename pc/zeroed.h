#pragma once
// Large zero-filled blocks (the PC's memory, the card's, the port table) taken from calloc,
// whose fresh pages are already zero: nothing writes them up front, so a render pays
// neither the fill nor the page faults for the parts it never touches.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <type_traits>
#include <vector>

namespace pc {

template <typename T>
struct ZeroedAllocator {
  static_assert(std::is_trivial_v<T>, "zero bytes must be a valid value");
  using value_type = T;
  ZeroedAllocator() = default;
  template <typename U>
  explicit ZeroedAllocator(const ZeroedAllocator<U>&) {}
  T* allocate(size_t n) {
    if (void* p = std::calloc(n, sizeof(T))) return static_cast<T*>(p);
    throw std::bad_alloc();
  }
  void deallocate(T* p, size_t) { std::free(p); }
  // Value-initialising an element is leaving calloc's zeros as they are.
  template <typename U>
  void construct(U*) {}
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
  bool operator==(const ZeroedAllocator&) const = default;
};

template <typename T>
using ZeroedVector = std::vector<T, ZeroedAllocator<T>>;

}  // namespace pc
