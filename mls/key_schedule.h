#pragma once
// The key schedule of an epoch (RFC 9420 §8): from the previous init secret, the commit secret and the PSK
// secret to every secret of the new epoch; the PSK secret of a list of pre-shared keys (§8.4); the exporter
// (§8.5) and the external key pair (§8.3).

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "mls/bytes.h"
#include "mls/crypto.h"
#include "mls/error.h"
#include "mls/messages.h"

namespace mls {

struct EpochSecrets {
  SecretBytes joiner_secret;
  SecretBytes welcome_secret;
  SecretBytes epoch_secret;
  SecretBytes sender_data_secret;
  SecretBytes encryption_secret;
  SecretBytes exporter_secret;
  SecretBytes external_secret;
  SecretBytes confirmation_key;
  SecretBytes membership_key;
  SecretBytes resumption_psk;
  SecretBytes epoch_authenticator;
  SecretBytes init_secret;  // the next epoch's init secret
  bool operator==(const EpochSecrets&) const = default;
};

/// joiner_secret = ExpandWithLabel(Extract(init_secret, commit_secret), "joiner", GroupContext, Nh)
Result<SecretBytes> derive_joiner_secret(BytesView previous_init_secret, BytesView commit_secret,
                                         const GroupContext& context);
/// Every secret of the epoch whose GroupContext is given, from its joiner secret.
Result<EpochSecrets> derive_epoch_secrets_from_joiner(BytesView joiner_secret, BytesView psk_secret,
                                                     const GroupContext& context);
/// welcome_secret alone, as a joiner needs it before it can read the GroupContext.
Result<SecretBytes> derive_welcome_secret(BytesView joiner_secret, BytesView psk_secret);
/// The full chain from the previous epoch.
Result<EpochSecrets> derive_epoch_secrets(BytesView previous_init_secret, BytesView commit_secret,
                                          BytesView psk_secret, const GroupContext& context);

/// MLS-Exporter(label, context, length)
Result<SecretBytes> mls_export(BytesView exporter_secret, BytesView label, BytesView context, std::size_t length);
/// The public half of the key pair derived from external_secret.
Result<Bytes> external_public_key(BytesView external_secret);

/// The key of the welcome's AEAD and its nonce, from welcome_secret.
struct WelcomeKey {
  SecretBytes key;
  SecretBytes nonce;
};
Result<WelcomeKey> derive_welcome_key(BytesView welcome_secret);

/// A pre-shared key with the id under which the group refers to it.
struct PskWithSecret {
  PreSharedKeyId id;
  SecretBytes secret;
};
/// psk_secret over the list in order; Nh zero bytes for an empty list.
Result<SecretBytes> derive_psk_secret(std::span<const PskWithSecret> psks);

/// Where external pre-shared keys come from.
class PskStore {
 public:
  virtual ~PskStore() = default;
  /// The secret of the external PSK with this id, or nullopt.
  virtual std::optional<SecretBytes> external_psk(BytesView psk_id) const = 0;
};

/// Resolves every id (external ones through the store, resumption ones through the callback, which may be
/// empty) and derives psk_secret; kInvalidPsk when one is unknown or its nonce is not Nh bytes long.
using ResumptionPskLookup = std::function<std::optional<SecretBytes>(const PreSharedKeyId&)>;
Result<SecretBytes> resolve_psk_secret(std::span<const PreSharedKeyId> ids, const PskStore& store,
                                       const ResumptionPskLookup& resumption = {});

}  // namespace mls
