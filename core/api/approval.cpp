/*
 * Admits a device whose request waits in `pending_approvals`, then brings it level with this one.
 * The request record is consumed first and carried through the whole operation: its fingerprint
 * decides the owner-record check for a device that is already a member, or the attestation check
 * for a new one, and is then stored as verified. A failure up to and including that mark ends the
 * operation. The steps after it run with their results dropped, until the answer, whose result is
 * returned.
 */
#include "core/api/approval.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/self_group.h"
#include "core/events/core_services.h"
#include "proto/client_frame.h"

namespace velnor::api::device {

namespace {

// Finding, moving out and erasing happen inside one `with` call, so a request is handed out once:
// a second approve with the same id gets nullopt and ends as "not found".
std::optional<ApprovalRequestRecord> take_pending(CoreState& state, const std::string& request_id) {
  return state.pending_approvals.with([&](std::vector<ApprovalRequestRecord>& list) -> std::optional<ApprovalRequestRecord> {
    auto it = std::find_if(list.begin(), list.end(),
                           [&](const ApprovalRequestRecord& r) { return r.request_id == request_id; });
    if (it == list.end()) return std::nullopt;
    // Moved out before the erase, which invalidates `it`.
    std::optional<ApprovalRequestRecord> out(std::move(*it));
    list.erase(it);
    return out;
  });
}

// There are two layers to test: whether the engine call gave a result, and whether that result
// holds a leaf. An engine call without a result counts as "not a member", which leads approve to
// admit() and its attestation check.
bool in_group(CoreState& state, const std::string& group, const std::string& device) {
  auto leaf = with_engine(state, [&](MlsEngine& engine) {
    return engine.find_member(mls_bytes(group), mls_bytes(device));
  });
  return leaf && leaf->has_value();
}

/// A device already in the self group is vouched for only by its attested owner record: the signed-in
/// user's, with the fingerprint the request showed.
boost::asio::awaitable<CoreResult<void>> check_member_owner(CoreState& state, const ApprovalRequestRecord& pending) {
  auto owners = co_await state.store->list_device_owners();
  if (!owners) co_return unexpected(std::move(owners).error());
  const std::string self_user = core_self_user_id(state);
  const bool vouched = std::any_of(owners->begin(), owners->end(), [&](const DeviceOwnerRow& row) {
    // The row must match on all counts at once. The emptiness test matters because an empty
    // request fingerprint would otherwise equal an empty `identity_fp`.
    return row.device_id == pending.device_id && row.attested && row.user_id == self_user &&
           !pending.fingerprint.empty() && row.identity_fp == pending.fingerprint;
  });
  if (!vouched) co_return unexpected(attestation_refused());
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> admit(CoreState& state, const std::string& group,
                                               const ApprovalRequestRecord& pending) {
  auto entries = co_await fetch_device_key_package(state, pending.device_id);
  if (!entries) co_return unexpected(std::move(entries).error());
  // Guards both `front()` and the later dereference of `entry.key_package`.
  if (entries->empty() || !entries->front().key_package) co_return unexpected(CoreError::not_found());
  proto::KeyPackageEntry entry = std::move(entries->front());
  // An entry for another device is refused before its key package gets near the group.
  if (entry.device_id != pending.device_id) co_return unexpected(attestation_refused());
  // The attestation must name the signed-in user and the identity key whose fingerprint the request
  // showed; an empty fingerprint matches no key.
  ExpectedOwner owner{core_self_user_id(state), {pending.fingerprint}};
  auto added = co_await add_device_to_group(state, group, pending.device_id, std::move(*entry.key_package),
                                            std::move(entry.attestation), std::move(owner));
  co_return added;
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> approve(CoreState& state, std::string request_id) {
  std::optional<ApprovalRequestRecord> pending = take_pending(state, request_id);
  if (!pending) co_return unexpected(CoreError::not_found());

  std::optional<std::string> group = state.self_group_id.get();
  if (!group) {
    auto created = co_await create_self_group(state);
    if (!created) co_return unexpected(std::move(created).error());
    group = std::move(*created);
  }

  if (in_group(state, *group, pending->device_id)) {
    auto vouched = co_await check_member_owner(state, *pending);
    if (!vouched) co_return vouched;
  } else {
    auto admitted = co_await admit(state, *group, *pending);
    if (!admitted) co_return admitted;
  }

  // Reached only once one of the two branches has accepted the fingerprint, so a refused device is
  // never marked here.
  auto marked = co_await state.store->set_verified(pending->device_id, pending->fingerprint);
  if (!marked) co_return marked;

  proto::ClientFrame approved;
  approved.request.emplace(proto::ApproveDeviceRequest{pending->device_id});
  (void)co_await state.transport->send(std::move(approved));
  CoreServices& services = core_services(state);
  (void)co_await services.sync_settings(state);
  (void)co_await services.sync_trust(state);
  (void)co_await provision_identity(state);
  co_await add_device_to_my_conversations(state, pending->device_id, *group);

  proto::ClientFrame answer;
  // The last use of `request_id`, hence the move; the steps above work from the ids held in
  // `pending`.
  answer.request.emplace(proto::ResolveApprovalRequest{std::move(request_id), true});
  auto sent = co_await state.transport->send(std::move(answer));
  co_return sent;
}

boost::asio::awaitable<void> sync_own_devices(CoreState& state) {
  auto listed = co_await list_my_devices(state);
  MyDevices devices = listed ? std::move(*listed) : MyDevices{};
  // Moving out `devices.devices` leaves `self_groups_known` untouched, so the order in which the
  // arguments are evaluated does not matter.
  co_await reconcile_self_group(state, std::move(devices.devices), devices.self_groups_known);
}

}  // namespace velnor::api::device
