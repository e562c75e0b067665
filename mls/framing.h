#pragma once
// Message framing (RFC 9420 §6): signing and verifying FramedContent, PublicMessage with its membership tag,
// PrivateMessage with encrypted sender data, padding and the reuse guard.
//
// A signature is checked by verify_content alone, and only it makes a VerifiedContent: code that acts on a
// message takes that type, so an unverified one cannot reach it by mistake.

#include <cstddef>
#include <optional>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/messages.h"
#include "mls/secret_tree.h"

namespace mls {

/// Signs content as the given wire format will carry it; a commit's confirmation tag is left empty for the
/// caller to set, since it depends on the signature.
Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          const SigningKey& key);

/// One signature check of content, made ready to run on any thread: the sender's key, what it must have
/// signed (SignContent of the content's FramedContentTBS) and the signature.
struct SignatureCheck {
  VerifyingKey key;
  Bytes signed_content;
  Bytes signature;

  bool run() const { return key.verify(signed_content, signature); }
  /// The same key, signed content and signature: the same outcome.
  bool same_as(const SignatureCheck& o) const {
    return signature == o.signature && key.public_key() == o.key.public_key() && signed_content == o.signed_content;
  }
};

/// The check verify_content makes of `content` signed under `context` by the holder of `key`.
SignatureCheck content_signature_check(const AuthenticatedContent& content, const GroupContext& context,
                                       const VerifyingKey& key);

/// Where a read looks for the outcome of its signature check before it runs the check itself: checks that
/// were run ahead, elsewhere, from the same messages.
class ChecksAhead {
 public:
  virtual ~ChecksAhead() = default;
  /// The outcome of a check made ahead with the same key, signed content and signature as `check` (waited
  /// for while it runs), once; none when no such check was made ahead.
  virtual std::optional<bool> take(const SignatureCheck& check) = 0;
};

class VerifiedContent {
 public:
  const AuthenticatedContent& content() const { return content_; }
  AuthenticatedContent take() && { return std::move(content_); }

 private:
  explicit VerifiedContent(AuthenticatedContent c) : content_(std::move(c)) {}
  friend Result<VerifiedContent> verify_content(AuthenticatedContent, const GroupContext&, const VerifyingKey&,
                                                ChecksAhead*);
  AuthenticatedContent content_;
};

/// Checks the signature of content with the sender's signature key; kBadSignature when it fails. The
/// outcome of the same check made ahead is taken from `ahead` when it holds one.
Result<VerifiedContent> verify_content(AuthenticatedContent content, const GroupContext& context,
                                       const VerifyingKey& signature_key, ChecksAhead* ahead = nullptr);
Result<VerifiedContent> verify_content(AuthenticatedContent content, const GroupContext& context,
                                       BytesView signature_key);

/// MAC(membership_key, AuthenticatedContentTBM)
Bytes membership_tag(const AuthenticatedContent& content, const GroupContext& context, BytesView membership_key);

/// Frames signed content as a PublicMessage, with a membership tag for a member sender.
Result<PublicMessage> protect_public(const AuthenticatedContent& content, const GroupContext& context,
                                     BytesView membership_key);
/// Checks group, epoch and (for a member sender) the membership tag, and gives the content for
/// verify_content.
Result<AuthenticatedContent> open_public(const PublicMessage& message, const GroupContext& context,
                                         BytesView membership_key);

/// Encrypts signed content of a member with the sender's next key; `padding` zero bytes are appended.
Result<PrivateMessage> protect_private(const AuthenticatedContent& content, SecretTree& tree,
                                       BytesView sender_data_secret, std::size_t padding);
/// A decrypted PrivateMessage: its content for verify_content, and the consumption of its generation's key,
/// for the caller to apply to the secret tree once the content is authenticated.
struct OpenedPrivate {
  AuthenticatedContent content;
  SecretTree::Received consumed;
};
/// Decrypts a PrivateMessage without changing the secret tree.
Result<OpenedPrivate> open_private(const PrivateMessage& message, const SecretTree& tree,
                                   BytesView sender_data_secret);

}  // namespace mls
