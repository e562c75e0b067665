#include "core/api/inbound_sender.h"

#include <utility>

#include "core/api/local_state.h"
#include "core/api/trust.h"
#include "proto/client_frame.h"

namespace velnor::api::messaging {

boost::asio::awaitable<KnownOwners> known_owners(CoreState& state) {
  KnownOwners out;
  if (auto owners = co_await trust_api::load_device_owners(state)) out.rows = std::move(*owners);
  out.self_user = core_self_user_id(state);
  out.account_fp = co_await trust_api::account_anchor_fingerprint(state);
  if (out.account_fp) {
    if (auto marks = co_await state.store->list_verified())
      for (auto& m : *marks) out.approved.insert_or_assign(std::move(m.device_id), std::move(m.fingerprint));
  }
  co_return out;
}

bool is_own_device_row(const DeviceOwnerRow& row, std::string_view self_user,
                       const std::optional<std::string>& account_fp, const std::optional<std::string>& mark) {
  if (self_user.empty()) return false;
  if (!row.attested || row.revoked || row.user_id != self_user) return false;
  if (!account_fp || row.identity_fp == *account_fp) return true;
  return mark && !row.identity_fp.empty() && *mark == row.identity_fp;
}

bool is_attested_own_device(const KnownOwners& owners, std::string_view device) {
  auto it = owners.rows.find(std::string(device));
  if (it == owners.rows.end()) return false;
  const DeviceOwnerRow& row = it->second;
  auto mark = owners.approved.find(row.device_id);
  return is_own_device_row(row, owners.self_user, owners.account_fp,
                           mark == owners.approved.end() ? std::nullopt : std::optional<std::string>(mark->second));
}

bool is_attested_own_member(const KnownOwners& owners, const MemberFingerprint& member) {
  auto it = owners.rows.find(member.identity);
  return it != owners.rows.end() && it->second.attests(member.signature_key) &&
         is_attested_own_device(owners, member.identity);
}

namespace {

/// Whether the device of `row` is one of the account's own (is_own_device_row), reading the account key's
/// fingerprint and the device's mark only when the row leaves the answer to them.
boost::asio::awaitable<bool> is_own_device(CoreState& state, const DeviceOwnerRow& row, const std::string& self_user) {
  if (!is_own_device_row(row, self_user, std::nullopt, std::nullopt)) co_return false;
  const std::optional<std::string> account_fp = co_await trust_api::account_anchor_fingerprint(state);
  if (!account_fp || row.identity_fp == *account_fp) co_return true;
  std::optional<std::string> mark;
  if (auto stored = co_await state.store->get_verified(row.device_id)) mark = std::move(*stored);
  co_return is_own_device_row(row, self_user, account_fp, mark);
}

}  // namespace

boost::asio::awaitable<void> ask_attestations_once(CoreState& state, std::string conv, std::string device) {
  // One entry per conversation and device: the two ids joined by a NUL, which neither holds.
  std::string key = conv;
  key.push_back('\0');
  key += device;
  const bool first = state.attestations_asked.with([&](auto& asked) { return asked.insert(std::move(key)).second; });
  if (!first) co_return;
  // Nothing waits on the link inside a write batch: what the frame wrote so far is committed first. Should
  // that commit fail, the frame's writes go on one by one, as they would without a batch.
  (void)state.store->commit_batch();
  proto::ClientFrame ask;
  ask.request.emplace(proto::ConversationAttestationsRequest{std::move(conv)});
  auto sent = co_await state.transport->send(std::move(ask));
  (void)sent;
}

boost::asio::awaitable<std::optional<InboundSender>> authenticate_sender(CoreState& state, std::string conv,
                                                                         std::string authenticated,
                                                                         std::span<const std::uint8_t> leaf_key,
                                                                         std::string_view envelope_device,
                                                                         std::string_view envelope_user) {
  if (authenticated.empty()) co_return std::nullopt;
  if (!envelope_device.empty() && envelope_device != authenticated) co_return std::nullopt;
  InboundSender out;
  out.device = std::move(authenticated);
  // Only the sender's own row is read (a store failure counts as none), and the account key and the
  // device's mark only when that row names the signed-in user.
  std::optional<DeviceOwnerRow> row;
  if (auto stored = co_await state.store->get_device_owner(out.device)) row = std::move(*stored);
  const std::string self_user = core_self_user_id(state);
  if (row && row->attested && row->revoked) {
    // A revoked device speaks for nobody: its messages stay marked unverified, shown with the user it
    // was attested for (never the signed-in user), and change no message but its own device's. No
    // attestation can lift a revocation, so none is asked for.
    if (!envelope_user.empty() && envelope_user != row->user_id) co_return std::nullopt;
    if (row->user_id != self_user) out.user = row->user_id;
    co_return out;
  }
  // The attestation is about one leaf key: a leaf of any other key that names the device is not it.
  if (row && row->attests(leaf_key)) {
    if (!envelope_user.empty() && envelope_user != row->user_id) co_return std::nullopt;
    out.is_self = co_await is_own_device(state, *row, self_user);
    // A row naming the signed-in user for a device that is not one of the account's own proves nothing.
    if (out.is_self || row->user_id != self_user) {
      out.user = row->user_id;
      out.attested = true;
      co_return out;
    }
  } else if (envelope_user != self_user) {
    out.user = std::string(envelope_user);
  }
  // Only the device's attestation may say that the signed-in user wrote this.
  co_await ask_attestations_once(state, std::move(conv), out.device);
  co_return out;
}

}  // namespace velnor::api::messaging
