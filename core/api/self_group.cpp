#include "core/api/self_group.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/inbound_sender.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/api/self_group_content.h"
#include "core/content/wire_content.h"
#include "core/events/core_services.h"
#include "core/ids.h"

namespace velnor::api::device {

namespace {

std::size_t member_count(CoreState& state, const std::string& group) {
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group)); });
  return members ? members->size() : 0;
}

bool has_leaf(CoreState& state, const std::string& group, const std::string& device) {
  auto leaf = with_engine(state, [&](MlsEngine& engine) {
    return engine.find_member(mls_bytes(group), mls_bytes(device));
  });
  return leaf && leaf->has_value();
}

/// Whether this device should fill a self group that has fewer than two members: it sorts first among
/// the approved devices that count, and either they are exactly two or no device lives in a populated
/// self group of its own.
bool fills_small_group(const std::vector<proto::DeviceInfo>& devices, bool self_groups_known,
                       const std::string& own_id) {
  std::vector<const proto::DeviceInfo*> candidates;
  for (const auto& d : devices) {
    if (d.approved && d.platform != kUnsecuredWebPlatform) candidates.push_back(&d);
  }
  const bool leads = std::none_of(candidates.begin(), candidates.end(),
                                  [&](const proto::DeviceInfo* d) { return d->device_id < own_id; });
  if (!leads) return false;
  if (candidates.size() == 2) return true;
  return self_groups_known && std::all_of(candidates.begin(), candidates.end(),
                                          [](const proto::DeviceInfo* d) { return d->self_group_size < 2; });
}

/// Whether every member of the self group but this device's own leaf is an own device: attested with the
/// account key, or approved by the user under the very key it attests with. A device the server slipped
/// in is neither, nor is a leaf of another key naming this device's id.
boost::asio::awaitable<bool> members_may_hold_identity(CoreState& state, const std::string& group) {
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group)); });
  if (!members) co_return false;
  const messaging::KnownOwners owners = co_await messaging::known_owners(state);
  co_return std::all_of(members->begin(), members->end(), [&](const MemberFingerprint& m) {
    return m.own || messaging::is_attested_own_member(owners, m);
  });
}

}  // namespace

boost::asio::awaitable<CoreResult<std::string>> create_self_group(CoreState& state) {
  auto id = new_random_id(kSelfGroupPrefix);
  if (!id) co_return unexpected(std::move(id).error());
  auto created = with_engine(state, [&](MlsEngine& engine) { return engine.create_group(mls_bytes(*id)); });
  if (!created) co_return unexpected(std::move(created).error());
  state.self_group_id.set(*id);
  auto listed = co_await state.store->add_conversation(*id);
  if (!listed) co_return unexpected(std::move(listed).error());
  auto stored = co_await state.store->set_self_group(*id);
  if (!stored) co_return unexpected(std::move(stored).error());
  co_return std::move(*id);
}

boost::asio::awaitable<void> reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                                  bool self_groups_known) {
  const std::optional<std::string> group = state.self_group_id.get();
  if (!group) co_return;
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return;
  const std::size_t members = member_count(state, *group);
  const bool listed_approved = std::any_of(devices.begin(), devices.end(), [&](const proto::DeviceInfo& d) {
    return d.device_id == *own_id && d.approved;
  });
  if (!listed_approved) co_return;
  if (members < 2 && !fills_small_group(devices, self_groups_known, *own_id)) co_return;

  bool added_any = false;
  for (proto::DeviceInfo& d : devices) {
    if (d.device_id == *own_id || !d.approved) continue;
    if (has_leaf(state, *group, d.device_id)) continue;
    if (self_groups_known && d.self_group_size >= 2 && d.self_group != *group) continue;
    auto entries = co_await fetch_device_key_package(state, d.device_id);
    if (!entries || entries->empty() || !entries->front().key_package) continue;
    proto::KeyPackageEntry entry = std::move(entries->front());
    // Only a device whose attestation proves it one of the account's own joins the self group.
    ExpectedOwner owner = co_await own_device_owner(state, d.device_id);
    auto added = co_await add_device_to_group(state, *group, d.device_id, std::move(*entry.key_package),
                                              std::move(entry.attestation), std::move(owner));
    if (added) added_any = true;
  }
  if (!added_any) co_return;
  CoreServices& services = core_services(state);
  (void)co_await services.sync_settings(state);
  (void)co_await services.sync_trust(state);
  (void)co_await provision_identity(state);
}

boost::asio::awaitable<CoreResult<void>> provision_identity(CoreState& state) {
  std::optional<std::string> group = state.self_group_id.get();
  if (!group) co_return CoreResult<void>{};
  std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());
  if (!(co_await members_may_hold_identity(state, *group))) {
    core_diagnostic(state, "identity hand-over withheld: the own-devices group holds a device the account never approved");
    co_return CoreResult<void>{};
  }
  auto secret = with_engine(state, [](MlsEngine& engine) { return engine.identity_secret(); });
  if (!secret) co_return unexpected(std::move(secret).error());
  WireContent content;
  content.identity_provision.emplace(secret->begin(), secret->end());
  std::string body = build_wire_content(content);
  crypto::secure_wipe(*content.identity_provision);
  auto sent = co_await send_self_group_content(state, std::move(*group), std::move(*own_id), std::move(body));
  co_return sent;
}

}  // namespace velnor::api::device
