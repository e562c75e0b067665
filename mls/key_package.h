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

/// How long a key package made without a lifetime of its own stays valid: 28 days from its making.
inline constexpr std::uint64_t kDefaultKeyPackageLifetimeSeconds = 28 * 24 * 3600;

struct KeyPackageOptions {
  Credential credential;
  /// default_capabilities() when absent.
  std::optional<Capabilities> capabilities;
  /// From now (the system clock) for kDefaultKeyPackageLifetimeSeconds when absent.
  std::optional<Lifetime> lifetime;
  std::vector<Extension> leaf_extensions;
  std::vector<Extension> extensions;
};

/// Capabilities listing what this library speaks: mls10, suite 0x0001, basic credentials.
Capabilities default_capabilities();

/// The current time of the system clock in whole seconds since the Unix epoch (0 before 1970).
std::uint64_t system_time_seconds();

/// Makes a key package and its private keys. The result passes validate_key_package at any time within its
/// lifetime; options that cannot give such a key package (capabilities without the suite or the credential's
/// type, an extension not listed, a lifetime ending before it starts) fail with the validation's error.
Result<KeyPackageBundle> create_key_package(const SigningKey& signer, const KeyPackageOptions& options);

/// Checks version, suite, both signatures, the leaf's source, that init key and encryption key differ, and
/// that the lifetime covers now_seconds (kInvalidLifetime otherwise).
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
