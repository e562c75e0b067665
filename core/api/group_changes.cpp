#include "core/api/group_changes.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/api/commit_exchange.h"
#include "core/api/devices.h"
#include "core/api/early_handshakes.h"
#include "core/api/engine_call.h"
#include "core/api/inbound.h"
#include "core/api/inbound_sender.h"
#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/api/pending_leaves.h"
#include "core/api/self_group.h"
#include "core/api/trust.h"
#include "core/trust/trust_doc.h"
#include "core/trust_change.h"
#include "proto/client_frame.h"

namespace velnor::api::messaging {

namespace {

using device::kSelfGroupPrefix;

bool contains(const std::vector<std::string>& list, std::string_view item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

/// The items of `a` that `b` lacks, in the order of `a`.
std::vector<std::string> missing_from(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  std::vector<std::string> out;
  for (const auto& x : a)
    if (!contains(b, x)) out.push_back(x);
  return out;
}

/// The group's member identities; none when the engine cannot list them.
std::vector<std::string> members_of(CoreState& state, const std::string& group) {
  auto listed = with_engine(state, [&](MlsEngine& engine) { return engine.member_identities(mls_bytes(group)); });
  return listed ? std::move(*listed) : std::vector<std::string>{};
}

/// This device proposes its removal from a "self:" group it will not use; the group is not listed.
boost::asio::awaitable<CoreResult<void>> leave_self_group(CoreState& state, const std::string& group) {
  auto proposed = co_await device::propose_self_removal(state, group);
  (void)proposed;
  co_return CoreResult<void>{};
}

/// Whether every member of `group` but this device's own leaf is an own device (is_attested_own_member),
/// all with one identity fingerprint. A leaf of another key naming this device's id is not this device.
boost::asio::awaitable<bool> members_are_attested_own_devices(CoreState& state, const std::string& group) {
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group)); });
  if (!members) co_return false;
  const KnownOwners owners = co_await known_owners(state);
  std::optional<std::string> identity_fp;
  for (const auto& m : *members) {
    if (m.own) continue;
    if (!is_attested_own_member(owners, m)) co_return false;
    const std::string& fp = owners.rows.at(m.identity).identity_fp;
    if (fp.empty() || (identity_fp && *identity_fp != fp)) co_return false;
    identity_fp = fp;
  }
  co_return true;
}

/// Makes `group`, whose other members proved to be own devices, the own-devices group when this device
/// has none. An existing one is never given up for a group this device was put into, with one exception:
/// a group of this device alone gives way when `account_proven` (every other member of `group` attests
/// with the account key this device holds, which no device outside the account can), so that a device
/// that made a group of its own joins the account's. Otherwise this device leaves `group`.
boost::asio::awaitable<CoreResult<void>> adopt_self_group(CoreState& state, const std::string& group,
                                                          bool account_proven) {
  const std::optional<std::string> current = state.self_group_id.get();
  if (current && *current != group) {
    auto old_members = with_engine(state, [&](MlsEngine& engine) { return engine.member_identities(mls_bytes(*current)); });
    const bool alone = old_members && old_members->size() < 2;
    if (!alone || !account_proven) {
      auto left = co_await leave_self_group(state, group);
      co_return left;
    }
  }
  if (current != group) {
    state.self_group_id.set(group);
    auto stored = co_await state.store->set_self_group(group);
    if (!stored) co_return unexpected(std::move(stored).error());
    if (current) {
      auto forgotten = co_await state.store->forget_conversation(*current);
      (void)forgotten;
      messaging::forget_waiting_of(state, *current);
    }
    state.own_sync_pending.store(true);
  }
  auto added = co_await state.store->add_conversation(group);
  co_return added;
}

/// The attestation of `member` in the push when it proves an own device: about that device, naming the
/// signed-in user, verifying against the member's leaf key and, while this device knows the account key
/// (`account_fp`), made with that key.
const proto::DeviceAttestation* own_device_attestation(CoreState& state, const proto::ConversationAttestations& push,
                                                       const MemberFingerprint& member, const std::string& self_user,
                                                       const std::optional<std::string>& account_fp) {
  for (const auto& entry : push.entries) {
    if (entry.device_id != member.identity || entry.revoked || !entry.attestation) continue;
    const proto::DeviceAttestation& att = *entry.attestation;
    if (att.device_id != member.identity || att.user_id != self_user || att.identity_key.empty()) continue;
    if (account_fp && fmt_identity_fingerprint(att.identity_key) != *account_fp) continue;
    const bool valid = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
      return engine && engine->verify_attestation(att, member.signature_key);
    });
    if (valid) return &att;
  }
  return nullptr;
}

boost::asio::awaitable<void> record_device_changes(CoreState& state, const std::string& conv,
                                                   const std::vector<std::string>& added,
                                                   const std::vector<std::string>& removed) {
  const KnownOwners owners = co_await known_owners(state);
  const auto owner_of = [&](const std::string& device) {
    auto it = owners.rows.find(device);
    return it == owners.rows.end() ? std::string() : it->second.user_id;
  };
  for (const auto& d : added) record_trust_change(state, conv, owner_of(d), d, "device_added");
  for (const auto& d : removed) record_trust_change(state, conv, owner_of(d), d, "device_removed");
}

