// Every receive path leaves the group exactly as it was when it refuses a message: a modified or forged copy
// delivered first costs the genuine message nothing.

#include <gtest/gtest.h>

#include "mls/tests/group_fixture.h"

namespace mls {
namespace {

using namespace fixture;

// Flips one byte of the content ciphertext past the part that keys the sender data: the sender data still
// opens and names the generation, the content does not.
Bytes flip_content_byte(const Bytes& message) {
  auto m = parse(message);
  auto& pm = std::get<PrivateMessage>(m.message);
  pm.ciphertext[kHashLength + 3] ^= 0x40;
  return encode(m);
}

TEST(ReceiveFailure, ModifiedOrForgedCopyCostsTheGenuineMessageNothing) {
  enum class Path { kCurrentApplication, kPastApplication, kProposal };
  enum class Copy { kModified, kForgedSignature };
  struct Case {
    const char* what;
    Path path;
    Copy copy;
    Error refusal;
  } cases[] = {
      {"application, modified ciphertext", Path::kCurrentApplication, Copy::kModified, Error::kDecryptFailed},
      {"application, signed by another member", Path::kCurrentApplication, Copy::kForgedSignature,
       Error::kBadSignature},
      {"past epoch application, modified", Path::kPastApplication, Copy::kModified, Error::kDecryptFailed},
      {"past epoch application, signed by another member", Path::kPastApplication, Copy::kForgedSignature,
       Error::kBadSignature},
      {"proposal, modified ciphertext", Path::kProposal, Copy::kModified, Error::kDecryptFailed},
      {"proposal, signed by another member", Path::kProposal, Copy::kForgedSignature, Error::kBadSignature},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KnownEpoch k;
    const std::variant<ApplicationData, Proposal, Commit> content =
        c.path == Path::kProposal ? std::variant<ApplicationData, Proposal, Commit>(Proposal{Remove{2}})
                                  : ApplicationData{Bytes(48, 'm')};
    // alice's genuine message, and carol's copy of it claiming alice's leaf and generation.
    const Bytes genuine = k.frame(0, k.alice.signer, content);
    const Bytes copy = c.copy == Copy::kModified ? flip_content_byte(genuine) : k.frame(0, k.carol.signer, content);
    if (c.path == Path::kPastApplication) {
      auto created = k.bob.group->commit({}, kNoPsks, kNow);
      ASSERT_TRUE(created) << error_text(created.error());
      k.bob.group = *created->next;
    }
    const InMemoryStorage before = saved(*k.bob.group);
    if (c.path == Path::kProposal) {
      EXPECT_EQ(k.bob.group->handle_proposal(parse(copy)).error(), c.refusal);
      EXPECT_TRUE(saved(*k.bob.group).records() == before.records()) << "the refused copy changed the state";
      auto queued = k.bob.group->handle_proposal(parse(genuine));
      ASSERT_TRUE(queued) << error_text(queued.error());
      EXPECT_EQ(k.bob.group->queued_proposals().size(), 1u);
    } else {
      EXPECT_EQ(k.bob.group->unprotect(parse(copy)).error(), c.refusal);
      EXPECT_TRUE(saved(*k.bob.group).records() == before.records()) << "the refused copy changed the state";
      auto read = k.bob.group->unprotect(parse(genuine));
      ASSERT_TRUE(read) << error_text(read.error());
      EXPECT_EQ(read->data, Bytes(48, 'm'));
      EXPECT_EQ(read->sender, 0u);
    }
  }
}

TEST(ReceiveFailure, RefusedCommitLeavesTheGroupAsItWas) {
  ThreeMembers t;
  auto created = t.alice.group->commit({}, kNoPsks, kNow).value();
  const InMemoryStorage before = saved(*t.bob.group);
  Bytes modified = created.commit_message;
  modified[modified.size() - 5] ^= 0x01;
  auto m = decode<MlsMessage>(modified);
  ASSERT_TRUE(m);
  EXPECT_FALSE(t.bob.group->handle_commit(*m, kNoPsks, kNow));
  EXPECT_TRUE(saved(*t.bob.group).records() == before.records());
  EXPECT_TRUE(t.bob.group->handle_commit(parse(created.commit_message), kNoPsks, kNow));
}

TEST(ReceiveFailure, RefusedWireFormatIsNotDecodedFurther) {
  KnownEpoch k;
  GroupConfig strict = k.bob.group->config();
  strict.accept_public_messages = false;
  Group strict_bob = Group::join(k.epoch.welcome, k.bob.bundle, k.bob.signer, kNoPsks, std::nullopt, strict).value();
  // version mls10, wire format PublicMessage, then bytes that are no PublicMessage at all.
  const Bytes public_garbage = {0x00, 0x01, 0x00, 0x01, 0xff, 0xff, 0xff};
  EXPECT_EQ(strict_bob.decode_message(public_garbage).error(), Error::kPublicMessageRefused);
  EXPECT_NE(k.bob.group->decode_message(public_garbage).error(), Error::kPublicMessageRefused);
  const Bytes welcome = encode(MlsMessage{kProtocolVersionMls10, k.epoch.welcome});
  EXPECT_EQ(strict_bob.decode_message(welcome).error(), Error::kWrongWireFormat);
  EXPECT_EQ(strict_bob.decode_message(Bytes{0x00, 0x02, 0x00, 0x02}).error(), Error::kUnsupportedVersion);
  const Bytes message = k.frame(0, k.alice.signer, ApplicationData{Bytes{'a'}});
  auto decoded = strict_bob.decode_message(message);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(strict_bob.unprotect(*decoded)->data, Bytes{'a'});
}

}  // namespace
}  // namespace mls
