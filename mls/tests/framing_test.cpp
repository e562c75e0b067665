/*
 * Checks how MLS content is signed, encrypted or tagged, and opened again, without any group
 * object. Epoch supplies fixed secrets and a group context at epoch 7, signs application data as
 * member 1, and runs the private path: sign, protect, encode, then decode, open, verify. Opening a
 * private message and verifying its signature are separate steps, so the tests can make either one
 * fail alone. Keys come from a SecretTree, and a receiver's tree loses a key only when consume is
 * called. Public messages depend on the membership key and the group context instead.
 */
#include "mls/framing.h"

#include <gtest/gtest.h>

#include "mls/codec.h"

namespace mls {
namespace {

struct Epoch {
  GroupContext context{kProtocolVersionMls10, kCipherSuite, {'g', '1'}, 7, Bytes(32, 1), Bytes(32, 2), {}};
  SecretBytes encryption_secret = SecretBytes(32, 3);
  SecretBytes sender_data_secret = SecretBytes(32, 4);
  SecretBytes membership_key = SecretBytes(32, 5);
  SigningKey signer = SigningKey::generate();

  AuthenticatedContent app(WireFormat wf, Bytes data) {
    FramedContent fc{context.group_id, context.epoch, Sender::member(1), {'a', 'd'}, ApplicationData{std::move(data)}};
    return sign_content(wf, fc, context, signer).value();
  }
  // Each call builds a new tree from the same secret, so each message starts from leaf 1's first
  // key and open_private_bytes can open it with a new tree of its own.
  Bytes private_bytes(Bytes data, std::size_t padding = 0) {
    SecretTree tree(encryption_secret, 2);
    return encode(MlsMessage{kProtocolVersionMls10,
                             protect_private(app(WireFormat::kPrivateMessage, std::move(data)), tree,
                                             sender_data_secret, padding)
                                 .value()});
  }
  Result<Bytes> open_private_bytes(BytesView bytes) {
    auto m = decode<MlsMessage>(bytes);
    if (!m) return unexpected(m.error());
    SecretTree tree(encryption_secret, 2);
    auto opened = open_private(std::get<PrivateMessage>(m->message), tree, sender_data_secret);
    if (!opened) return unexpected(opened.error());
    auto verified = verify_content(std::move(opened->content), context, signer.public_key());
    if (!verified) return unexpected(verified.error());
    return std::get<ApplicationData>(verified->content().content.content).data;
  }
};

TEST(Framing, EveryTamperedByteOfAPrivateMessageFails) {
  Epoch g;
  const Bytes message = g.private_bytes({'h', 'i'}, 3);
  // The untouched message must open first; otherwise the loop would pass even if nothing could be
  // opened.
  ASSERT_EQ(g.open_private_bytes(message).value(), (Bytes{'h', 'i'}));
  for (std::size_t i = 0; i < message.size(); ++i) {
    Bytes bad = message;
    bad[i] ^= 0x01;
    EXPECT_FALSE(g.open_private_bytes(bad)) << "byte " << i;
  }
}

TEST(Framing, PrivateMessageRefusesReplayAndOtherKeys) {
  Epoch g;
  SecretTree sender(g.encryption_secret, 2), receiver(g.encryption_secret, 2);
  auto pm = protect_private(g.app(WireFormat::kPrivateMessage, {'x'}), sender, g.sender_data_secret, 0).value();
  auto first = open_private(pm, receiver, g.sender_data_secret);
  ASSERT_TRUE(first);
  // Opening changes nothing; the key is gone once the reader consumes it.
  ASSERT_TRUE(open_private(pm, receiver, g.sender_data_secret));
  // The consumed key has to be handed back to the tree explicitly, so a caller can hold off until
  // it accepts the message.
  receiver.consume(std::move(first->consumed));
  EXPECT_EQ(open_private(pm, receiver, g.sender_data_secret).error(), Error::kGenerationTooOld);

  SecretTree other(SecretBytes(32, 9), 2);
  EXPECT_EQ(open_private(pm, other, SecretBytes(32, 8)).error(), Error::kDecryptFailed);

  // Signed by someone else.
  SecretTree fresh(g.encryption_secret, 2);
  // Decryption succeeds here because the epoch secrets are right; only the later signature check
  // can notice a wrong signer or context.
  auto opened = open_private(pm, fresh, g.sender_data_secret).value().content;
  EXPECT_EQ(verify_content(opened, g.context, SigningKey::generate().public_key()).error(), Error::kBadSignature);
  // Signed for another group context.
  GroupContext later = g.context;
  // The content still says epoch 7 while the context now says 8.
  later.epoch += 1;
  EXPECT_EQ(verify_content(opened, later, g.signer.public_key()).error(), Error::kBadSignature);
}

TEST(Framing, PrivateMessageRefusesWrongFramingAndSender) {
  Epoch g;
  SecretTree tree(g.encryption_secret, 2);
  EXPECT_EQ(protect_private(g.app(WireFormat::kPublicMessage, {}), tree, g.sender_data_secret, 0).error(),
            Error::kWrongWireFormat);
  auto external = g.app(WireFormat::kPrivateMessage, {});
  // The sender is swapped after signing, yet the expected error names the sender type and not the
  // signature.
  external.content.sender = {SenderType::kExternal, 0};
  EXPECT_EQ(protect_private(external, tree, g.sender_data_secret, 0).error(), Error::kWrongSenderType);
}

TEST(Framing, PublicMessageMembershipTag) {
  Epoch g;
  auto pub = protect_public(g.app(WireFormat::kPublicMessage, {'p'}), g.context, g.membership_key).value();
  EXPECT_TRUE(open_public(pub, g.context, g.membership_key));
  auto bad = pub;
  bad.membership_tag[0] ^= 1;
  EXPECT_EQ(open_public(bad, g.context, g.membership_key).error(), Error::kBadMac);
  bad = pub;
  // The tag covers the authenticated data too, so one appended byte is enough to break it.
  bad.content.authenticated_data.push_back(0);
  EXPECT_EQ(open_public(bad, g.context, g.membership_key).error(), Error::kBadMac);
  bad = pub;
  bad.membership_tag.clear();
  EXPECT_EQ(open_public(bad, g.context, g.membership_key).error(), Error::kMissingMembershipTag);
  GroupContext other = g.context;
  // The group id still matches; an epoch of 8 against the message's 7 is enough for kWrongGroup,
  // reported although key and tag are the right ones.
  other.epoch = 8;
  EXPECT_EQ(open_public(pub, other, g.membership_key).error(), Error::kWrongGroup);
}

}  // namespace
}  // namespace mls
