#pragma once
// Memory for secrets: buffers that are overwritten with zeros before their memory goes back to the heap,
// also when a vector grows and moves its contents.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::crypto {

/// Overwrites `size` bytes at `p` with zeros in a way the compiler cannot drop.
void secure_wipe(void* p, std::size_t size) noexcept;

inline void secure_wipe(std::span<std::uint8_t> bytes) noexcept { secure_wipe(bytes.data(), bytes.size()); }

/// An allocator that wipes every block before releasing it.
template <class T>
struct WipingAllocator {
  using value_type = T;
  WipingAllocator() noexcept = default;
  template <class U>
  WipingAllocator(const WipingAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_wipe(p, n * sizeof(T));
    std::allocator<T>{}.deallocate(p, n);
  }
  template <class U>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U>&) noexcept {
    return true;
  }
};

/// Key material, derived keys, decrypted secrets.
using SecretBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

/// Secret text (a recovery phrase, a password). Short texts live inside the object itself, where the
/// allocator cannot reach them: call wipe_string() before such a text goes out of scope.
using SecretString = std::basic_string<char, std::char_traits<char>, WipingAllocator<char>>;

/// Overwrites the whole capacity of `s` and leaves it empty.
template <class S>
void wipe_string(S& s) noexcept {
  s.resize(s.capacity());
  secure_wipe(s.data(), s.size());
  s.clear();
}

inline std::span<const std::uint8_t> as_bytes(std::string_view text) noexcept {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace velnor::crypto
