// welcome, passive-client-welcome, passive-client-handling-commit and passive-client-random.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/group.h"
#include "mls/labeled.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// Add proposals of the vectors are checked against the time of the run, as a client would.
const std::uint64_t kNow = system_time_seconds();

// ASSERT macros need a void function, so a failure here is recorded without stopping the test, and
// the caller goes on with an empty T. A message that does not decode records both failures.
template <class T>
T message_body(const nlohmann::json& e, const char* field) {
  auto m = decode<MlsMessage>(hex_field(e, field));
  EXPECT_TRUE(m) << "field " << field;
  if (!m || !std::holds_alternative<T>(m->message)) {
    ADD_FAILURE() << "field " << field << " has another wire format";
    return T{};
  }
  return std::get<T>(m->message);
}

// Holds the external PSKs of one vector, copied out of the JSON when it is built. An empty list
// gives a store that finds nothing.
class VectorPskStore : public PskStore {
 public:
  explicit VectorPskStore(const nlohmann::json& list) {
    for (const auto& p : list) entries_.emplace_back(hex_field(p, "psk_id"), to_secret(hex_field(p, "psk")));
  }
  std::optional<SecretBytes> external_psk(BytesView id) const override {
    // The four-iterator std::equal compares lengths too, so the id 01 02 does not match a stored
    // 01 02 03. If an id is listed twice, the first entry wins.
    for (const auto& [k, v] : entries_)
      if (std::equal(k.begin(), k.end(), id.begin(), id.end())) return v;
    return std::nullopt;
  }

 private:
  std::vector<std::pair<Bytes, SecretBytes>> entries_;
};

TEST(VectorFile, Welcome) {
  testing::for_each_vector("welcome.json", [](const nlohmann::json& e) {
    const auto kp = message_body<KeyPackage>(e, "key_package");
    const auto welcome = message_body<Welcome>(e, "welcome");
    // The reference is a hash over the bare KeyPackage, not over the MlsMessage that wraps it in
    // the field. The decoded package must therefore encode back to the same bytes, or the Welcome
    // holds no entry for it.
    auto opened = open_welcome(welcome, make_key_package_ref(encode(kp)), hex_field(e, "init_priv"),
                               VectorPskStore(nlohmann::json::array()));
    ASSERT_TRUE(opened) << "field welcome: " << error_text(opened.error());
    EXPECT_TRUE(verify_group_info(opened->group_info, hex_field(e, "signer_pub"))) << "field signer_pub";
  });
}

// Joins as the vector's passive client and follows every epoch, checking the epoch authenticators.
void run_passive_client(const nlohmann::json& e) {
  KeyPackageBundle bundle{message_body<KeyPackage>(e, "key_package"), to_secret(hex_field(e, "init_priv")),
                          to_secret(hex_field(e, "encryption_priv"))};
  const SigningKey signer = SigningKey::from_private(hex_field(e, "signature_priv")).value();
  const VectorPskStore psks(e.at("external_psks"));
  // A null tree stays nullopt, and the join then depends on the tree carried inside the Welcome.
  std::optional<RatchetTreeNodes> tree;
  if (!e.at("ratchet_tree").is_null()) tree = decode<RatchetTreeNodes>(hex_field(e, "ratchet_tree")).value();
  auto group = Group::join(message_body<Welcome>(e, "welcome"), bundle, signer, psks, tree);
  ASSERT_TRUE(group) << "field welcome: " << error_text(group.error());
  EXPECT_BYTES_EQ("initial_epoch_authenticator", group->epoch_authenticator(),
                  hex_field(e, "initial_epoch_authenticator"));
  const auto& epochs = e.at("epochs");
  // The epochs build on each other, so the first failed ASSERT ends the whole run. With no epochs,
  // only the join is checked.
  for (std::size_t n = 0; n < epochs.size(); ++n) {
    SCOPED_TRACE("epochs[" + std::to_string(n) + "]");
    const auto& ep = epochs[n];
    // Proposals go in before the commit, which may name them by reference only and can then be
    // resolved only from the queue.
    for (const auto& p : ep.at("proposals")) {
      auto m = decode<MlsMessage>(testing::from_hex(p.get<std::string>()));
      ASSERT_TRUE(m) << "field proposals";
      auto queued = group->handle_proposal(*m);
      ASSERT_TRUE(queued) << "field proposals: " << error_text(queued.error());
    }
    auto m = decode<MlsMessage>(hex_field(ep, "commit"));
    ASSERT_TRUE(m) << "field commit";
    // The next state comes back as a separate value, and the group moves on only when it is
    // assigned below. Without that step the next commit would meet a group still in the old epoch.
    auto next = group->handle_commit(*m, psks, kNow);
    ASSERT_TRUE(next) << "field commit: " << error_text(next.error());
    *group = std::move(*next);
    // The authenticator is derived from the epoch's secrets, so a match shows that the key
    // schedule reached the same result.
    EXPECT_BYTES_EQ("epoch_authenticator", group->epoch_authenticator(), hex_field(ep, "epoch_authenticator"));
  }
}

TEST(VectorFile, PassiveClientWelcome) {
  testing::for_each_vector("passive-client-welcome.json", run_passive_client);
}

TEST(VectorFile, PassiveClientHandlingCommit) {
  testing::for_each_vector("passive-client-handling-commit.json", run_passive_client);
}

TEST(VectorFile, PassiveClientRandom) { testing::for_each_vector("passive-client-random.json", run_passive_client); }

}  // namespace
}  // namespace mls
