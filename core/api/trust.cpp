/*
 * Works out whom this device trusts from three sources: a conversation's MLS members, the store's
 * device-owner rows and the trust document in memory. Attestations enter through
 * check_identity_change, which screens those naming the signed-in user before
 * record_expected_owner stores the row and compares the key with earlier ones. conversation_trust
 * joins the sources into one row per owner, and send_gate and acknowledge_send build on those
 * rows. Document changes are made inside trust_doc.with and then stored whole by save_trust;
 * sync_trust and import_trust carry the document between devices.
 */
#include "core/api/trust.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/content/wire_content.h"
#include "core/trust/trust_doc.h"
#include "core/trust/user_trust_status.h"
#include "core/trust_change.h"
#include "crypto/secret.h"

namespace velnor::api::trust_api {

namespace {

/// The stamp of a document write made now.
struct Stamp {
  std::int64_t ts = 0;
  std::string device;
};
// Taken once per operation, so all registers changed by it carry the same time and device. The
// device is empty while this core has no id.
Stamp stamp_now(const CoreState& state) {
  return {static_cast<std::int64_t>(core_now_ms(state)), core_device_id(state).value_or(std::string())};
}

/// The document changed: the poll reports it, and it is saved.
boost::asio::awaitable<void> document_changed(CoreState& state) {
  // The flag is raised before the save suspends, so the poll need not wait for the store or depend
  // on its success.
  state.trustdoc_event_pending.store(true);
  co_await save_trust(state);
}

// The engine is used only inside engine.with, and an absent engine becomes a crypto error instead
// of a null dereference.
CoreResult<std::vector<MemberFingerprint>> group_members(CoreState& state, const std::string& conv) {
  return state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<std::vector<MemberFingerprint>> {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return engine->member_fingerprints(mls_bytes(conv));
  });
}

/// The owner record that vouches for member `m`: the row of the device its credential names, unless that
/// row is attested for another leaf key (then the member is nobody's, whatever device it names).
const DeviceOwnerRow* owner_of_member(const MemberFingerprint& m, const DeviceOwners& owners) {
  // An unattested row is accepted without comparing keys, and revocation is not considered here.
  // For example, a row for d1 attested for key K1 is returned for a member d1 signing with K1, but
  // a member d1 signing with K2 gets null. The pointer leads into `owners`, which must outlive it.
  auto it = owners.find(m.identity);
  if (it == owners.end() || (it->second.attested && !it->second.attests(m.signature_key))) return nullptr;
  return &it->second;
}

/// Whether the owner records of the members leave a device unattributed (no row, an unattested one, or
/// one attested for another leaf key) or a user's devices disagree: then the server is asked for the
/// conversation's attestations.
bool attestations_wanted(const std::vector<MemberFingerprint>& members, const DeviceOwners& owners) {
  std::map<std::string, std::set<std::string>> fps;  // by user
  for (const auto& m : members) {
    auto it = owners.find(m.identity);
    // A revoked row does not by itself cause a question to the server, even when it is unattested.
    if (it == owners.end() || (!it->second.attested && !it->second.revoked)) return true;
    if (it->second.attested && !it->second.revoked && !it->second.attests(m.signature_key)) return true;
    const DeviceOwnerRow& row = it->second;
    // Sets keep distinct fingerprints: two devices of one user under A count as one, while A and B
    // give a set of two, which the last line reports as disagreement.
    if (row.attested && !row.revoked && !row.identity_fp.empty()) fps[row.user_id].insert(row.identity_fp);
  }
  return std::any_of(fps.begin(), fps.end(), [](const auto& entry) { return entry.second.size() > 1; });
}

MemberTrust member_trust(UserTrustStatus s) {
  // The values follow the field order of MemberTrust, so reordering that struct means reordering
  // this list. The strings are moved out of `s`, and the empty braces stand for the devices filled
  // in below.
  MemberTrust out{std::move(s.user_id), std::move(s.identity_fp), s.attribution_verified, std::move(s.status),
                  s.acknowledged,       s.is_self,                s.gates_send,           {}};
  out.devices.reserve(s.devices.size());
  for (auto& d : s.devices) out.devices.push_back({std::move(d.device_id), std::move(d.leaf_fp), d.is_distrusted});
  return out;
}

/// The fingerprints of the user's attested, unrevoked devices other than `device_id`.
std::set<std::string> other_device_fps(const DeviceOwners& owners, std::string_view user_id,
                                       std::string_view device_id) {
  std::set<std::string> out;
  for (const auto& [id, row] : owners) {
    // The device itself is left out so that its own earlier row is not taken as the word of
    // another device.
    if (id == device_id || row.user_id != user_id || !row.attested || row.revoked || row.identity_fp.empty()) continue;
    out.insert(row.identity_fp);
  }
  return out;
}

}  // namespace

