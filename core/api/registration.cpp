/*
 * Takes a device from the handshake to a registered identity, in a fixed order: request, state in
 * memory, store, engine, key packages, then the self group or the approval request. Each step up
 * to the first batch of key packages returns its failure at once, and nothing done before it is
 * rolled back. What is stored here is what resume() reads at a later start.
 */
#include "core/api/registration.h"

#include <utility>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/handshake.h"
#include "core/api/local_state.h"
#include "core/api/own_devices.h"
#include "core/api/request.h"
#include "core/api/self_group.h"

namespace velnor::api::device {

// The flag changes before the store write suspends, so code that runs during the write already
// sees the new value.
boost::asio::awaitable<CoreResult<void>> keep_device_approved(CoreState& state, bool approved) {
  state.device_approved.store(approved, std::memory_order_release);
  auto stored = co_await state.store->set_device_approved(approved);
  co_return stored;
}

namespace {

// Copies the identity secret from the engine to the store; resume() loads a stored secret back
// into the engine.
boost::asio::awaitable<CoreResult<void>> keep_own_identity(CoreState& state) {
  auto secret = with_engine(state, [](MlsEngine& engine) { return engine.identity_secret(); });
  if (!secret) co_return unexpected(std::move(secret).error());
  auto stored = co_await state.store->set_identity_secret(*secret);
  co_return stored;
}

}  // namespace

boost::asio::awaitable<CoreResult<std::string>> register_device(CoreState& state, std::string auth,
                                                                std::string device_name) {
  auto greeted = co_await ensure_handshake(state);
  if (!greeted) co_return unexpected(std::move(greeted).error());

  proto::ClientFrame request;
  // The name is copied because the state takes it after the reply; the auth text is not needed
  // again and is moved.
  request.request.emplace(proto::RegisterDeviceRequest{std::move(auth), device_name});
  auto reply = co_await request_reply(state, std::move(request), kRegistrationLabel,
                                      match_kind<proto::DeviceRegistered>);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The server's refusal text is not passed on.
  if (!reply->error.empty() || reply->device_id.empty()) co_return unexpected(CoreError::unauthorized());

  const std::string device_id = reply->device_id;
  const bool first = reply->first_device;
  // There is no suspension from here to the last flag, so no other coroutine on the actor thread
  // sees these fields half set.
  state.device_id.set(device_id);
  state.resumed.store(true, std::memory_order_release);
  state.device_name.set(std::move(device_name));
  state.self_user_id.set(reply->user_id);
  state.device_approved.store(first, std::memory_order_release);
  state.first_device.store(first, std::memory_order_release);

  auto id_stored = co_await state.store->set_device_id(device_id);
  if (!id_stored) co_return unexpected(std::move(id_stored).error());
  if (!reply->user_id.empty()) {
    auto user_stored = co_await state.store->set_self_user(reply->user_id);
    if (!user_stored) co_return unexpected(std::move(user_stored).error());
  }
  auto approval_stored = co_await state.store->set_device_approved(first);
  if (!approval_stored) co_return unexpected(std::move(approval_stored).error());

  auto told = with_engine(state, [&](MlsEngine& engine) -> CoreResult<void> {
    engine.set_credential_identity(mls_bytes(device_id));
    return {};
  });
  if (!told) co_return unexpected(std::move(told).error());

  // The account's first device made the account identity: it keeps it as the account's from the start,
  // as every later device does once the identity reaches it.
  if (first) {
    auto kept = co_await keep_own_identity(state);
    if (!kept) co_return unexpected(std::move(kept).error());
  }

  // Unlike the follow-ups below, a failure here reaches the caller, although the device id is
  // already in the state and the store.
  auto published = co_await publish_key_packages(state, kRegistrationKeyPackages);
  if (!published) co_return unexpected(std::move(published).error());

  // The first device asks for 5 key packages in all, a later one for 5 + 59 = 64. The results
  // below are dropped, so the registration still returns its device id when one of them fails.
  if (first) {
    if (!state.self_group_id.get()) (void)co_await create_self_group(state);
  } else {
    (void)co_await publish_key_packages(state, kAwaitingApprovalKeyPackages);
    (void)co_await request_approval(state);
  }
  co_return device_id;
}

}  // namespace velnor::api::device
