// What decoding may allocate: vectors are bounded by the input's length, so a message of blank nodes or
// empty proposal references is refused before it takes hundreds of times its size.

#include <gtest/gtest.h>

#include <cstddef>

#include "base/tests/support/allocation_meter.h"
#include "mls/codec.h"
#include "mls/messages.h"

namespace mls {
namespace {

// A vector of `count` copies of `element`, behind a four-byte length header.
Bytes vector_of(std::size_t count, const Bytes& element) {
  const std::size_t n = count * element.size();
  Bytes out{static_cast<std::uint8_t>(0x80 | (n >> 24)), static_cast<std::uint8_t>(n >> 16),
            static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  for (std::size_t i = 0; i < count; ++i) out.insert(out.end(), element.begin(), element.end());
  return out;
}

template <class T>
void expect_refused_within_allowance(const char* name, const Bytes& input) {
  Result<T> got = unexpected(Error::kTruncated);
  const std::size_t peak = velnor::testing::peak_allocation_of([&] { got = decode<T>(input); });
  ASSERT_FALSE(got) << name;
  EXPECT_EQ(got.error(), Error::kAllowanceExceeded) << name;
  EXPECT_LE(peak, kDecodeAllowanceFloor + kDecodeAllowanceFactor * input.size() + (1 << 20)) << name;
}

TEST(DecodeBounds, AmplifyingVectorsAreRefusedWithinTheAllowance) {
  // About 2 MiB each; decoded whole they would take over half a gigabyte.
  const std::size_t n = 1'000'000;
  Bytes commit = vector_of(n, {0x02, 0x00});  // proposal references, each empty
  commit.push_back(0x00);                     // no path
  expect_refused_within_allowance<Commit>("commit of empty proposal references", commit);
  expect_refused_within_allowance<RatchetTreeNodes>("tree of blank nodes", vector_of(2 * n, {0x00}));
}

TEST(DecodeBounds, NestedVectorsShareTheOutermostAllowance) {
  // Many short trees of blank nodes: each inner vector is small, together they are not.
  Bytes tree{60};
  tree.insert(tree.end(), 60, 0x00);
  expect_refused_within_allowance<std::vector<RatchetTreeNodes>>("trees of blank nodes", vector_of(40'000, tree));
}

TEST(DecodeBounds, AllowanceFollowsTheInputLength) {
  // Just below the floor the same kind of vector decodes: honest trees of some thousands of leaves fit.
  const std::size_t fits = kDecodeAllowanceFloor / sizeof(std::optional<Node>) / 2;
  auto small = decode<RatchetTreeNodes>(vector_of(fits, {0x00}));
  ASSERT_TRUE(small) << error_name(small.error());
  EXPECT_EQ(small->size(), fits);
}

}  // namespace
}  // namespace mls
