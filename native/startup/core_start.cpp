/*
 * Builds a ready core from its start values. start_core tries the server link first and carries on
 * offline if that fails, then has open_device_engine load or create the two key pairs and build
 * the engine over them; a failure there ends start-up. Link and engine then move into the new
 * state, which loads its kept settings before it is returned.
 */
#include "native/startup/core_start.h"

#include <utility>

#include <boost/asio/this_coro.hpp>

#include "core/api/core_services_impl.h"
#include "core/api/settings_ops.h"
#include "core/state/core_state.h"
#include "mls/crypto.h"
#include "mls/storage.h"
#include "native/actor/actor_text.h"

namespace velnor::native {

namespace {

// The engine value with the device key's public half, which start-up writes to the meta table.
struct IdentityEngine {
  std::unique_ptr<MlsEngine> engine;
  MlsBytes device_public_key;
};

CoreResult<IdentityEngine> load_identity_keys(const MlsEngineSeam& seam, std::string client_name,
                                              std::shared_ptr<mls::Storage> provider,
                                              const std::optional<MlsBytes>& device_public_key,
                                              const std::optional<MlsBytes>& cross_signing_public_key) {
  auto device = load_signing_key(*provider, device_public_key, "device key");
  if (!device) return unexpected(std::move(device.error()));
  auto cross = load_signing_key(*provider, cross_signing_public_key, "cross-signing identity key");
  if (!cross) return unexpected(std::move(cross.error()));
  IdentityEngine out;
  // Copied now, because the pair is moved into the engine on the next line.
  out.device_public_key = MlsBytes(device->public_key().begin(), device->public_key().end());
  out.engine = seam.make_engine(std::move(provider), std::move(*device), std::move(client_name), std::move(*cross));
  if (!out.engine) return unexpected(CoreError::crypto("the MLS engine could not be built"));
  return out;
}

std::string offline_line(const CoreError& err) {
  std::string line = "velnor: no connection at launch (";
  line += core_error_text(err);
  line += ") — starting offline, reconnecting";
  return line;
}

}  // namespace

CoreResult<mls::SigningKey> load_signing_key(mls::Storage& provider, const std::optional<MlsBytes>& stored_public_key,
                                             std::string_view label) {
  // A recorded key whose pair is missing ends in an error rather than a fresh pair, which would
  // silently give the device a different key from the recorded one.
  if (stored_public_key) {
    auto pair = mls::load_signing_key(provider, *stored_public_key);
    if (!pair) {
      std::string text(label);
      text += " not found in provider storage";
      return unexpected(CoreError::crypto(std::move(text)));
    }
    return std::move(*pair);
  }
  mls::SigningKey fresh = mls::SigningKey::generate();
  // An empty public key is how a failed generation shows itself.
  if (fresh.public_key().empty()) return unexpected(CoreError::crypto("Ed25519 key generation failed"));
  // The pair is stored before it is returned, so a later start can find it by the public key that
  // the caller records.
  if (auto stored = mls::store_signing_key(provider, fresh); !stored) {
    return unexpected(CoreError::crypto(std::string(mls::error_text(stored.error()))));
  }
  return fresh;
}

Result<std::unique_ptr<MlsEngine>, std::string> open_device_engine(const ProfileDbHandle& db,
                                                                   const MlsEngineSeam& seam) {
  // The device's two signature key pairs: public halves in the meta table, pairs in the MLS key storage.
  auto device_key = meta_get(*db, kIdentityKeyMeta);
  // Two layers are checked apart: the outer result says whether the read worked, the optional
  // inside whether a key was ever recorded. Only the second case leads to a new pair.
  if (!device_key) return unexpected(core_error_text(std::move(device_key.error())));
  auto cross_key = meta_get(*db, kCrossSigningKeyMeta);
  if (!cross_key) return unexpected(core_error_text(std::move(cross_key.error())));

  std::shared_ptr<mls::Storage> provider = seam.new_mls_provider(db);
  if (!provider) return unexpected(core_error_text(CoreError::crypto("the MLS provider could not be built")));
  auto identity = load_identity_keys(seam, std::string(kMlsClientName), std::move(provider), *device_key, *cross_key);
  if (!identity) return unexpected(core_error_text(std::move(identity.error())));

  // Recorded only when absent, and only after the pair is in the key storage. If the program stops
  // between the two, the next start finds no recorded key and makes another pair; the reverse
  // order could record a key without its pair, and every later start would fail. The two keys are
  // handled separately, so one may be old and the other new.
  if (!*device_key) {
    if (auto put = meta_put(*db, kIdentityKeyMeta, identity->device_public_key); !put) {
      return unexpected(core_error_text(std::move(put.error())));
    }
  }
  if (!*cross_key) {
    // The cross-signing pair now belongs to the engine, so its public half is read back from
    // there.
    const MlsBytes cross_public = identity->engine->cross_signing_public_key();
    if (auto put = meta_put(*db, kCrossSigningKeyMeta, cross_public); !put) {
      return unexpected(core_error_text(std::move(put.error())));
    }
  }
  return std::move(identity->engine);
}

boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> start_core(CoreStartArgs args,
                                                                                 CoreStartSeams seams) {
  auto ex = co_await boost::asio::this_coro::executor;
  auto say = seams.diagnostics ? seams.diagnostics : std::function<void(std::string_view)>(actor::write_stderr_line);

  // The server link: connected, or offline with a closed transport that only a reconnect connects.
  ConnectionClosedFlag closed;
  // The URL is not moved here, since the transport built below takes it for its own use.
  auto opened = co_await transport::open_ws_connection(ex, args.ws_url, closed, args.inbound_notify, seams.link);
  std::optional<transport::WsConnection> connection;
  if (opened) {
    connection.emplace(std::move(*opened));
  } else {
    say(offline_line(CoreError::transport(std::move(opened.error()))));
    // Set before the transport is built, which then receives no connection together with a flag
    // that already says closed.
    closed.set();
  }
  std::unique_ptr<ServerTransport> link = transport::new_ws_transport(
      ex, std::move(args.ws_url), std::move(connection), closed, args.inbound_notify, seams.link);

  // On failure the link built above is destroyed with this coroutine's locals.
  auto engine = open_device_engine(args.db, seams.engine);
  if (!engine) co_return unexpected(std::move(engine.error()));

  // The engine and link change owner here; from now on they are reached through the state.
  auto state = new_core_state(args.db, std::move(link), std::move(*engine));
  state->services = new_core_services();
  set_client_info(*state, std::move(args.client_version), std::string(kClientPlatform));
  // What the person set lasts across a restart: before the core serves anything (a notification judged
  // above all), it takes the settings document and the template variables the profile keeps.
  co_await core_load_kept_settings(*state);
  co_return state;
}

}  // namespace velnor::native
