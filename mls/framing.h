#pragma once
// Message framing (RFC 9420 §6): signing and verifying FramedContent, PublicMessage with its membership tag,
// PrivateMessage with encrypted sender data, padding and the reuse guard.
//
// A signature is checked by verify_content alone, and only it makes a VerifiedContent: code that acts on a
// message takes that type, so an unverified one cannot reach it by mistake.

#include <cstddef>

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

class VerifiedContent {
 public:
  const AuthenticatedContent& content() const { return content_; }
  AuthenticatedContent take() && { return std::move(content_); }

 private:
  explicit VerifiedContent(AuthenticatedContent c) : content_(std::move(c)) {}
  friend Result<VerifiedContent> verify_content(AuthenticatedContent, const GroupContext&, const VerifyingKey&);
  AuthenticatedContent content_;
};

/// Checks the signature of content with the sender's signature key; kBadSignature when it fails.
Result<VerifiedContent> verify_content(AuthenticatedContent content, const GroupContext& context,
                                       const VerifyingKey& signature_key);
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
