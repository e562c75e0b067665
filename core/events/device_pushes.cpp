#include "core/events/device_pushes.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/inbound_sender.h"
#include "core/api/local_state.h"
#include "core/events/core_services.h"
#include "core/trust_change.h"

namespace velnor {

void apply_approval_request(CoreState& state, proto::ApprovalRequest push) {
  ApprovalRequestRecord record{std::move(push.request_id), std::move(push.device_id), std::move(push.device_name),
                               std::move(push.fingerprint), std::move(push.near)};
  // A request sent again (a redelivery, or a server repeating itself) replaces the one of its id; a new
  // one beyond the bound takes the place of the oldest.
  const bool dropped = state.pending_approvals.with([&](std::vector<ApprovalRequestRecord>& list) {
    auto same = std::find_if(list.begin(), list.end(),
                             [&](const ApprovalRequestRecord& r) { return r.request_id == record.request_id; });
    if (same != list.end()) {
      *same = std::move(record);
      return false;
    }
    const bool full = list.size() >= kMaxPendingApprovals;
    if (full) list.erase(list.begin());
    list.push_back(std::move(record));
    return full;
  });
  if (dropped && state.approvals_dropped.fetch_add(1) == 0) {
    core_diagnostic(state, "more than " + std::to_string(kMaxPendingApprovals) +
                               " approval requests are pending: the oldest are dropped");
  }
}

void apply_approval_resolved(CoreState& state, proto::ApprovalResolved push) {
  state.pending_approvals.with([&](std::vector<ApprovalRequestRecord>& list) {
    std::erase_if(list, [&](const ApprovalRequestRecord& r) {
      return r.device_id == push.device_id || r.request_id == push.request_id;
    });
  });
  if (push.approved && !push.device_id.empty() && core_device_id(state) != push.device_id) {
    state.self_group_check_pending.store(true);
  }
  state.approval_resolved_queue.push(
      ApprovalResolvedEntry{std::move(push.device_id), std::move(push.request_id),
                            std::move(push.device_name), push.approved, push.self_approved});
}

boost::asio::awaitable<void> apply_device_approved(CoreState& state, proto::DeviceApproved push) {
  // An approval of another device of the account must not mark this one approved.
  if (!push.device_id.empty() && core_device_id(state) != push.device_id) co_return;
  state.device_approved.store(true);
  state.approved_event_pending.store(true);
  auto stored = co_await state.store->set_device_approved(true);
  if (!stored) core_diagnostic(state, "the device approval could not be stored: " + core_error_text(stored.error()));
}

void apply_rekey_progress(CoreState& state, proto::RekeyProgress push) {
  state.rekey_progress_map.with([&](TextMap<RekeyProgressRecord>& map) {
    if (push.total == 0) {
      map.erase(push.group_id);
      return;
    }
    map.insert_or_assign(std::move(push.group_id),
                         RekeyProgressRecord{push.rekeyed, push.total, std::move(push.pending_self_devices),
                                             std::move(push.pending_devices)});
  });
}

namespace {

/// The leaf signature keys of the group's members, by credential identity, in leaf order: a device id
/// that several leaves name has several.
using LeafKeys = std::map<std::string, std::vector<MlsBytes>>;

LeafKeys member_leaf_keys(CoreState& state, const std::string& conv) {
  LeafKeys out;
  const MlsBytes group(conv.begin(), conv.end());
  auto members = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<std::vector<MemberFingerprint>> {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return engine->member_fingerprints(group);
  });
  if (!members) return out;
  for (auto& m : *members) {
    if (!m.signature_key.empty()) out[std::move(m.identity)].push_back(std::move(m.signature_key));
  }
  return out;
}

// Whether the entry's attestation proves that its device belongs to the entry's user. The attestation
// must be about the entry's own device and about a leaf key that device has in the conversation's group:
// one about another device or another key proves nothing about this member.
bool attestation_accepted(CoreState& state, const proto::MemberAttestation& entry, const LeafKeys& leaf_keys) {
  if (!entry.attestation) return false;
  const proto::DeviceAttestation& att = *entry.attestation;
  if (att.device_id != entry.device_id) return false;
  auto leaves = leaf_keys.find(entry.device_id);
  if (leaves == leaf_keys.end()) return false;
  const auto leaf = std::find(leaves->second.begin(), leaves->second.end(), att.leaf_key);
  if (leaf == leaves->second.end()) return false;
  const bool valid = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
    return engine && engine->verify_attestation(att, *leaf);
  });
  return valid && (entry.user_id.empty() || entry.user_id == att.user_id);
}