boost::asio::awaitable<CoreResult<DeviceOwners>> load_device_owners(CoreState& state) {
  auto owners = co_await core_services(state).load_device_owners(state);
  co_return owners;
}

boost::asio::awaitable<std::optional<std::string>> held_account_fingerprint(CoreState& state) {
  // A first device holds the identity without asking the store. For others, a successful read that
  // finds no secret gives none, while a found secret and a failed read both go on to the
  // fingerprint.
  if (!core_is_first_device(state)) {
    auto secret = co_await state.store->get_identity_secret();
    if (secret && !secret->has_value()) co_return std::nullopt;
    // Only the presence of the secret matters here, so the bytes read are wiped at once.
    if (secret) crypto::secure_wipe(**secret);
  }
  co_return core_fingerprint(state);
}

boost::asio::awaitable<std::optional<std::string>> account_anchor_fingerprint(CoreState& state) {
  std::optional<std::string> held = co_await held_account_fingerprint(state);
  if (held) co_return held;
  const std::string self_user = core_self_user_id(state);
  if (self_user.empty()) co_return std::nullopt;
  std::optional<std::string> verified = state.trust_doc.with(
      [&](const TrustDoc& doc) { return find_user_trust(doc.users, self_user).verified_fp.value; });
  // Empty text counts as no anchor; otherwise check_identity_change would compare every own device
  // with an empty key and report a conflict.
  if (verified && verified->empty()) verified.reset();
  co_return verified;
}

boost::asio::awaitable<bool> approved_with(CoreState& state, const std::string& device_id,
                                           const std::string& fingerprint) {
  // Refused before the store is asked, so a mark with an empty fingerprint cannot approve
  // anything.
  if (fingerprint.empty()) co_return false;
  auto marks = co_await state.store->list_verified();
  if (!marks) co_return false;
  co_return std::any_of(marks->begin(), marks->end(), [&](const VerifiedRow& m) {
    return m.device_id == device_id && m.fingerprint == fingerprint;
  });
}

boost::asio::awaitable<CoreResult<void>> check_identity_change(CoreState& state, std::string device_id,
                                                               proto::DeviceAttestation attestation) {
  const std::string self_user = core_self_user_id(state);
  // The stricter rule applies only to attestations naming the signed-in user. Those of other
  // users, or seen while nobody is signed in, go straight to record_expected_owner.
  if (!self_user.empty() && attestation.user_id == self_user) {
    const std::string fp = fmt_identity_fingerprint(attestation.identity_key);
    const std::optional<std::string> account = co_await account_anchor_fingerprint(state);
    // This device itself, still signing with a key of its own before it takes the account's, is no conflict.
    bool vouched =
        !account || fp == *account || (core_device_id(state) == device_id && fp == core_fingerprint(state));
    // The store is asked only when the comparisons above fail. With account key A, an attestation
    // of d2 under B passes if a mark pairs d2 with B; a mark pairing d3 with B does not help.
    if (!vouched) vouched = co_await approved_with(state, device_id, fp);
    if (!vouched) {
      record_trust_change(state, {}, self_user, device_id, "identity_conflict");
      // A conflict still returns success, because errors are kept for owner records that cannot be
      // read or stored. A caller learns of the refusal from the recorded trust change, not from
      // this result.
      co_return CoreResult<void>{};
    }
  }
  auto recorded = co_await record_expected_owner(state, std::move(device_id), std::move(attestation));
  co_return recorded;
}

