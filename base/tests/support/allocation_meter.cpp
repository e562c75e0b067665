/*
 * Replaces the global operator new and delete with versions that keep a running total and a peak
 * of the bytes asked for. The replaced forms all go through take and give, so the size header
 * written on allocation is there to be read on release. While a needle is set, give also searches
 * blocks about to be freed, until one matches. The counters are atomic, but the needle and its
 * flag are plain variables.
 */
#include "base/tests/support/allocation_meter.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>

namespace velnor::testing {
namespace {

std::atomic<std::size_t> g_now{0};
std::atomic<std::size_t> g_peak{0};
std::span<const unsigned char> g_needle;
bool g_needle_seen = false;

// Each block carries its size in front of what the caller gets, aligned as operator new must be.
constexpr std::size_t kHeader = alignof(std::max_align_t);

void* take(std::size_t n) {
  auto* block = static_cast<unsigned char*>(std::malloc(n + kHeader));
  if (!block) return nullptr;
  *reinterpret_cast<std::size_t*>(block) = n;
  // fetch_add returns the total before this block, so n is added again: with 100 bytes held, a
  // request for 20 gives 120. The header is not counted.
  const std::size_t now = g_now.fetch_add(n, std::memory_order_relaxed) + n;
  std::size_t peak = g_peak.load(std::memory_order_relaxed);
  // A failed exchange reloads peak, so the loop ends once another thread has recorded a peak at
  // least as high.
  while (now > peak && !g_peak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
  }
  return block + kHeader;
}

void give(void* p) noexcept {
  if (!p) return;
  auto* block = static_cast<unsigned char*>(p) - kHeader;
  // The search has to come before std::free, after which the block may no longer be read.
  if (!g_needle.empty() && !g_needle_seen) {
    const auto* begin = static_cast<const unsigned char*>(p);
    const auto* end = begin + *reinterpret_cast<std::size_t*>(block);
    g_needle_seen = std::search(begin, end, g_needle.begin(), g_needle.end()) != end;
  }
  g_now.fetch_sub(*reinterpret_cast<std::size_t*>(block), std::memory_order_relaxed);
  std::free(block);
}

void* take_or_throw(std::size_t n) {
  if (void* p = take(n)) return p;
  throw std::bad_alloc();
}

}  // namespace

std::size_t allocated_now() { return g_now.load(std::memory_order_relaxed); }

namespace detail {
// The peak restarts from what is held now, not from zero, so that it never lies below the current
// total.
void reset_peak() { g_peak.store(g_now.load(std::memory_order_relaxed), std::memory_order_relaxed); }
std::size_t peak() { return g_peak.load(std::memory_order_relaxed); }
void watch_freed(std::span<const unsigned char> needle) {
  g_needle_seen = false;
  g_needle = needle;
}
bool stop_watching_freed() {
  g_needle = {};
  return g_needle_seen;
}
}  // namespace detail

}  // namespace velnor::testing

// The replacements (over-aligned allocations keep the library's own).
void* operator new(std::size_t n) { return velnor::testing::take_or_throw(n); }
void* operator new[](std::size_t n) { return velnor::testing::take_or_throw(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return velnor::testing::take(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return velnor::testing::take(n); }
void operator delete(void* p) noexcept { velnor::testing::give(p); }
void operator delete[](void* p) noexcept { velnor::testing::give(p); }
// The size passed in is ignored, since the header already holds it.
void operator delete(void* p, std::size_t) noexcept { velnor::testing::give(p); }
void operator delete[](void* p, std::size_t) noexcept { velnor::testing::give(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { velnor::testing::give(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { velnor::testing::give(p); }
