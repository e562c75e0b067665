// Linked into every <module>_bench program: fixes glibc's trim and mmap thresholds before main runs, so that
// freed memory stays with the process and a benchmark case never pays the kernel's page faults again
// because of what an earlier case in the same run allocated and freed. Without this, glibc adapts both
// thresholds to what the program frees, and one case's figures depend on the cases before it.

#include <malloc.h>

namespace {

// Memory freed at the top of the heap is never handed back while the program runs.
constexpr int kTrimThreshold = 1 << 30;
// Allocations up to the largest threshold glibc allows on 64-bit come from the heap, not from mmap.
constexpr int kMmapThreshold = 32 << 20;

const bool kThresholdsFixed = [] {
  mallopt(M_TRIM_THRESHOLD, kTrimThreshold);
  mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
  return true;
}();

}  // namespace
