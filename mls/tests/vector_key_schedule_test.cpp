// key-schedule, psk_secret and transcript-hashes.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/key_schedule.h"
#include "mls/transcript.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// Epochs must run in file order: each one starts from the init_secret that the previous one
// derived, and only the first uses initial_init_secret. A wrong init_secret in epoch 0 therefore
// also breaks the later epochs of the entry, so read the lowest failing epoch first.
TEST(VectorFile, KeySchedule) {
  testing::for_each_vector("key-schedule.json", [](const nlohmann::json& e) {
    const Bytes group_id = hex_field(e, "group_id");
    SecretBytes init_secret = to_secret(hex_field(e, "initial_init_secret"));
    const auto& epochs = e.at("epochs");
    for (std::size_t n = 0; n < epochs.size(); ++n) {
      SCOPED_TRACE("epoch " + std::to_string(n));
      const auto& ep = epochs[n];
      GroupContext ctx;
      ctx.group_id = group_id;
      // An epoch's number is its index in the array, so the first one is epoch 0.
      ctx.epoch = n;
      ctx.tree_hash = hex_field(ep, "tree_hash");
      ctx.confirmed_transcript_hash = hex_field(ep, "confirmed_transcript_hash");
      // The encoded context is an input to the secrets below. Comparing it first tells an encoding
      // mistake from a derivation mistake.
      EXPECT_BYTES_EQ("group_context", encode(ctx), hex_field(ep, "group_context"));

      auto s = derive_epoch_secrets(init_secret, hex_field(ep, "commit_secret"), hex_field(ep, "psk_secret"), ctx);
      ASSERT_TRUE(s);
      // Each name serves both as the JSON key of the expected value and as the label on failure.
      // The pointers refer into s, which has to outlive this table.
      const std::pair<const char*, const SecretBytes*> fields[] = {
          {"joiner_secret", &s->joiner_secret},
          {"welcome_secret", &s->welcome_secret},
          {"init_secret", &s->init_secret},
          {"sender_data_secret", &s->sender_data_secret},
          {"encryption_secret", &s->encryption_secret},
          {"exporter_secret", &s->exporter_secret},
          {"epoch_authenticator", &s->epoch_authenticator},
          {"external_secret", &s->external_secret},
          {"confirmation_key", &s->confirmation_key},
          {"membership_key", &s->membership_key},
          {"resumption_psk", &s->resumption_psk},
      };
      for (const auto& [name, value] : fields) EXPECT_BYTES_EQ(name, *value, hex_field(ep, name));

      // A joining member has no init_secret or commit_secret, so it starts from joiner_secret and
      // the PSK secret. This shorter route has to end at the same welcome_secret as the full
      // derivation above.
      auto welcome = derive_welcome_secret(s->joiner_secret, hex_field(ep, "psk_secret"));
      ASSERT_TRUE(welcome);
      EXPECT_BYTES_EQ("welcome_secret from joiner", *welcome, hex_field(ep, "welcome_secret"));

      auto pub = external_public_key(s->external_secret);
      ASSERT_TRUE(pub);
      EXPECT_BYTES_EQ("external_pub", *pub, hex_field(ep, "external_pub"));

      const auto& ex = ep.at("exporter");
      // The exporter label of this file is a text (which happens to look like hex), used as it stands.
      const auto label = ex.at("label").get<std::string>();
      // The label goes in as its text bytes, while the context is decoded from hex. Decoding the
      // label too would derive another secret.
      auto exported = mls_export(s->exporter_secret, as_bytes(label), hex_field(ex, "context"),
                                 ex.at("length").get<std::size_t>());
      ASSERT_TRUE(exported);
      EXPECT_BYTES_EQ("exporter.secret", *exported, hex_field(ex, "secret"));
      // Carries the derived value, not the one from the file, into the next epoch, which makes the
      // loop a test of the whole chain.
      init_secret = s->init_secret;
    }
  });
}

