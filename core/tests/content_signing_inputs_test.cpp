#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/content/signing_inputs.h"
#include "crypto/tests/test_hex.h"

namespace velnor {
namespace {

using Bytes = std::vector<std::uint8_t>;

using crypto::testing::bytes;
Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

TEST(ContentSigningInputs, SignedTripleLayout) {
  EXPECT_EQ(build_signed_triple(Bytes{}, Bytes{}, Bytes{}), Bytes(12, 0));

  const Bytes leaf = {1, 2, 3};
  const Bytes expected = cat({{0, 0, 0, 2}, bytes("u1"), {0, 0, 0, 2}, bytes("d1"), {0, 0, 0, 3}, leaf});
  EXPECT_EQ(build_signed_triple("u1", "d1", leaf), expected);
  EXPECT_EQ(build_signed_triple(bytes("u1"), bytes("d1"), leaf), expected);
  EXPECT_EQ(expected.size(), 19u);  // 12 bytes of prefixes + 2 + 2 + 3

  // A 300-byte part uses more than the low length byte.
  const Bytes big(300, 0xAB);
  const Bytes t = build_signed_triple(big, Bytes{}, Bytes{});
  EXPECT_EQ(Bytes(t.begin(), t.begin() + 4), (Bytes{0, 0, 1, 44}));
  EXPECT_EQ(t.size(), 312u);
}

TEST(ContentSigningInputs, SelfApprovePayload) {
  EXPECT_EQ(kSelfApproveLabel.size(), 22u);
  EXPECT_EQ(build_self_approve_payload("", ""), cat({bytes(kSelfApproveLabel), Bytes(8, 0)}));

  const Bytes alice = build_self_approve_payload("alice", "dev-1");
  EXPECT_EQ(alice, cat({bytes(kSelfApproveLabel), {0, 0, 0, 5}, bytes("alice"), {0, 0, 0, 5}, bytes("dev-1")}));
  EXPECT_EQ(alice.size(), 40u);

  // The prefix counts UTF-8 bytes, not characters: "zoë" is 4 bytes.
  const Bytes zoe = build_self_approve_payload("zo\xC3\xAB", "d");
  EXPECT_EQ(Bytes(zoe.begin() + 22, zoe.begin() + 26), (Bytes{0, 0, 0, 4}));
  EXPECT_EQ(zoe.size(), 30u + 4 + 1);
}

TEST(ContentSigningInputs, LabelSeparatesPurposes) {
  // Identical ids never give the attestation input and the self-approval input the same bytes.
  EXPECT_NE(build_self_approve_payload("u", "d"), build_signed_triple("u", "d", Bytes{}));
}

}  // namespace
}  // namespace velnor
