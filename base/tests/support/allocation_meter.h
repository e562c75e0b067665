#pragma once
// Counts what a test binary holds through the global operator new, with its peak, so that a test can
// bound what a piece of code allocates. A binary gets it with velnor_allocation_meter(<target>), which
// replaces the global operator new and delete of that binary.

#include <cstddef>
#include <span>

namespace velnor::testing {

/// Bytes held now through operator new.
std::size_t allocated_now();

/// The most `f` held at once through operator new beyond what was held when it started.
template <class F>
std::size_t peak_allocation_of(F&& f);

/// Whether a block freed through operator delete while `f` runs still held `needle` when it was freed:
/// for tests that no copy of a secret is left behind in freed memory. Not for use from several threads.
template <class F>
bool freed_memory_held(std::span<const unsigned char> needle, F&& f);

namespace detail {
void reset_peak();
std::size_t peak();
void watch_freed(std::span<const unsigned char> needle);
bool stop_watching_freed();
}  // namespace detail

template <class F>
bool freed_memory_held(std::span<const unsigned char> needle, F&& f) {
  detail::watch_freed(needle);
  f();
  return detail::stop_watching_freed();
}

template <class F>
std::size_t peak_allocation_of(F&& f) {
  const std::size_t before = allocated_now();
  detail::reset_peak();
  f();
  const std::size_t top = detail::peak();
  return top > before ? top - before : 0;
}

}  // namespace velnor::testing
