#pragma once
// The labelled constructions MLS builds on its primitives (RFC 9420 §5): every label is prefixed with
// "MLS 1.0 " except RefHash's, which callers give whole.

#include <cstdint>
#include <string_view>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/hpke.h"

namespace mls {

Result<SecretBytes> expand_with_label(BytesView secret, std::string_view label, BytesView context,
                                      std::size_t length);
/// The same from a secret keyed once, for several expansions of it.
Result<SecretBytes> expand_with_label(const HmacKey& secret, std::string_view label, BytesView context,
                                      std::size_t length);
/// ExpandWithLabel(secret, label, "", Nh)
Result<SecretBytes> derive_secret(BytesView secret, std::string_view label);
/// ExpandWithLabel(secret, label, uint32 generation, length)
Result<SecretBytes> derive_tree_secret(BytesView secret, std::string_view label, std::uint32_t generation,
                                       std::size_t length);
Result<SecretBytes> derive_tree_secret(const HmacKey& secret, std::string_view label, std::uint32_t generation,
                                       std::size_t length);

/// SignContent: what SignWithLabel signs and VerifyWithLabel checks for `label` and `content`.
Bytes labeled_sign_content(std::string_view label, BytesView content);
Result<Bytes> sign_with_label(const SigningKey& key, std::string_view label, BytesView content);
bool verify_with_label(BytesView public_key, std::string_view label, BytesView content, BytesView signature);

Result<HpkeCiphertext> encrypt_with_label(BytesView public_key, std::string_view label, BytesView context,
                                          BytesView plaintext);
Result<SecretBytes> decrypt_with_label(BytesView private_key, std::string_view label, BytesView context,
                                       const HpkeCiphertext& ct);
/// The same with the key pair at hand, which spares deriving the public key.
Result<SecretBytes> decrypt_with_label(const KemKeyPair& key_pair, std::string_view label, BytesView context,
                                       const HpkeCiphertext& ct);

/// RefHash(label, value) = Hash(RefHashInput)
Bytes ref_hash(std::string_view label, BytesView value);
/// The reference of an encoded KeyPackage.
Bytes make_key_package_ref(BytesView key_package);
/// The reference of an encoded AuthenticatedContent carrying a proposal.
Bytes make_proposal_ref(BytesView authenticated_content);

}  // namespace mls
