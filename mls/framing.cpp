/*
 * Signs, verifies, encrypts and decrypts framed MLS content. Outgoing content passes through
 * sign_content and then protect_public, which tags it, or protect_private, which encrypts it.
 * Incoming messages pass through open_public or open_private, and what these return must still go
 * through verify_content. Signing, verifying and tagging share one serialisation, write_tbs, so
 * both ends must agree on its bytes. Nothing is kept between calls; message keys come from a
 * SecretTree, which protect_private takes as mutable and open_private as const.
 */
#include "mls/framing.h"

#include <algorithm>
#include <array>

#include "mls/codec.h"
#include "mls/labeled.h"

namespace mls {
namespace {

// struct {
//     ProtocolVersion version = mls10;
//     WireFormat wire_format;
//     FramedContent content;
//     select (FramedContentTBS.content.sender.sender_type) {
//         case member:
//         case new_member_commit: GroupContext context;
//         case external:
//         case new_member_proposal: struct{};
//     };
// } FramedContentTBS;
void write_tbs(Writer& w, WireFormat wire_format, const FramedContent& content, const GroupContext& context) {
  w.u16(kProtocolVersionMls10);
  // The wire format is among the signed bytes, so a signature made for a PublicMessage does not
  // verify on the same content carried as a PrivateMessage.
  tls_write(w, wire_format);
  tls_write(w, content);
  const auto type = content.sender.sender_type;
  // For the other sender types the context argument has no effect on the bytes.
  if (type == SenderType::kMember || type == SenderType::kNewMemberCommit) tls_write(w, context);
}

constexpr std::string_view kContentLabel = "FramedContentTBS";

// The room a writer of this content starts with: its application data and identifiers, and the framing
// around them (the group context, a signature), so that a message's encoding is not copied again each
// time its buffer grows. A proposal or a commit is not measured; its writer grows as it must.
constexpr std::size_t kFramingRoom = 256;
// A starting capacity, not a limit: a 16-byte group id, no authenticated data and 1000 bytes of
// application data give 256 + 16 + 0 + 1000 = 1272.
std::size_t framing_room(const FramedContent& content) {
  const auto* data = std::get_if<ApplicationData>(&content.content);
  return kFramingRoom + content.group_id.size() + content.authenticated_data.size() + (data ? data->data.size() : 0);
}

}  // namespace

Result<AuthenticatedContent> sign_content(WireFormat wire_format, FramedContent content, const GroupContext& context,
                                          const SigningKey& key) {
  if (wire_format != WireFormat::kPublicMessage && wire_format != WireFormat::kPrivateMessage)
    return unexpected(Error::kWrongWireFormat);
  Writer tbs;
  tbs.reserve(framing_room(content));
  write_tbs(tbs, wire_format, content, context);
  // The signature is taken over bytes already serialised, which is why content may be moved into
  // the result only after this.
  auto sig = sign_with_label(key, kContentLabel, tbs.bytes());
  if (!sig) return unexpected(sig.error());
  AuthenticatedContent out;
  out.wire_format = wire_format;
  out.content = std::move(content);
  out.auth.signature = std::move(*sig);
  return out;
}

// Wraps the raw key and passes no ChecksAhead, so the signature check is run within this call.
Result<VerifiedContent> verify_content(AuthenticatedContent content, const GroupContext& context,
                                       BytesView signature_key) {
  return verify_content(std::move(content), context, VerifyingKey(signature_key));
}

// Serialises with the wire format the content itself carries, and with the label sign_content
// uses; a difference in either would make genuine signatures fail.
SignatureCheck content_signature_check(const AuthenticatedContent& content, const GroupContext& context,
                                       const VerifyingKey& key) {
  Writer tbs;
  tbs.reserve(framing_room(content.content));
  write_tbs(tbs, content.wire_format, content.content, context);
  return SignatureCheck{key, labeled_sign_content(kContentLabel, tbs.bytes()), content.auth.signature};
}

Result<VerifiedContent> verify_content(AuthenticatedContent content, const GroupContext& context,
                                       const VerifyingKey& signature_key, ChecksAhead* ahead) {
  const SignatureCheck check = content_signature_check(content, context, signature_key);
  // Empty means no outcome is known and the check runs here; a false from `ahead` is a final
  // outcome and is not tried again.
  std::optional<bool> signed_by_key = ahead ? ahead->take(check) : std::nullopt;
  if (!signed_by_key) signed_by_key = check.run();
  if (!*signed_by_key) return unexpected(Error::kBadSignature);
  // Only the presence of the tag is tested here, not its value.
  if (content.content.content_type() == ContentType::kCommit && content.auth.confirmation_tag.empty())
    return unexpected(Error::kMissingConfirmationTag);
  return VerifiedContent(std::move(content));
}

// The wire format is fixed to PublicMessage whatever content.wire_format says. The MAC also covers
// the auth data, so a commit's confirmation tag has to be set before this is called.
Bytes membership_tag(const AuthenticatedContent& content, const GroupContext& context, BytesView membership_key) {
  // struct { FramedContentTBS content_tbs; FramedContentAuthData auth; } AuthenticatedContentTBM;
  Writer tbm;
  tbm.reserve(framing_room(content.content));
  write_tbs(tbm, WireFormat::kPublicMessage, content.content, context);
  write_auth_data(tbm, content.auth, content.content.content_type());
  return hmac_sha256(membership_key, tbm.bytes());
}

Result<PublicMessage> protect_public(const AuthenticatedContent& content, const GroupContext& context,
                                     BytesView membership_key) {
  if (content.wire_format != WireFormat::kPublicMessage) return unexpected(Error::kWrongWireFormat);
  PublicMessage out{content.content, content.auth, {}};
  // For other sender types the tag stays empty, and open_public does not look at it.
  if (content.content.sender.sender_type == SenderType::kMember)
    out.membership_tag = membership_tag(content, context, membership_key);
  return out;
}

Result<AuthenticatedContent> open_public(const PublicMessage& message, const GroupContext& context,
                                         BytesView membership_key) {
  // An epoch mismatch in the right group is also reported as kWrongGroup.
  if (message.content.group_id != context.group_id || message.content.epoch != context.epoch)
    return unexpected(Error::kWrongGroup);
  AuthenticatedContent out{WireFormat::kPublicMessage, message.content, message.auth};
  if (message.content.sender.sender_type == SenderType::kMember) {
    if (message.membership_tag.empty()) return unexpected(Error::kMissingMembershipTag);
    // The tag is recomputed from the received content and compared in constant time, so timing
    // does not tell how many leading bytes matched.
    if (!constant_time_equal(membership_tag(out, context, membership_key), message.membership_tag))
      return unexpected(Error::kBadMac);
  }
  return out;
}

namespace {

constexpr std::size_t kReuseGuardLength = 4;

// struct { uint32 leaf_index; uint32 generation; opaque reuse_guard[4]; } SenderData;
struct SenderData {
  std::uint32_t leaf_index = 0;
  std::uint32_t generation = 0;
  std::array<std::uint8_t, kReuseGuardLength> reuse_guard{};
  MLS_TLS_FIELDS(leaf_index, generation, reuse_guard)
};
constexpr std::size_t kSenderDataSize = 4 + 4 + kReuseGuardLength;

// struct { opaque group_id<V>; uint64 epoch; ContentType content_type; } SenderDataAAD;
Bytes sender_data_aad(const Bytes& group_id, std::uint64_t epoch, ContentType type) {
  Writer w;
  // The exact size: a 16-byte group id takes 1 + 16 + 8 + 1 = 26 bytes.
  w.reserve(Writer::length_size(group_id.size()) + group_id.size() + 8 + 1);
  w.opaque(group_id);
  w.u64(epoch);
  tls_write(w, type);
  return std::move(w).take();
}

// struct { opaque group_id<V>; uint64 epoch; ContentType content_type; opaque authenticated_data<V>; }
// PrivateMessageContentAAD;
Bytes content_aad(const Bytes& group_id, std::uint64_t epoch, ContentType type, const Bytes& authenticated_data) {
  Writer w;
  w.reserve(Writer::length_size(group_id.size()) + group_id.size() + 8 + 1 +
            Writer::length_size(authenticated_data.size()) + authenticated_data.size());
  w.opaque(group_id);
  w.u64(epoch);
  tls_write(w, type);
  w.opaque(authenticated_data);
  return std::move(w).take();
}

// Changes the first four nonce bytes in place. XOR undoes itself, so sender and receiver both call
// this: 0x5A ^ 0x0F = 0x55 goes on the wire side, and the receiver, starting from 0x5A too,
// reaches the same 0x55.
void apply_reuse_guard(SecretBytes& nonce, const std::array<std::uint8_t, kReuseGuardLength>& guard) {
  for (std::size_t i = 0; i < kReuseGuardLength; ++i) nonce[i] ^= guard[i];
}

// Ciphertexts of a PrivateMessage stay below the 2^30 vector bound with room for the tag and the framing.
constexpr std::size_t kMaxPrivateContent = (std::size_t{1} << 30) - 1024;

}  // namespace

Result<PrivateMessage> protect_private(const AuthenticatedContent& content, SecretTree& tree,
                                       BytesView sender_data_secret, std::size_t padding) {
  const FramedContent& fc = content.content;
  if (content.wire_format != WireFormat::kPrivateMessage) return unexpected(Error::kWrongWireFormat);
  if (fc.sender.sender_type != SenderType::kMember) return unexpected(Error::kWrongSenderType);
  const ContentType type = fc.content_type();

  // struct { select (content_type) {...}; FramedContentAuthData auth; opaque padding[length_of_padding]; }
  // PrivateMessageContent;
  Writer pt;
  pt.reserve(framing_room(fc));
  write_content_body(pt, fc);
  write_auth_data(pt, content.auth, type);
  // The first test keeps the subtraction from wrapping, and comparing padding with the room left
  // avoids a sum that could overflow. With 1000 bytes written, padding may be at most 1073740800 -
  // 1000 = 1073739800.
  if (pt.bytes().size() > kMaxPrivateContent || padding > kMaxPrivateContent - pt.bytes().size())
    return unexpected(Error::kMessageTooLarge);
  Bytes plaintext = std::move(pt).take();
  plaintext.resize(plaintext.size() + padding, 0);

  // Asked for only after the checks above, so content they refuse takes no key from the tree.
  auto key = tree.next(fc.sender.index, type);
  if (!key) return unexpected(key.error());
  SenderData sender{fc.sender.index, key->generation, {}};
  random_small(sender.reuse_guard);
  // The guard also travels in the sender data, since the receiver needs it to rebuild this nonce.
  apply_reuse_guard(key->nonce, sender.reuse_guard);

  PrivateMessage out;
  out.group_id = fc.group_id;
  out.epoch = fc.epoch;
  out.content_type = type;
  out.authenticated_data = fc.authenticated_data;
  auto ciphertext = aead_seal(key->key, key->nonce, content_aad(fc.group_id, fc.epoch, type, fc.authenticated_data),
                              plaintext);
  // Done before the result is looked at, so a failed seal wipes the buffer too.
  secure_wipe(plaintext.data(), plaintext.size());
  if (!ciphertext) return unexpected(ciphertext.error());
  out.ciphertext = std::move(*ciphertext);

  // This key is derived from the finished ciphertext, so the content must be sealed before the
  // sender data.
  auto sd_key = sender_data_key_nonce(sender_data_secret, out.ciphertext);
  if (!sd_key) return unexpected(sd_key.error());
  Writer sender_data;
  sender_data.reserve(kSenderDataSize);
  tls_write(sender_data, sender);
  auto sd = aead_seal(sd_key->key, sd_key->nonce, sender_data_aad(fc.group_id, fc.epoch, type), sender_data.bytes());
  if (!sd) return unexpected(sd.error());
  out.encrypted_sender_data = std::move(*sd);
  return out;
}

// Works in two stages: the sender data, opened with a key derived from the ciphertext, names the
// leaf and generation, and these select the key that opens the content.
Result<OpenedPrivate> open_private(const PrivateMessage& message, const SecretTree& tree,
                                   BytesView sender_data_secret) {
  auto sd_key = sender_data_key_nonce(sender_data_secret, message.ciphertext);
  if (!sd_key) return unexpected(sd_key.error());
  auto sd_bytes = aead_open(sd_key->key, sd_key->nonce,
                            sender_data_aad(message.group_id, message.epoch, message.content_type),
                            message.encrypted_sender_data);
  if (!sd_bytes) return unexpected(sd_bytes.error());
  auto sender = decode<SenderData>(*sd_bytes);
  if (!sender) return unexpected(sender.error());

  auto received = tree.receive(sender->leaf_index, message.content_type, sender->generation);
  if (!received) return unexpected(received.error());
  // A reference into `received`, so the nonce returned in `consumed` has the guard applied.
  KeyAndNonce& key = received->key;
  apply_reuse_guard(key.nonce, sender->reuse_guard);
  auto plaintext = aead_open(
      key.key, key.nonce,
      content_aad(message.group_id, message.epoch, message.content_type, message.authenticated_data),
      message.ciphertext);
  if (!plaintext) return unexpected(plaintext.error());

  AuthenticatedContent out;
  out.wire_format = WireFormat::kPrivateMessage;
  out.content.group_id = message.group_id;
  out.content.epoch = message.epoch;
  // The leaf comes from the decrypted sender data; the message has no sender in the clear.
  out.content.sender = Sender::member(sender->leaf_index);
  out.content.authenticated_data = message.authenticated_data;
  Reader r(*plaintext);
  read_content_body(r, message.content_type, out.content);
  read_auth_data(r, out.auth, message.content_type);
  // One test covers both reads above, and the failure path wipes the plaintext before returning.
  if (!r.ok()) {
    secure_wipe(plaintext->data(), plaintext->size());
    return unexpected(*r.error());
  }
  // Padding has no length field: whatever follows the auth data counts as padding. No bytes left
  // passes, while a single nonzero byte refuses the message. The scan must come before the wipe,
  // which destroys those bytes.
  const auto rest = r.raw(r.remaining());
  const bool zero = std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; });
  secure_wipe(plaintext->data(), plaintext->size());
  if (!zero) return unexpected(Error::kNonZeroPadding);
  return OpenedPrivate{std::move(out), std::move(*received)};
}

}  // namespace mls