/// Records the push's entries; gives the devices whose attestation it accepted.
boost::asio::awaitable<CoreResult<std::vector<std::string>>> record_owners(CoreState& state, CoreServices& services,
                                                                           proto::ConversationAttestations& push,
                                                                           const LeafKeys& leaf_keys,
                                                                           const DeviceOwners& before) {
  std::vector<std::string> accepted;
  for (auto& entry : push.entries) {
    if (attestation_accepted(state, entry, leaf_keys)) {
      auto checked = co_await services.check_identity_change(state, entry.device_id, *entry.attestation);
      if (!checked) co_return unexpected(std::move(checked.error()));
      accepted.push_back(entry.device_id);
    } else {
      // An unattested entry never lifts a revocation already recorded.
      auto known = before.find(entry.device_id);
      const bool revoked = known != before.end() && known->second.revoked;
      const DeviceOwnerRow row{entry.device_id, entry.user_id, {}, false, revoked, {}};
      auto put = co_await state.store->put_device_owner(row);
      if (!put) co_return unexpected(std::move(put.error()));
    }
    if (entry.revoked) {
      auto revoked = co_await state.store->revoke_device_owner(entry.device_id);
      if (!revoked) co_return unexpected(std::move(revoked.error()));
    }
  }
  co_return accepted;
}

/// Attributes the stored unverified messages of `conv` from each device of `accepted` to its attested
/// owner, unless that owner is the signed-in user and the device is not one of the account's own. Only
/// where every leaf of the group that names the device carries the key its attestation names: a message
/// is stored under the device its credential names, and where a leaf of another key names it too, which
/// of them wrote a message is no longer known; those messages stay unverified.
boost::asio::awaitable<void> attribute_attested(CoreState& state, const std::string& conv,
                                                const std::vector<std::string>& accepted, const LeafKeys& leaf_keys,
                                                const DeviceOwners& after) {
  std::optional<api::messaging::KnownOwners> owners;
  for (const std::string& device : accepted) {
    auto it = after.find(device);
    if (it == after.end() || !it->second.attested || it->second.revoked) continue;
    const DeviceOwnerRow& row = it->second;
    const auto& keys = leaf_keys.at(device);
    if (!std::all_of(keys.begin(), keys.end(), [&](const MlsBytes& k) { return row.attests(k); })) continue;
    if (!owners) owners = co_await api::messaging::known_owners(state);
    if (row.user_id == owners->self_user && !api::messaging::is_attested_own_device(*owners, device)) continue;
    auto done = co_await state.store->attribute_unverified(conv, device, row.user_id);
    if (!done) core_diagnostic(state, "messages of a newly attested device could not be attributed: " +
                                          core_error_text(done.error()));
  }
}

}  // namespace

boost::asio::awaitable<void> apply_conversation_attestations(CoreState& state, proto::ConversationAttestations push) {
  CoreServices& services = core_services(state);
  auto before = co_await services.load_device_owners(state);
  if (!before) co_return;
  const LeafKeys leaf_keys = member_leaf_keys(state, push.conv);
  auto accepted = co_await record_owners(state, services, push, leaf_keys, *before);
  if (!accepted) co_return;
  auto after = co_await services.load_device_owners(state);
  if (!after) co_return;
  co_await attribute_attested(state, push.conv, *accepted, leaf_keys, *after);
  if (*after == *before) co_return;
  state.trustdoc_event_pending.store(true);
  record_trust_change(state, {}, {}, {}, "trust_changed");
}

}  // namespace velnor