boost::asio::awaitable<CoreResult<void>> join_welcome(CoreState& state, const proto::MlsMessage& message,
                                                      std::string& joined_group);

}  // namespace

boost::asio::awaitable<CoreResult<void>> apply_welcome(CoreState& state, const proto::MlsMessage& message) {
  std::string group;
  auto joined = co_await join_welcome(state, message, group);
  // A copy of a Welcome taken already applies what is still kept for its group: the program stopped before
  // the last of it was applied, and the Welcome's frame came again.
  if (group.empty() && !message.group_id.empty() &&
      with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(message.group_id)); }))
    group = message.group_id;
  if (group.empty()) co_return joined;
  // What came for the group before its Welcome is applied now, in the order it came, each let go once
  // applied. A message of an epoch before the one joined belongs to a time this device was no member: it
  // is never read. One of an epoch still ahead stays kept.
  const auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
  for (const EarlyHandshake& early : early_handshakes_of(state, group)) {
    const std::optional<std::uint64_t> made_at = device::mls_header_epoch(early.payload);
    if (!epoch || !made_at || *made_at < *epoch) {
      state.message_counters.undecryptable.fetch_add(1);
      co_await release_early_handshake(state, early.ord);
      continue;
    }
    proto::MlsMessage kept;
    kept.group_id = early.group_id;
    kept.content_type = early.content_type;
    kept.payload = early.payload;
    CoreResult<void> applied;
    if (early.content_type == static_cast<std::int32_t>(device::kContentCommit)) {
      applied = co_await apply_commit(state, kept);
    } else {
      applied = co_await apply_proposal(state, kept);
    }
    if (!applied) {
      core_diagnostic(state, "a group change kept for its Welcome failed: " + core_error_text(applied.error()));
      continue;
    }
    const auto now = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
    if (!now || *made_at <= *now) co_await release_early_handshake(state, early.ord);
  }
  co_return joined;
}

namespace {

boost::asio::awaitable<CoreResult<void>> join_welcome(CoreState& state, const proto::MlsMessage& message,
                                                      std::string& joined_group) {
  const bool held = !message.group_id.empty() &&
                    with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(message.group_id)); });
  // A group held already is replaced only when a commit removed this device from it and a member adds it
  // again. The engine refuses any other Welcome for it, and it is passed over: a copy of a Welcome already
  // taken (its key package is gone), which its sender sends again until the server confirms it had it, or
  // a Welcome for a group this device is a member of, which nothing ties to the group held.
  auto joined = with_engine(state, [&](MlsEngine& engine) { return engine.join_from_welcome(message.payload); });
  if (!joined && held) co_return CoreResult<void>{};
  if (!joined) {
    state.message_counters.welcome_failed.fetch_add(1);
    auto published = co_await device::publish_key_packages(state, 5);
    (void)published;
    co_return CoreResult<void>{};
  }
  const std::string group = std::move(joined->group_id);
  joined_group = group;
  if (group.starts_with(kSelfGroupPrefix) && !core_self_user_id(state).empty()) {
    const std::optional<std::string> account_fp = co_await trust_api::account_anchor_fingerprint(state);
    bool proven = false;
    if (account_fp) proven = co_await members_are_attested_own_devices(state, group);
    if (proven) {
      auto adopted = co_await adopt_self_group(state, group, true);
      co_return adopted;
    }
    // Whether the group joins the account's own devices is settled by its members' attestations.
    proto::ClientFrame ask;
    ask.request.emplace(proto::ConversationAttestationsRequest{group});
    auto sent = co_await state.transport->send(std::move(ask));
    (void)sent;
    co_return CoreResult<void>{};
  }
  auto added = co_await state.store->add_conversation(group);
  co_return added;
}

}  // namespace

