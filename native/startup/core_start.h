#pragma once
// Core start-up: turns the values a new core actor is started with into the ready CoreState. It connects
// to the server (or starts offline when that fails), builds the server transport, loads or creates the
// device's two Ed25519 signature key pairs, builds the MLS engine around them and assembles the CoreState
// from the store, the transport and the engine.
//
// Threading: start_core runs once per actor, on the actor's single-threaded runtime (the executor it is
// awaited on), before the actor takes its first command: it spawns the connection's reader task and the
// transport's keepalive task there.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "core/core_error.h"
#include "core/mls_engine.h"
#include "core/transport.h"
#include "native/sqlcipher/profile_db.h"
#include "native/transport/ws_transport.h"

namespace mls {
class Storage;
class SigningKey;
}  // namespace mls

namespace velnor {

struct CoreState;

namespace native {

/// The four values the shell hands to a new core actor, passed unchanged to start_core.
struct CoreStartArgs {
  std::string ws_url;          ///< the server's WebSocket URL, exactly as configured
  std::string client_version;  ///< the application's version text, e.g. "1.0.56"
  InboundNotify inbound_notify;
  ProfileDbHandle db;  ///< the active profile's open database
};

/// The MLS credential identity of this device's key packages until a device id is set.
inline constexpr std::string_view kMlsClientName = "velnor-desktop";
/// The platform text sent with the client version in the handshake.
inline constexpr std::string_view kClientPlatform = "desktop";
/// Meta keys holding the raw Ed25519 public keys of the two key pairs.
inline constexpr std::string_view kIdentityKeyMeta = "identity_key";
inline constexpr std::string_view kCrossSigningKeyMeta = "cross_signing_key";

/// What start-up needs of the MLS engine's implementation. The key pairs themselves are kept, found by
/// their public key, in the MLS provider's key storage over the same profile database.
struct MlsEngineSeam {
  /// The MLS provider's key storage over `db`.
  std::function<std::shared_ptr<mls::Storage>(const ProfileDbHandle& db)> new_mls_provider;
  /// The engine value over the provider, the device key pair, a basic credential whose identity is
  /// `client_name` (its signature key is the device public key) and the cross-signing key pair.
  std::function<std::unique_ptr<MlsEngine>(std::shared_ptr<mls::Storage> provider, mls::SigningKey device_key,
                                           std::string client_name, mls::SigningKey cross_signing_key)>
      make_engine;
};

/// Everything start-up takes besides CoreStartArgs. The product passes the real engine and default link
/// options; tests shorten the link's intervals, bring their own CA and use engine doubles.
struct CoreStartSeams {
  MlsEngineSeam engine;
  transport::WsLinkOptions link;
  /// Receives the offline-start line (without the newline); standard error when empty.
  std::function<void(std::string_view line)> diagnostics;
};

/// The ready CoreState, or the display text of the CoreError that ended start-up. An unreachable server
/// is no error: the core then starts offline with a closed transport, after one line
/// "velnor: no connection at launch (transport error: …) — starting offline, reconnecting".
boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> start_core(CoreStartArgs args,
                                                                                 CoreStartSeams seams);

/// The device's MLS engine over `db`: its two key pairs are those whose public keys the meta table holds,
/// or new pairs whose public keys are then stored there. The display text of the failure otherwise.
Result<std::unique_ptr<MlsEngine>, std::string> open_device_engine(const ProfileDbHandle& db,
                                                                   const MlsEngineSeam& seam);

/// The key pair kept under `stored_public_key` in `provider`, or, when none is given, a new pair stored
/// there. A stored key without its pair (or unreadable storage) is the crypto error
/// "<label> not found in provider storage"; a failed store is the crypto error with the storage's text.
CoreResult<mls::SigningKey> load_signing_key(mls::Storage& provider,
                                             const std::optional<MlsBytes>& stored_public_key,
                                             std::string_view label);

}  // namespace native
}  // namespace velnor
