/*
 * Encodes labels, contexts and contents into the byte strings that MLS feeds to HKDF, Ed25519,
 * HPKE and SHA-256. Key derivations end in the expand_with_label overload taking an HmacKey, which
 * passes its input on in pieces, while signing and encryption share the buffer built by
 * labeled_sign_content. Variable-length parts carry a length header, so the border between label
 * and content is never ambiguous. These bytes must match those of every peer exactly.
 */
#include "mls/labeled.h"

#include "mls/codec.h"

namespace mls {
namespace {

// The trailing space belongs to the prefix and counts towards the encoded length.
constexpr std::string_view kLabelPrefix = "MLS 1.0 ";

// Size of the encoded label with its header: "joiner" has 6 bytes, the prefix 8, and a length of
// 14 takes a 1-byte header, which makes 15.
std::size_t label_size(std::string_view label) {
  const std::size_t n = kLabelPrefix.size() + label.size();
  return Writer::length_size(n) + n;
}

void write_label(Writer& w, std::string_view label) {
  w.length(kLabelPrefix.size() + label.size());
  w.raw(as_bytes(kLabelPrefix));
  w.raw(as_bytes(label));
}

}  // namespace

Result<SecretBytes> expand_with_label(const HmacKey& secret, std::string_view label, BytesView context,
                                      std::size_t length) {
  // struct { uint16 length; opaque label<V>; opaque context<V>; } KDFLabel, hashed from its parts
  if (length > 0xffff) return unexpected(Error::kOutputTooLong);
  const std::uint8_t out_length[2] = {static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  std::uint8_t label_header[4], context_header[4];
  const std::size_t label_header_size = Writer::length_header(kLabelPrefix.size() + label.size(), label_header);
  const std::size_t context_header_size = Writer::length_header(context.size(), context_header);
  // The order of the pieces is the field order of KDFLabel. The views point into local arrays,
  // which live until the call returns.
  return hkdf_expand(secret,
                     {BytesView(out_length, 2), BytesView(label_header, label_header_size), as_bytes(kLabelPrefix),
                      as_bytes(label), BytesView(context_header, context_header_size), context},
                     length);
}

Result<SecretBytes> expand_with_label(BytesView secret, std::string_view label, BytesView context,
                                      std::size_t length) {
  if (length > 0xffff) return unexpected(Error::kOutputTooLong);
  // Wrapping the secret in HmacKey selects the other overload; passing it unwrapped would make
  // this function call itself.
  return expand_with_label(HmacKey(secret), label, context, length);
}

Result<SecretBytes> derive_secret(BytesView secret, std::string_view label) {
  // The empty context is still encoded, as a zero length, rather than left out.
  return expand_with_label(secret, label, {}, kHashLength);
}

Result<SecretBytes> derive_tree_secret(const HmacKey& secret, std::string_view label, std::uint32_t generation,
                                       std::size_t length) {
  // The generation is written high byte first, so 258 becomes 00 00 01 02, whatever the byte order
  // of the machine.
  const std::uint8_t g[4] = {static_cast<std::uint8_t>(generation >> 24), static_cast<std::uint8_t>(generation >> 16),
                             static_cast<std::uint8_t>(generation >> 8), static_cast<std::uint8_t>(generation)};
  return expand_with_label(secret, label, BytesView(g, 4), length);
}

Result<SecretBytes> derive_tree_secret(BytesView secret, std::string_view label, std::uint32_t generation,
                                       std::size_t length) {
  return derive_tree_secret(HmacKey(secret), label, generation, length);
}

// struct { opaque label<V>; opaque content<V>; } SignContent;
Bytes labeled_sign_content(std::string_view label, BytesView content) {
  Writer w;
  // This is the exact final size, so it must follow any change to the fields written below.
  w.reserve(label_size(label) + Writer::length_size(content.size()) + content.size());
  write_label(w, label);
  w.opaque(content);
  return std::move(w).take();
}

namespace {
// struct { opaque label<V>; opaque context<V>; } EncryptContext;
Bytes encrypt_context(std::string_view label, BytesView context) { return labeled_sign_content(label, context); }
}  // namespace

Result<Bytes> sign_with_label(const SigningKey& key, std::string_view label, BytesView content) {
  return key.sign(labeled_sign_content(label, content));
}

// The label is part of the signed bytes, so a signature made under "LeafNodeTBS" does not verify
// under "KeyPackageTBS", even for equal content.
bool verify_with_label(BytesView public_key, std::string_view label, BytesView content, BytesView signature) {
  return ed25519_verify(public_key, labeled_sign_content(label, content), signature);
}

Result<HpkeCiphertext> encrypt_with_label(BytesView public_key, std::string_view label, BytesView context,
                                          BytesView plaintext) {
  // The label and context enter HPKE as its info input and the additional data stays empty.
  // decrypt_with_label must rebuild the same bytes, or opening fails.
  return hpke_seal(public_key, encrypt_context(label, context), {}, plaintext);
}

Result<SecretBytes> decrypt_with_label(BytesView private_key, std::string_view label, BytesView context,
                                       const HpkeCiphertext& ct) {
  return hpke_open(private_key, encrypt_context(label, context), {}, ct);
}

Result<SecretBytes> decrypt_with_label(const KemKeyPair& key_pair, std::string_view label, BytesView context,
                                       const HpkeCiphertext& ct) {
  return hpke_open(key_pair, encrypt_context(label, context), {}, ct);
}

Bytes ref_hash(std::string_view label, BytesView value) {
  // struct { opaque label<V>; opaque value<V>; } RefHashInput;
  Writer w;
  // The label goes in as given, without kLabelPrefix, so callers such as make_proposal_ref spell
  // out "MLS 1.0 " themselves.
  w.opaque(as_bytes(label));
  w.opaque(value);
  return sha256(w.bytes());
}

Bytes make_key_package_ref(BytesView key_package) { return ref_hash("MLS 1.0 KeyPackage Reference", key_package); }

Bytes make_proposal_ref(BytesView authenticated_content) {
  return ref_hash("MLS 1.0 Proposal Reference", authenticated_content);
}

}  // namespace mls
