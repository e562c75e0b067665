// secret-tree, and the ratchet rules around it.

#include <gtest/gtest.h>

#include "mls/secret_tree.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

TEST(VectorFile, SecretTree) {
  testing::for_each_vector("secret-tree.json", [](const nlohmann::json& e) {
    const auto& sd = e.at("sender_data");
    // The key and nonce depend on the message's ciphertext as well as on the secret, so both come
    // from the same entry.
    auto sender = sender_data_key_nonce(hex_field(sd, "sender_data_secret"), hex_field(sd, "ciphertext"));
    ASSERT_TRUE(sender);
    EXPECT_BYTES_EQ("sender_data.key", sender->key, hex_field(sd, "key"));
    EXPECT_BYTES_EQ("sender_data.nonce", sender->nonce, hex_field(sd, "nonce"));

    const auto& leaves = e.at("leaves");
    // The tree's size shapes the derivation from the encryption secret down to the leaves, so it
    // has to equal the number of leaves in the file.
    SecretTree tree(hex_field(e, "encryption_secret"), static_cast<std::uint32_t>(leaves.size()));
    for (LeafIndex leaf = 0; leaf < leaves.size(); ++leaf) {
      for (const auto& g : leaves[leaf]) {
        const auto generation = g.at("generation").get<std::uint32_t>();
        SCOPED_TRACE("leaf " + std::to_string(leaf) + " generation " + std::to_string(generation));
        // kCommit selects the handshake ratchet, which commits and proposals share. The
        // application ratchet moves separately, so the same generation can be taken from both.
        auto hs = tree.take(leaf, ContentType::kCommit, generation);
        auto app = tree.take(leaf, ContentType::kApplication, generation);
        ASSERT_TRUE(hs && app);
        EXPECT_BYTES_EQ("handshake_key", hs->key, hex_field(g, "handshake_key"));
        EXPECT_BYTES_EQ("handshake_nonce", hs->nonce, hex_field(g, "handshake_nonce"));
        EXPECT_BYTES_EQ("application_key", app->key, hex_field(g, "application_key"));
        EXPECT_BYTES_EQ("application_nonce", app->nonce, hex_field(g, "application_nonce"));
      }
    }
  });
}

TEST(SecretTree, SenderAndReceiverAgreeAndEachGenerationDecryptsOnce) {
  const SecretBytes secret(32, 0x42);
  // Two trees from one secret stand for the two ends. They share no state, so equal keys prove
  // equal derivation.
  SecretTree sender(secret, 4), receiver(secret, 4);
  auto k0 = sender.next(2, ContentType::kApplication);
  auto k1 = sender.next(2, ContentType::kApplication);
  ASSERT_TRUE(k0 && k1);
  EXPECT_EQ(k1->generation, 1u);
  // Taking generation 1 first moves the ratchet past 0. The receiver has to keep the skipped key
  // of generation 0, or the next take would fail.
  auto r1 = receiver.take(2, ContentType::kApplication, 1);  // out of order
  auto r0 = receiver.take(2, ContentType::kApplication, 0);
  ASSERT_TRUE(r0 && r1);
  EXPECT_EQ(r0->key, k0->key);
  EXPECT_EQ(r1->nonce, k1->nonce);
  // Both generations have been handed out once, and a key is not given a second time. The error is
  // the same as for a generation that has left the window.
  EXPECT_EQ(receiver.take(2, ContentType::kApplication, 0).error(), Error::kGenerationTooOld);
  EXPECT_EQ(receiver.take(2, ContentType::kApplication, 1).error(), Error::kGenerationTooOld);
  // Four leaves have the indices 0 to 3, so 4 is the first one out of range.
  EXPECT_EQ(receiver.take(4, ContentType::kApplication, 0).error(), Error::kInvalidLeaf);
  // Handshake and application ratchets are independent.
  auto h0 = receiver.take(2, ContentType::kProposal, 0);
  // Generation 0 of the application ratchet is already used up for this leaf, yet generation 0 of
  // the handshake ratchet is still available and gives another key.
  ASSERT_TRUE(h0);
  EXPECT_NE(h0->key, r0->key);
}

TEST(SecretTree, WindowLimits) {
  const SecretBytes secret(32, 0x17);
  // Small enough limits to test both edges: how many skipped generations stay usable, and how far
  // a single take may jump ahead.
  RatchetConfig config{.out_of_order_tolerance = 5, .maximum_forward_distance = 1000};
  SecretTree tree(secret, 2, config);
  // Nothing has been taken yet, so generation 0 is expected next: 1001 is one step too far and
  // 1000 is just allowed.
  EXPECT_EQ(tree.take(0, ContentType::kApplication, 1001).error(), Error::kGenerationTooFar);
  // From here on 1001 is expected next. The last take below asks for 2001, exactly 1000 further
  // on, which would be refused if the distance were counted from 1000.
  ASSERT_TRUE(tree.take(0, ContentType::kApplication, 1000));
  // 995..999 stay within the tolerance, 994 fell out of it.
  EXPECT_TRUE(tree.take(0, ContentType::kApplication, 995));
  EXPECT_TRUE(tree.take(0, ContentType::kApplication, 999));
  // With a tolerance of 5 and 1000 taken, the oldest generation kept is 1000 - 5 = 995, so 994 is
  // the first to be refused.
  EXPECT_EQ(tree.take(0, ContentType::kApplication, 994).error(), Error::kGenerationTooOld);
  // The forward distance counts from the next expected generation.
  EXPECT_TRUE(tree.take(0, ContentType::kApplication, 2001));
}

}  // namespace
}  // namespace mls
