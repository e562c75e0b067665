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

// A PrivateMessage of the known epoch from `sender`, signed with `signer`, at that sender's `generation`.
Bytes frame_at(const KnownEpoch& k, LeafIndex sender, const SigningKey& signer, Bytes data, std::uint32_t generation) {
  SecretTree tree(k.epoch.secrets.encryption_secret, k.bob.group->tree().n_leaves());
  for (std::uint32_t g = 0; g < generation; ++g) (void)tree.next(sender, ContentType::kApplication);
  FramedContent fc{k.epoch.context.group_id, k.epoch.context.epoch, Sender::member(sender), {},
                   ApplicationData{std::move(data)}};
  auto ac = sign_content(WireFormat::kPrivateMessage, std::move(fc), k.epoch.context, signer).value();
  return encode(MlsMessage{kProtocolVersionMls10, protect_private(ac, tree, k.epoch.secrets.sender_data_secret, 0).value()});
}

// Checks made ahead, with the outcome each had, handed out to the reads that make the same check.
class RecordedChecks : public ChecksAhead {
 public:
  explicit RecordedChecks(const std::vector<std::optional<SignatureCheck>>& checks) {
    for (const auto& c : checks)
      if (c) kept_.push_back({*c, c->run()});
  }
  std::optional<bool> take(const SignatureCheck& check) override {
    for (auto it = kept_.begin(); it != kept_.end(); ++it) {
      if (!it->first.same_as(check)) continue;
      const bool outcome = it->second;
      kept_.erase(it);
      ++taken;
      return outcome;
    }
    return std::nullopt;
  }
  int taken = 0;

 private:
  std::vector<std::pair<SignatureCheck, bool>> kept_;
};

// The checks made ahead of a run of reads are the ones the reads make, also after a message among them
// that fails its check (which the copies of the keys read as if it had not failed): each read takes its
// own, a read whose check was not made ahead makes it itself, and every read answers as it does alone.
TEST(ChecksAhead, EachReadTakesTheCheckMadeAheadOfItAndAnswersAsAlone) {
  KnownEpoch k;
  const std::vector<Bytes> run = {
      frame_at(k, 0, k.alice.signer, Bytes{'a'}, 0),
      frame_at(k, 0, k.carol.signer, Bytes{'f'}, 1),  // carol's forgery in alice's name
      frame_at(k, 0, k.alice.signer, Bytes{'b'}, 2),
      frame_at(k, 2, k.carol.signer, Bytes{'c'}, 0),
  };
  const Bytes not_ahead = frame_at(k, 0, k.alice.signer, Bytes{'d'}, 3);
  std::vector<MlsMessage> decoded;
  for (const Bytes& m : run) decoded.push_back(parse(m));
  std::vector<const MlsMessage*> order;
  for (const auto& m : decoded) order.push_back(&m);

  Group alone = *k.bob.group;
  const InMemoryStorage before = saved(*k.bob.group);
  RecordedChecks ahead(k.bob.group->application_checks_ahead(order));
  EXPECT_TRUE(saved(*k.bob.group).records() == before.records()) << "making the checks changed the state";

  for (const Bytes& m : run) {
    auto with = k.bob.group->unprotect(parse(m), &ahead);
    auto without = alone.unprotect(parse(m));
    ASSERT_EQ(with.has_value(), without.has_value());
    if (with) {
      EXPECT_EQ(with->data, without->data);
    } else {
      EXPECT_EQ(with.error(), without.error());
    }
  }
  EXPECT_EQ(ahead.taken, 4);
  EXPECT_EQ(k.bob.group->unprotect(parse(frame_at(k, 0, k.carol.signer, Bytes{'f'}, 1)), &ahead).error(),
            Error::kBadSignature);
  EXPECT_EQ(k.bob.group->unprotect(parse(not_ahead), &ahead)->data, Bytes{'d'});
  EXPECT_EQ(ahead.taken, 4);
  ASSERT_TRUE(alone.unprotect(parse(not_ahead)));
  EXPECT_TRUE(saved(*k.bob.group).records() == saved(alone).records());
}

}  // namespace
}  // namespace mls
