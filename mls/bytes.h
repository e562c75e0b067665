#pragma once
// Byte strings of the MLS library: plain bytes for public values, and SecretBytes whose storage is wiped
// whenever it is released (destruction, reallocation, clear), for every key and secret.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace mls {

using Bytes = std::vector<std::uint8_t>;
using BytesView = std::span<const std::uint8_t>;

/// Overwrites n bytes at p in a way the compiler cannot remove.
void secure_wipe(void* p, std::size_t n) noexcept;

template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_wipe(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const WipingAllocator<U>&) const noexcept {
    return true;
  }
};

using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

inline SecretBytes to_secret(BytesView b) { return SecretBytes(b.begin(), b.end()); }
inline Bytes to_bytes(BytesView b) { return Bytes(b.begin(), b.end()); }
inline BytesView as_bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

/// Constant-time equality: the time depends on the lengths only.
bool constant_time_equal(BytesView a, BytesView b) noexcept;

}  // namespace mls
