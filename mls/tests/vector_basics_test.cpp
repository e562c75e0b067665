// tree-math, deserialization and crypto-basics.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/labeled.h"
#include "mls/tree_math.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// Turns a JSON null into nullopt, so that an entry for a node that does not exist compares equal
// to the empty optional tree_math returns for it. Any other entry is read as a node index.
std::optional<std::uint32_t> opt(const nlohmann::json& j) {
  if (j.is_null()) return std::nullopt;
  return j.get<std::uint32_t>();
}

// With n_leaves 2 there are 3 nodes and the root is node 1: left(1) is 0, right(1) is 2, parent(0)
// is 1 and sibling(0) is 2. The leaves 0 and 2 have no children, and the root has no parent or
// sibling.
TEST(VectorFile, TreeMath) {
  testing::for_each_vector("tree-math.json", [](const nlohmann::json& e) {
    const auto n = e.at("n_leaves").get<std::uint32_t>();
    EXPECT_EQ(tree_math::node_width(n), e.at("n_nodes").get<std::uint32_t>()) << "field n_nodes";
    EXPECT_EQ(tree_math::root(n), e.at("root").get<std::uint32_t>()) << "field root";
    for (NodeIndex x = 0; x < tree_math::node_width(n); ++x) {
      // The children depend on x alone. Parent and sibling also need n, because the tree's size
      // decides which node is the root.
      EXPECT_EQ(tree_math::left(x), opt(e.at("left")[x])) << "field left[" << x << "]";
      EXPECT_EQ(tree_math::right(x), opt(e.at("right")[x])) << "field right[" << x << "]";
      EXPECT_EQ(tree_math::parent(x, n), opt(e.at("parent")[x])) << "field parent[" << x << "]";
      EXPECT_EQ(tree_math::sibling(x, n), opt(e.at("sibling")[x])) << "field sibling[" << x << "]";
    }
  });
}

TEST(VectorFile, Deserialization) {
  testing::for_each_vector("deserialization.json", [](const nlohmann::json& e) {
    const Bytes header = hex_field(e, "vlbytes_header");
    const auto length = e.at("length").get<std::size_t>();
    Writer w;
    // Only the length prefix is written, with no content after it. Length 63 takes the single byte
    // 3f, while 64 no longer fits in one byte and becomes 40 40.
    w.length(length);
    EXPECT_BYTES_EQ("vlbytes_header", w.bytes(), header);
    Reader r(header);
    EXPECT_EQ(r.length_header(), length) << "field length";
    // An empty reader shows that the whole header was consumed, so a length read from too few
    // bytes fails here.
    EXPECT_TRUE(r.ok() && r.empty());
  });
}

TEST(VectorFile, CryptoBasics) {
  testing::for_each_vector("crypto-basics.json", [](const nlohmann::json& e) {
    {
      const auto& v = e.at("ref_hash");
      EXPECT_BYTES_EQ("ref_hash.out", ref_hash(v.at("label").get<std::string>(), hex_field(v, "value")),
                      hex_field(v, "out"));
    }
    {
      const auto& v = e.at("expand_with_label");
      auto out = expand_with_label(hex_field(v, "secret"), v.at("label").get<std::string>(), hex_field(v, "context"),
                                   v.at("length").get<std::size_t>());
      // A failed ASSERT leaves the lambda before the empty result is dereferenced, and the blocks
      // below it are then skipped for this vector.
      ASSERT_TRUE(out);
      EXPECT_BYTES_EQ("expand_with_label.out", *out, hex_field(v, "out"));
    }
    {
      const auto& v = e.at("derive_secret");
      // No context or length is passed: the context is empty and the output is as long as the
      // hash.
      auto out = derive_secret(hex_field(v, "secret"), v.at("label").get<std::string>());
      ASSERT_TRUE(out);
      EXPECT_BYTES_EQ("derive_secret.out", *out, hex_field(v, "out"));
    }
    {
      const auto& v = e.at("derive_tree_secret");
      auto out = derive_tree_secret(hex_field(v, "secret"), v.at("label").get<std::string>(),
                                    v.at("generation").get<std::uint32_t>(), v.at("length").get<std::size_t>());
      ASSERT_TRUE(out);
      EXPECT_BYTES_EQ("derive_tree_secret.out", *out, hex_field(v, "out"));
    }
    {
      const auto& v = e.at("sign_with_label");
      const auto label = v.at("label").get<std::string>();
      const Bytes content = hex_field(v, "content");
      auto key = SigningKey::from_private(hex_field(v, "priv"));
      ASSERT_TRUE(key);
      EXPECT_BYTES_EQ("sign_with_label.pub", key->public_key(), hex_field(v, "pub"));
      // The vector's own signature is verified first, so verification is tested apart from the
      // signing below.
      EXPECT_TRUE(verify_with_label(hex_field(v, "pub"), label, content, hex_field(v, "signature")))
          << "field sign_with_label.signature";
      auto sig = sign_with_label(*key, label, content);
      ASSERT_TRUE(sig);
      EXPECT_BYTES_EQ("sign_with_label.signature", *sig, hex_field(v, "signature"));  // Ed25519 is deterministic
    }
    {
      const auto& v = e.at("encrypt_with_label");
      const auto label = v.at("label").get<std::string>();
      const Bytes context = hex_field(v, "context");
      HpkeCiphertext ct{hex_field(v, "kem_output"), hex_field(v, "ciphertext")};
      // Opening the vector's ciphertext ties decryption to outside data. The round trip alone
      // would also pass if both directions shared the same mistake.
      auto pt = decrypt_with_label(hex_field(v, "priv"), label, context, ct);
      ASSERT_TRUE(pt) << "field encrypt_with_label.ciphertext";
      EXPECT_BYTES_EQ("encrypt_with_label.plaintext", *pt, hex_field(v, "plaintext"));
      // Each encryption uses a new ephemeral key, so its output differs from the vector's and can
      // only be checked by decrypting it again.
      auto fresh = encrypt_with_label(hex_field(v, "pub"), label, context, hex_field(v, "plaintext"));
      ASSERT_TRUE(fresh);
      auto again = decrypt_with_label(hex_field(v, "priv"), label, context, *fresh);
      ASSERT_TRUE(again);
      EXPECT_BYTES_EQ("encrypt_with_label round trip", *again, hex_field(v, "plaintext"));
    }
  });
}

}  // namespace
}  // namespace mls
