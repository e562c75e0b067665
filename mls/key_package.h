#pragma once
// Key packages (RFC 9420 §10): creation with their private keys, and validation of received ones.

#include <cstdint>
#include <optional>
#include <vector>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/messages.h"
#include "mls/tree_math.h"

namespace mls {

/// A key package with the private halves of its init key and leaf encryption key.
struct KeyPackageBundle {
  KeyPackage key_package;
  SecretBytes init_private_key;
  SecretBytes encryption_private_key;
  Bytes reference() const;
};

struct KeyPackageOptions {
  Credential credential;
  Capabilities capabilities;
  Lifetime lifetime;
  std::vector<Extension> leaf_extensions;
  std::vector<Extension> extensions;
};

/// Capabilities listing what this library speaks, plus the given extra suites and types.
Capabilities default_capabilities();

Result<KeyPackageBundle> create_key_package(const SigningKey& signer, const KeyPackageOptions& options);

/// Checks version, suite, both signatures, the leaf's source and lifetime (at now_seconds; 0 skips the
/// lifetime check) and that init key and encryption key differ.
Result<void> validate_key_package(const KeyPackage& kp, std::uint64_t now_seconds);

/// Checks a leaf node against the group's rules (§7.3): its credential type and the suite are in its own
/// capabilities, every extension it carries is listed there, and its signature verifies.
Result<void> validate_leaf_node(const LeafNode& leaf, BytesView group_id, LeafIndex index);

/// The data of the required_capabilities extension among a group context's extensions; nullopt when there is
/// none, an error when it does not parse.
Result<std::optional<RequiredCapabilities>> required_capabilities(const std::vector<Extension>& context_extensions);

/// Checks that a leaf's capabilities list every extension, proposal and credential type the group requires
/// (§7.3, §11.1); the extension and proposal types of RFC 9420 itself need no listing. kUnsupportedCapability
/// otherwise.
Result<void> check_required_capabilities(const LeafNode& leaf, const RequiredCapabilities& required);

}  // namespace mls