boost::asio::awaitable<CoreResult<void>> record_expected_owner(CoreState& state, std::string device_id,
                                                               proto::DeviceAttestation attestation) {
  const std::string fp = fmt_identity_fingerprint(attestation.identity_key);
  auto owners = co_await load_device_owners(state);
  if (!owners) co_return unexpected(std::move(owners).error());
  // Seeing an attestation again never lifts a revocation.
  auto existing = owners->find(device_id);
  const bool revoked = existing != owners->end() && existing->second.revoked;
  // Everything but the revoked flag comes from the new attestation, including the leaf key that
  // owner_of_member later compares.
  const DeviceOwnerRow row{device_id, attestation.user_id, fp, true, revoked, attestation.leaf_key};
  // Stored before the document is touched, so a failure here leaves the registers, the event flag
  // and the trust changes as they were.
  auto put = co_await state.store->put_device_owner(row);
  if (!put) co_return unexpected(std::move(put).error());

  const std::set<std::string> others = other_device_fps(*owners, attestation.user_id, device_id);
  const Stamp stamp = stamp_now(state);
  bool written = false;
  bool changed = false;
  state.trust_doc.with([&](TrustDoc& doc) {
    // A copy from before the write, so both tests below judge the earlier state.
    const UserTrust known = find_user_trust(doc.users, attestation.user_id);
    // The first evidence present decides: the last seen key, else the verified one, else the
    // user's other devices. With nothing seen or verified and other devices under {A, B}, key A is
    // no change but C is. With no evidence at all, a first key is not a change.
    if (known.last_seen_fp.value) {
      changed = *known.last_seen_fp.value != fp;
    } else if (known.verified_fp.value) {
      changed = *known.verified_fp.value != fp;
    } else {
      changed = !others.empty() && !others.contains(fp);
    }
    // `written` and `changed` are separate answers. A first key is written but not reported, and a
    // key equal to the last seen one is neither, which spares a save and an event each time the
    // same attestation returns.
    if (!known.last_seen_fp.value || *known.last_seen_fp.value != fp) {
      trust_set_user_c(doc.users, attestation.user_id, fp, stamp.ts, stamp.device);
      written = true;
    }
  });
  if (written) co_await document_changed(state);
  if (changed) record_trust_change(state, {}, attestation.user_id, device_id, "identity_changed");
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<std::vector<MemberTrust>>> conversation_trust(CoreState& state, std::string conv) {
  auto members = group_members(state, conv);
  if (!members) co_return unexpected(std::move(members).error());
  auto owners = co_await load_device_owners(state);
  if (!owners) co_return unexpected(std::move(owners).error());
  // Asking does not hold up the answer: the rows below are built from the owner records already
  // loaded, and a later call can use what the push brought.
  if (attestations_wanted(*members, *owners)) {
    proto::ClientFrame ask;
    ask.request.emplace(proto::ConversationAttestationsRequest{conv});
    auto sent = co_await state.transport->send(std::move(ask));
    (void)sent;  // best effort: the answer arrives later as a push
  }
  // Copied after the last suspension, so all rows are judged against the same document.
  const TrustDoc doc = state.trust_doc.get();
  const std::string self_user = core_self_user_id(state);

  // Member devices by owner, in leaf order; devices without an owner record that vouches for their leaf
  // under the empty user id.
  std::map<std::string, std::vector<UserDevice>> by_user;
  // The empty id gathers members without a row and those whose leaf key contradicts an attested
  // row, so such a device does not count under the user it names.
  for (const auto& m : *members) {
    const DeviceOwnerRow* owner = owner_of_member(m, *owners);
    const std::string user = owner == nullptr ? std::string() : owner->user_id;
    by_user[user].push_back({m.identity, m.fingerprint});
  }
  std::vector<MemberTrust> rows;
  rows.reserve(by_user.size());
  // If the signed-in user is "me", users "a", "me" and "z" are built in that order and the
  // partition turns them into "a", "z", "me".
  for (const auto& [user, devices] : by_user)
    rows.push_back(member_trust(user_trust_status(user, devices, *owners, doc, self_user)));
  // std::map already orders by user id bytewise; other users come before the self user.
  std::stable_partition(rows.begin(), rows.end(), [](const MemberTrust& r) { return !r.is_self; });
  co_return rows;
}

boost::asio::awaitable<CoreResult<SendGateState>> send_gate(CoreState& state, std::string conv) {
  auto rows = co_await conversation_trust(state, std::move(conv));
  if (!rows) co_return unexpected(std::move(rows).error());
  SendGateState gate;
  // Only rows that hold up sending are moved out. The row with the empty user id can be among
  // them, so unattributed devices can close the gate too.
  for (auto& r : *rows)
    if (!r.is_self && r.gates_send) gate.attention.push_back(std::move(r));
  gate.clear = gate.attention.empty();
  co_return gate;
}

CoreError trust_gate_error(const SendGateState& gate) {
  std::vector<std::string> ids;
  ids.reserve(gate.attention.size());
  // The ids keep the order of the attention rows, and unattributed devices appear as an empty id.
  for (const auto& r : gate.attention) ids.push_back(r.user_id);
  return CoreError::trust_gate(std::move(ids));
}

boost::asio::awaitable<CoreResult<void>> acknowledge_send(CoreState& state, std::string conv) {
  // The rows are worked out afresh rather than taken from an earlier send_gate, so the
  // fingerprints acknowledged are those found by this call.
  auto rows = co_await conversation_trust(state, std::move(conv));
  if (!rows) co_return unexpected(std::move(rows).error());
  const Stamp stamp = stamp_now(state);
  state.trust_doc.with([&](TrustDoc& doc) {
    for (const auto& r : *rows) {
      // Devices without an owner are nobody's: an acknowledgement for them would silence every
      // unattributed device to come, on every device of the account.
      if (r.is_self || !r.gates_send || r.user_id.empty()) continue;
      trust_set_user_a(doc.users, r.user_id, r.identity_fp, stamp.ts, stamp.device);
    }
  });
  co_await document_changed(state);
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<std::string>> verify_user(CoreState& state, std::string user_id) {
  auto owners = co_await load_device_owners(state);
  if (!owners) co_return unexpected(std::move(owners).error());
  // These point into `owners`, which lives unchanged in the coroutine frame, so they stay valid
  // across the suspension below.
  std::vector<const DeviceOwnerRow*> candidates;
  for (const auto& [id, row] : *owners)
    if (row.user_id == user_id && row.attested && !row.revoked && !row.identity_fp.empty()) candidates.push_back(&row);

  auto convs = co_await state.store->list_conversations();
  if (!convs) co_return unexpected(std::move(convs).error());
  std::set<std::string> in_groups;
  for (const auto& conv : *convs) {
    if (is_open_or_unsecured_conv(conv)) continue;
    auto members = group_members(state, conv);
    // A conversation whose members cannot be read adds no devices but does not stop the
    // verification.
    if (!members) continue;
    for (const auto& m : *members) in_groups.insert(m.identity);
  }
  const bool some_inside = std::any_of(candidates.begin(), candidates.end(),
                                       [&](const DeviceOwnerRow* r) { return in_groups.contains(r->device_id); });
  std::set<std::string> fps;
  // Devices found in a group take precedence over those found in none. If d1 is in a group with A
  // and d2 is in none with B, only A counts and is verified. If neither is in a group, both count
  // and the user's devices are said to disagree.
  for (const DeviceOwnerRow* r : candidates)
    if (!some_inside || in_groups.contains(r->device_id)) fps.insert(r->identity_fp);
  if (fps.empty()) co_return unexpected(CoreError::other(std::string(kNoVerifiedAttestation)));
  if (fps.size() > 1) co_return unexpected(CoreError::other(std::string(kDevicesDisagree)));

  const std::string fp = *fps.begin();
  const Stamp stamp = stamp_now(state);
  state.trust_doc.with([&](TrustDoc& doc) { trust_mark_user(doc.users, user_id, fp, stamp.ts, stamp.device); });
  // The flag and the change record follow the document write at once and the save comes last, so
  // neither waits for the store.
  state.trustdoc_event_pending.store(true);
  record_trust_change(state, {}, user_id, {}, "trust_changed");
  co_await save_trust(state);
  co_return fp;
}

// The write, the flag and the change record all precede the only suspension, so the decision is in
// force in memory whatever the store answers.
boost::asio::awaitable<void> set_user_distrusted(CoreState& state, std::string user_id, bool distrusted) {
  const Stamp stamp = stamp_now(state);
  state.trust_doc.with(
      [&](TrustDoc& doc) { trust_set_user_b(doc.users, user_id, distrusted, stamp.ts, stamp.device); });
  state.trustdoc_event_pending.store(true);
  record_trust_change(state, {}, user_id, {}, "trust_changed");
  co_await save_trust(state);
}

boost::asio::awaitable<void> set_device_distrusted(CoreState& state, std::string user_id, std::string device_id,
                                                   bool distrusted) {
  const Stamp stamp = stamp_now(state);
  // The register belongs to the user's entry, so both ids are needed, and the change record below
  // names the device as well.
  state.trust_doc.with([&](TrustDoc& doc) {
    trust_set_devices(doc.users, user_id, device_id, distrusted, stamp.ts, stamp.device);
  });
  state.trustdoc_event_pending.store(true);
  record_trust_change(state, {}, user_id, device_id, "trust_changed");
  co_await save_trust(state);
}

boost::asio::awaitable<void> save_trust(CoreState& state) {
  // The text is a snapshot from before the wait; a change made meanwhile brings its own save.
  const std::string text = core_export_trust(state);
  auto stored = co_await state.store->set_trust_doc(text);
  if (!stored) {
    std::string line = "velnor: the trust document could not be saved (";
    line += core_error_text(std::move(stored).error());
    line += "); it is saved again at its next change";
    core_diagnostic(state, line);
  }
}

boost::asio::awaitable<CoreResult<void>> sync_trust(CoreState& state) {
  const std::optional<std::string> self_group = state.self_group_id.get();
  if (!self_group) co_return CoreResult<void>{};
  // Tested before the device id, so a core with nothing to send gets success even when it has no
  // id, rather than the unauthorized error.
  if (state.trust_doc.with([](const TrustDoc& doc) { return doc == TrustDoc{}; })) co_return CoreResult<void>{};
  auto device_id = core_device_id(state);
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  WireContent content;
  content.trust_sync = core_export_trust(state);
  const std::string body = build_wire_content(content);
  // The engine is held only for the encryption; the sealed bytes are handed out so that the send
  // is awaited outside engine.with.
  auto sealed = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<MlsBytes> {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return engine->encrypt(mls_bytes(*self_group), mls_bytes(body));
  });
  if (!sealed) co_return unexpected(std::move(sealed).error());
  PreparedSend send;
  send.group_id = *self_group;
  send.device_id = std::move(*device_id);
  send.content_type = device::kContentApplication;
  send.message = std::move(*sealed);
  auto sent = co_await send_to_self_group(state, std::move(send));
  co_return sent;
}

void merge_received_trust(CoreState& state, const TrustDoc& received) {
  // The limit comes from this device's clock, not the sender's. With N for now and S for the
  // allowed skew, a register stamped N+S is still taken and one at N+S+1 is left out and counted.
  const std::int64_t latest = static_cast<std::int64_t>(core_now_ms(state)) + kTrustClockSkewMs;
  const std::size_t skipped =
      state.trust_doc.with([&](TrustDoc& doc) { return merge_trust_doc(doc.users, received, latest); });
  if (skipped > 0) {
    core_diagnostic(state, "trust: " + std::to_string(skipped) +
                               " received register(s) stamped more than a day ahead of this device's clock left out");
  }
}

boost::asio::awaitable<CoreResult<void>> import_trust(CoreState& state, std::string blob) {
  const TrustDoc incoming = parse_trust_doc(std::string_view(blob));
  // Merged before the marks are applied, so that a verification the document brings is seen by the
  // timestamp test below.
  merge_received_trust(state, incoming);
  auto marks = co_await state.store->list_verified();
  if (!marks) co_return unexpected(std::move(marks).error());
  std::map<std::string, std::string> verified;
  // If a device is listed twice, the later mark replaces the earlier one.
  for (auto& m : *marks) verified.insert_or_assign(std::move(m.device_id), std::move(m.fingerprint));
  if (!verified.empty()) {
    auto owners = co_await state.store->list_device_owners();
    if (!owners) co_return unexpected(std::move(owners).error());
    const Stamp stamp = stamp_now(state);
    state.trust_doc.with([&](TrustDoc& doc) {
      for (const auto& row : *owners) {
        if (!row.attested || row.identity_fp.empty()) continue;
        auto mark = verified.find(row.device_id);
        // A mark counts only for the exact identity it was made for: d1 marked with A verifies its
        // owner while the row says A, and is passed over once the row says B.
        if (mark == verified.end() || mark->second != row.identity_fp) continue;
        // A time above zero means the verified register was already written, here or by the merged
        // document. Marking again would put this device's current stamp on that earlier decision.
        if (find_user_trust(doc.users, row.user_id).verified_fp.ts > 0) continue;
        trust_mark_user(doc.users, row.user_id, row.identity_fp, stamp.ts, stamp.device);
      }
    });
  }
  // Saved even when there are no marks, because the merge alone may have changed the document.
  co_await save_trust(state);
  co_return CoreResult<void>{};
}

}  // namespace velnor::api::trust_api