boost::asio::awaitable<CoreResult<void>> adopt_self_group_on_attestations(CoreState& state,
                                                                          const proto::ConversationAttestations& push) {
  const std::string& group = push.conv;
  const std::string self_user = core_self_user_id(state);
  const std::optional<std::string> own_id = core_device_id(state);
  if (!group.starts_with(kSelfGroupPrefix) || self_user.empty() || !own_id) co_return CoreResult<void>{};
  if (state.self_group_id.get() == group) co_return CoreResult<void>{};
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group)); });
  if (!members) co_return CoreResult<void>{};
  if (std::none_of(members->begin(), members->end(), [](const MemberFingerprint& m) { return m.own; }))
    co_return CoreResult<void>{};

  const std::optional<std::string> account_fp = co_await trust_api::account_anchor_fingerprint(state);
  bool own_devices = true;
  std::optional<std::vector<std::uint8_t>> identity_key;
  for (const auto& m : *members) {
    if (m.own) continue;
    const proto::DeviceAttestation* att = own_device_attestation(state, push, m, self_user, account_fp);
    if (!att || (identity_key && *identity_key != att->identity_key)) {
      own_devices = false;
      break;
    }
    identity_key = att->identity_key;
  }
  // An identity handed over before this moment was kept for it; an ordinary conversation drops it.
  std::optional<HeldIdentityProvision> held = state.held_identity_provision.with([&](auto& h) {
    std::optional<HeldIdentityProvision> taken;
    if (h && h->group == group) taken.swap(h);
    return taken;
  });
  if (own_devices) {
    auto adopted = co_await adopt_self_group(state, group, account_fp.has_value());
    if (!adopted || !held || state.self_group_id.get() != group) co_return adopted;
    std::vector<std::uint8_t> provision(held->secret.begin(), held->secret.end());
    auto identity = co_await take_identity(state, group, held->from_device, provision);
    crypto::secure_wipe(provision);
    co_return identity;
  }
  // A "self:" group that is not the account's never displaces the own-devices group, and a device that
  // knows the account key keeps none whose members it does not prove: this device leaves it.
  if (state.self_group_id.get() || account_fp) {
    auto left = co_await leave_self_group(state, group);
    co_return left;
  }
  auto added = co_await state.store->add_conversation(group);
  co_return added;
}

boost::asio::awaitable<CoreResult<void>> apply_commit(CoreState& state, const proto::MlsMessage& message) {
  const std::string& conv = message.group_id;
  const std::vector<std::string> before = members_of(state, conv);
  auto processed =
      with_engine(state, [&](MlsEngine& engine) { return engine.process_commit(mls_bytes(conv), message.payload); });
  if (!processed) {
    auto kept = co_await keep_until_welcome(state, message);
    if (!kept) co_return unexpected(std::move(kept).error());
    if (!*kept) state.message_counters.undecryptable.fetch_add(1);
    co_return CoreResult<void>{};
  }
  // A member's leaving that this commit left behind is committed in the new epoch once the frames queued
  // behind this one are read (complete_pending_leaves), and the messages of ours the group would not seal
  // while that proposal waited go after it; without one they go now.
  if (!has_pending_leave(state, conv)) co_await messaging::send_held(state, conv);
  const std::vector<std::string> after = members_of(state, conv);
  const std::string own_id = core_device_id(state).value_or(std::string());
  const std::optional<std::string> self_group = state.self_group_id.get();

  if (conv.starts_with(kSelfGroupPrefix) && self_group && *self_group != conv) {
    const bool removed_me = !own_id.empty() && contains(before, own_id) && !contains(after, own_id);
    if (removed_me) {
      auto forgotten = co_await state.store->forget_conversation(conv);
      (void)forgotten;
      messaging::forget_waiting_of(state, conv);
      state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
        if (engine) engine->forget_group(mls_bytes(conv));
      });
      state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache.erase(conv); });
      co_return CoreResult<void>{};
    }
    if (!own_id.empty() && contains(after, own_id)) {
      auto proposed = co_await device::propose_self_removal(state, conv);
      (void)proposed;
    }
  }
  const std::vector<std::string> added = missing_from(after, before);
  const std::vector<std::string> removed = missing_from(before, after);
  if ((added.empty() && removed.empty()) || self_group == conv) co_return CoreResult<void>{};
  co_await record_device_changes(state, conv, added, removed);
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> apply_proposal(CoreState& state, const proto::MlsMessage& message) {
  const std::string& conv = message.group_id;
  auto stored =
      with_engine(state, [&](MlsEngine& engine) { return engine.store_proposal(mls_bytes(conv), message.payload); });
  if (!stored) {
    auto kept = co_await keep_until_welcome(state, message);
    if (!kept) co_return unexpected(std::move(kept).error());
    co_return CoreResult<void>{};
  }
  if (!stored->removed_leaf) co_return CoreResult<void>{};
  // Only a member's removal of its own leaf is committed here, where MLS authenticated that leaf: it
  // cannot commit its own leaving. Any other proposal waits for its sender's own commit. The leaves are
  // compared, never the devices their credentials name, which any member may repeat in a leaf of its own.
  if (!stored->sender_leaf || *stored->removed_leaf != *stored->sender_leaf) co_return CoreResult<void>{};
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(conv)); });
  auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(conv)); });
  if (!members || !epoch) co_return CoreResult<void>{};
  std::optional<PendingLeave> leave = leave_of_leaf(*members, *stored->removed_leaf, *epoch);
  if (!leave) co_return CoreResult<void>{};
  if (state.self_group_id.get() == conv) {
    // In the own-devices group, only from an attested own device.
    const KnownOwners owners = co_await known_owners(state);
    if (!is_attested_own_member(owners, MemberFingerprint{leave->device, {}, leave->leaf_key, leave->leaf}))
      co_return CoreResult<void>{};
  }
  // Committed once the frames queued behind it are read, by the proposal while its epoch lasts, or by a
  // removal of this device's own in a later one (pending_leaves.h).
  auto noted = co_await note_pending_leave(state, conv, std::move(*leave));
  co_return noted;
}

}  // namespace velnor::api::messaging