// An in-memory store for the tests. Entries are searched from the front, so the first of two equal
// ids would win.
class MapPskStore : public PskStore {
 public:
  std::vector<std::pair<Bytes, SecretBytes>> entries;
  std::optional<SecretBytes> external_psk(BytesView id) const override {
    // The id arrives as a view, so it is copied into Bytes to be compared with the stored key.
    for (const auto& [k, v] : entries)
      if (Bytes(id.begin(), id.end()) == k) return v;
    return std::nullopt;
  }
};

// Every PSK of an entry goes into the store and its id into the list, in file order. The order
// matters because RFC 9420 mixes each PSK's index and the total count into the derivation.
TEST(VectorFile, PskSecret) {
  testing::for_each_vector("psk_secret.json", [](const nlohmann::json& e) {
    MapPskStore store;
    std::vector<PreSharedKeyId> ids;
    for (const auto& p : e.at("psks")) {
      PreSharedKeyId id;
      id.psktype = PskType::kExternal;
      id.psk_id = hex_field(p, "psk_id");
      id.psk_nonce = hex_field(p, "psk_nonce");
      ids.push_back(id);
      store.entries.emplace_back(id.psk_id, to_secret(hex_field(p, "psk")));
    }
    auto secret = resolve_psk_secret(ids, store);
    ASSERT_TRUE(secret);
    EXPECT_BYTES_EQ("psk_secret", *secret, hex_field(e, "psk_secret"));
  });
}

TEST(PskSecret, RefusesUnknownPskAndBadNonce) {
  MapPskStore store;
  PreSharedKeyId id;
  id.psk_id = {1, 2, 3};
  id.psk_nonce = Bytes(kHashLength, 7);
  // The nonce has its full length here, so the empty store is what causes the refusal.
  EXPECT_EQ(resolve_psk_secret(std::vector{id}, store).error(), Error::kInvalidPsk);
  store.entries.emplace_back(id.psk_id, SecretBytes(32, 9));
  EXPECT_TRUE(resolve_psk_secret(std::vector{id}, store));
  // The PSK is still in the store and the same id has just succeeded, so the nonce, now
  // kHashLength - 1 bytes long, is the one thing left to refuse.
  id.psk_nonce.pop_back();
  EXPECT_EQ(resolve_psk_secret(std::vector{id}, store).error(), Error::kInvalidPsk);
  // The nonce is again of full length, so this refusal comes from asking for a resumption PSK, for
  // which the store holds no entry.
  PreSharedKeyId resumption;
  resumption.psktype = PskType::kResumption;
  resumption.psk_nonce = Bytes(kHashLength, 1);
  EXPECT_EQ(resolve_psk_secret(std::vector{resumption}, store).error(), Error::kInvalidPsk);
}

TEST(VectorFile, TranscriptHashes) {
  testing::for_each_vector("transcript-hashes.json", [](const nlohmann::json& e) {
    auto content = decode<AuthenticatedContent>(hex_field(e, "authenticated_content"));
    ASSERT_TRUE(content) << "field authenticated_content";
    ASSERT_EQ(content->content.content_type(), ContentType::kCommit);
    // Each result feeds the next step: the old interim hash and the commit give the confirmed
    // hash, that hash gives the tag, and both together give the new interim hash.
    const Bytes confirmed = confirmed_transcript_hash(hex_field(e, "interim_transcript_hash_before"), *content);
    EXPECT_BYTES_EQ("confirmed_transcript_hash_after", confirmed, hex_field(e, "confirmed_transcript_hash_after"));
    // The expected tag is the one carried in the decoded commit, not a separate field of the
    // entry.
    EXPECT_BYTES_EQ("confirmation_tag", confirmation_tag(hex_field(e, "confirmation_key"), confirmed),
                    content->auth.confirmation_tag);
    EXPECT_BYTES_EQ("interim_transcript_hash_after",
                    interim_transcript_hash(confirmed, content->auth.confirmation_tag),
                    hex_field(e, "interim_transcript_hash_after"));
  });
}

}  // namespace
}  // namespace mls
