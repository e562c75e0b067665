/*
 * Builds signed key packages and checks key packages, leaf nodes and the capabilities that a group
 * requires. create_key_package generates two key pairs, fills and signs the leaf, signs the
 * package around it, and runs the result through validate_key_package before returning it. That
 * function checks the package's own fields and hands the leaf to validate_leaf_node. Signing and
 * verifying both take their bytes from key_package_tbs, so a change there affects both sides at
 * once. No state is kept between calls.
 */
#include "mls/key_package.h"

#include <algorithm>
#include <chrono>

#include "mls/codec.h"
#include "mls/labeled.h"
#include "mls/ratchet_tree.h"

namespace mls {

// Only the public package is hashed; the private keys in the bundle play no part in the reference.
Bytes KeyPackageBundle::reference() const { return make_key_package_ref(encode(key_package)); }

Capabilities default_capabilities() {
  Capabilities c;
  c.versions = {kProtocolVersionMls10};
  c.cipher_suites = {kCipherSuite};
  c.credentials = {credential_type::kBasic};
  return c;
}

std::uint64_t system_time_seconds() {
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  // A clock set before 1970 gives a negative count, which the cast alone would turn into a huge
  // unsigned value.
  return s.count() > 0 ? static_cast<std::uint64_t>(s.count()) : 0;
}

namespace {
// struct { ProtocolVersion version; CipherSuite cipher_suite; HPKEPublicKey init_key; LeafNode leaf_node;
//          Extension extensions<V>; } KeyPackageTBS;
Bytes key_package_tbs(const KeyPackage& kp) {
  // The package's own signature is left out, but writing the leaf includes the leaf's signature,
  // so the leaf must be signed before this runs.
  Writer w;
  w.u16(kp.version);
  w.u16(kp.cipher_suite);
  w.opaque(kp.init_key);
  tls_write(w, kp.leaf_node);
  tls_write(w, kp.extensions);
  return std::move(w).take();
}

// Both ends count, so this relies on the base types being numbered without gaps. RFC 9420 gives
// them 1 to 5: type 3 passes, type 6 has to be listed in the capabilities.
bool is_default_extension(ExtensionType t) {
  return t >= extension_type::kApplicationId && t <= extension_type::kExternalSenders;
}

bool is_default_proposal(ProposalType t) {
  return t >= proposal_type::kAdd && t <= proposal_type::kGroupContextExtensions;
}

template <class T>
bool contains(const std::vector<T>& v, T x) {
  return std::find(v.begin(), v.end(), x) != v.end();
}
}  // namespace

Result<KeyPackageBundle> create_key_package(const SigningKey& signer, const KeyPackageOptions& options) {
  KeyPackageBundle b;
  // The pairs must be separate, since validate_key_package refuses a package whose init key equals
  // its leaf encryption key.
  auto init = x25519_generate();
  auto enc = x25519_generate();
  b.init_private_key = std::move(init.private_key);
  b.encryption_private_key = std::move(enc.private_key);
  KeyPackage& kp = b.key_package;
  kp.init_key = std::move(init.public_key);
  LeafNode& leaf = kp.leaf_node;
  leaf.encryption_key = std::move(enc.public_key);
  leaf.signature_key = signer.public_key();
  leaf.credential = options.credential;
  leaf.capabilities = options.capabilities ? *options.capabilities : default_capabilities();
  leaf.leaf_node_source = LeafNodeSource::kKeyPackage;
  if (options.lifetime) {
    leaf.lifetime = *options.lifetime;
  } else {
    const std::uint64_t now = system_time_seconds();
    // 28 days are 2,419,200 seconds, so with now at 1,000,000 the lifetime ends at 3,419,200.
    leaf.lifetime = {now, now + kDefaultKeyPackageLifetimeSeconds};
  }
  if (leaf.lifetime.not_before > leaf.lifetime.not_after) return unexpected(Error::kInvalidLifetime);
  leaf.extensions = options.leaf_extensions;
  // The leaf is in no group yet, so it is signed with an empty group id and index 0.
  // validate_key_package passes the same values; if they differed, the signature would not verify.
  // Fields covered by the signature must be set before this point.
  auto leaf_sig = sign_with_label(signer, "LeafNodeTBS", leaf_node_tbs(leaf, {}, 0));
  if (!leaf_sig) return unexpected(leaf_sig.error());
  leaf.signature = std::move(*leaf_sig);
  kp.extensions = options.extensions;
  auto sig = sign_with_label(signer, "KeyPackageTBS", key_package_tbs(kp));
  if (!sig) return unexpected(sig.error());
  kp.signature = std::move(*sig);
  // The check runs as of the start of the lifetime, not the current time, so a package that
  // becomes valid later can be made now. The ends are already known to be in order, so the time
  // test cannot fail here.
  if (auto v = validate_key_package(kp, leaf.lifetime.not_before); !v) return unexpected(v.error());
  return b;
}

// The group id and index matter only for the signature. The leaf's source and lifetime are not
// examined here; validate_key_package does that for its own leaf.
Result<void> validate_leaf_node(const LeafNode& leaf, BytesView group_id, LeafIndex index) {
  const Capabilities& caps = leaf.capabilities;
  if (!contains(caps.cipher_suites, kCipherSuite) || !contains(caps.credentials, leaf.credential.credential_type))
    return unexpected(Error::kInvalidLeafNode);
  // An empty version list passes, while a non-empty one must name mls10.
  if (!caps.versions.empty() && !contains(caps.versions, kProtocolVersionMls10))
    return unexpected(Error::kInvalidLeafNode);
  // Base extension types may be carried without being listed; other types must appear in the
  // leaf's own capabilities.
  for (const auto& ext : leaf.extensions)
    if (!is_default_extension(ext.extension_type) && !contains(caps.extensions, ext.extension_type))
      return unexpected(Error::kInvalidLeafNode);
  if (leaf.signature_key.size() != kSignatureKeyLength || leaf.encryption_key.size() != kKemKeyLength)
    return unexpected(Error::kInvalidLeafNode);
  if (!verify_leaf_node_signature(leaf, group_id, index)) return unexpected(Error::kBadSignature);
  return {};
}

Result<std::optional<RequiredCapabilities>> required_capabilities(const std::vector<Extension>& context_extensions) {
  for (const auto& ext : context_extensions) {
    // The first extension of this type decides the result, and later ones are not read.
    if (ext.extension_type != extension_type::kRequiredCapabilities) continue;
    auto required = decode<RequiredCapabilities>(ext.extension_data);
    if (!required) return unexpected(required.error());
    return std::optional<RequiredCapabilities>(std::move(*required));
  }
  return std::optional<RequiredCapabilities>();
}

Result<void> check_required_capabilities(const LeafNode& leaf, const RequiredCapabilities& required) {
  const Capabilities& caps = leaf.capabilities;
  for (ExtensionType t : required.extension_types)
    if (!is_default_extension(t) && !contains(caps.extensions, t)) return unexpected(Error::kUnsupportedCapability);
  for (ProposalType t : required.proposal_types)
    if (!is_default_proposal(t) && !contains(caps.proposals, t)) return unexpected(Error::kUnsupportedCapability);
  // Unlike extensions and proposals, credential types have no exempt set, so even kBasic must be
  // listed.
  for (CredentialType t : required.credential_types)
    if (!contains(caps.credentials, t)) return unexpected(Error::kUnsupportedCapability);
  return {};
}

Result<void> validate_key_package(const KeyPackage& kp, std::uint64_t now_seconds) {
  if (kp.version != kProtocolVersionMls10) return unexpected(Error::kUnsupportedVersion);
  if (kp.cipher_suite != kCipherSuite) return unexpected(Error::kUnsupportedCipherSuite);
  if (kp.leaf_node.leaf_node_source != LeafNodeSource::kKeyPackage) return unexpected(Error::kInvalidKeyPackage);
  // Length and equality are tested before any signature work, and the first failed test decides
  // which error the caller sees.
  if (kp.init_key.size() != kKemKeyLength || kp.init_key == kp.leaf_node.encryption_key)
    return unexpected(Error::kInvalidKeyPackage);
  // Both ends are inclusive: a lifetime of 100 to 200 accepts 100 and 200 but refuses 99 and 201.
  if (now_seconds < kp.leaf_node.lifetime.not_before || now_seconds > kp.leaf_node.lifetime.not_after)
    return unexpected(Error::kInvalidLifetime);
  if (auto r = validate_leaf_node(kp.leaf_node, {}, 0); !r) return r;
  if (!verify_with_label(kp.leaf_node.signature_key, "KeyPackageTBS", key_package_tbs(kp), kp.signature))
    return unexpected(Error::kBadSignature);
  return {};
}

}  // namespace mls
