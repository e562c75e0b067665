// message-protection: opening the published messages, and protecting and reopening our own.

#include <gtest/gtest.h>

#include "mls/codec.h"
#include "mls/framing.h"
#include "mls/tests/vectors.h"

namespace mls {
namespace {

using testing::hex_field;

// The vectors' group has two members; the sender is leaf 1.
constexpr std::uint32_t kLeaves = 2;
constexpr LeafIndex kSender = 1;

// What a receiver needs to open and verify one entry's messages. It holds the encryption secret
// and not a SecretTree, because a tree uses up its keys as messages are opened.
struct Fixture {
  GroupContext context;
  Bytes signature_pub;
  Bytes encryption_secret;
  Bytes sender_data_secret;
  Bytes membership_key;
};

Fixture fixture(const nlohmann::json& e) {
  Fixture f;
  f.context.group_id = hex_field(e, "group_id");
  f.context.epoch = e.at("epoch").get<std::uint64_t>();
  f.context.tree_hash = hex_field(e, "tree_hash");
  f.context.confirmed_transcript_hash = hex_field(e, "confirmed_transcript_hash");
  f.signature_pub = hex_field(e, "signature_pub");
  f.encryption_secret = hex_field(e, "encryption_secret");
  f.sender_data_secret = hex_field(e, "sender_data_secret");
  f.membership_key = hex_field(e, "membership_key");
  return f;
}

// Proposals and commits are stored as encoded structures and get decoded. Application data has no
// inner structure, so its bytes are taken as they are, and any other kind would end up there too.
std::variant<ApplicationData, Proposal, Commit> content_of(const nlohmann::json& e, const std::string& kind) {
  const Bytes bytes = hex_field(e, kind.c_str());
  if (kind == "proposal") return decode<Proposal>(bytes).value();
  if (kind == "commit") return decode<Commit>(bytes).value();
  return ApplicationData{bytes};
}

// Picks the way of opening from the decoded message itself, so a caller need not say which framing
// it passes. The signature is left to check_opened.
Result<AuthenticatedContent> open(const Fixture& f, BytesView message) {
  auto m = decode<MlsMessage>(message);
  if (!m) return unexpected(m.error());
  if (auto* pub = std::get_if<PublicMessage>(&m->message)) return open_public(*pub, f.context, f.membership_key);
  // A new tree for each call starts every ratchet at generation 0. With a shared tree, a second
  // message under the same generation would be refused, since its key is handed out once.
  SecretTree tree(f.encryption_secret, kLeaves);
  // std::get throws if the message is neither public nor private, for example a Welcome.
  auto opened = open_private(std::get<PrivateMessage>(m->message), tree, f.sender_data_secret);
  if (!opened) return unexpected(opened.error());
  return std::move(opened->content);
}

// The assertions here return from this helper alone, so the caller goes on to the next message
// after a failure. The field text tells which one failed.
void check_opened(const Fixture& f, Result<AuthenticatedContent> opened,
                  const std::variant<ApplicationData, Proposal, Commit>& expected, const std::string& field) {
  ASSERT_TRUE(opened) << "field " << field << ": " << error_text(opened.error());
  auto verified = verify_content(std::move(*opened), f.context, f.signature_pub);
  ASSERT_TRUE(verified) << "field " << field << " signature";
  EXPECT_EQ(verified->content().content.sender, Sender::member(kSender)) << "field " << field;
  EXPECT_TRUE(verified->content().content.content == expected) << "field " << field << " content";
}

TEST(VectorFile, MessageProtection) {
  testing::for_each_vector("message-protection.json", [](const nlohmann::json& e) {
    const Fixture f = fixture(e);
    auto signer = SigningKey::from_private(hex_field(e, "signature_priv"));
    ASSERT_TRUE(signer);
    for (const std::string kind : {"proposal", "commit", "application"}) {
      SCOPED_TRACE(kind);
      const auto expected = content_of(e, kind);
      // RFC 9420 requires application data to be encrypted, so it has no public form to open or to
      // produce.
      const bool has_public = kind != "application";
      // The published messages.
      check_opened(f, open(f, hex_field(e, (kind + "_priv").c_str())), expected, kind + "_priv");
      if (has_public) check_opened(f, open(f, hex_field(e, (kind + "_pub").c_str())), expected, kind + "_pub");

      // Our own, in both framings.
      FramedContent fc{f.context.group_id, f.context.epoch, Sender::member(kSender), {}, expected};
      for (auto wf : {WireFormat::kPrivateMessage, WireFormat::kPublicMessage}) {
        if (wf == WireFormat::kPublicMessage && !has_public) continue;
        // The signature covers the wire format, so the content is signed anew for each framing.
        // Reusing one signature for both would fail verification.
        auto signed_content = sign_content(wf, fc, f.context, *signer);
        ASSERT_TRUE(signed_content);
        // A commit has to carry a confirmation tag, and sign_content is given no key to compute
        // one from. A filler of hash length will do, but it has to be set before protection,
        // because both framings carry the tag.
        if (kind == "commit") signed_content->auth.confirmation_tag = Bytes(kHashLength, 0xa5);
        MlsMessage m;
        if (wf == WireFormat::kPublicMessage) {
          m.message = protect_public(*signed_content, f.context, f.membership_key).value();
        } else {
          // This is the sending side's tree. The one that open builds from the same secret derives
          // the same keys independently.
          SecretTree tree(f.encryption_secret, kLeaves);
          m.message = protect_private(*signed_content, tree, f.sender_data_secret, 17).value();
        }
        check_opened(f, open(f, encode(m)), expected, kind + " protected here");
      }
    }
  });
}

}  // namespace
}  // namespace mls
