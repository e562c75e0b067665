/*
 * Manages the account's devices and their trust marks by combining three sources: the MLS engine
 * for group membership, the local store for conversations, marks and owner records, and the
 * transport for requests to the server. Removal works through the groups first and tells the
 * server last, while the marks of a group are computed from the engine's members joined with two
 * stored tables.
 */
#include "core/api/own_devices.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/offboard.h"
#include "proto/client_frame.h"

namespace velnor::api::device {

boost::asio::awaitable<CoreResult<void>> request_approval(CoreState& state) {
  std::string fingerprint = core_fingerprint(state);
  std::string name = state.device_name.get();
  proto::ClientFrame frame;
  // Both fields are strings given by position, name first; swapping them would still compile.
  frame.request.emplace(proto::RequestApprovalRequest{std::move(name), std::move(fingerprint)});
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::uint32_t>> remove_device(CoreState& state, std::string device_id) {
  // The checks that need no request come first, so an attempt on the current device fails before
  // the server is asked for its list.
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());
  if (device_id == *own_id) co_return unexpected(CoreError::other(std::string(kRemoveCurrentDevice)));
  // Only a device of this account, as the server lists them, is taken out of anything: any other id
  // would commit removals of whoever holds it in a shared group.
  auto listed = co_await my_device_ids(state);
  if (!listed) co_return unexpected(std::move(listed).error());
  if (std::none_of(listed->begin(), listed->end(),
                   [&](const proto::DeviceInfo& d) { return d.device_id == device_id; })) {
    co_return unexpected(CoreError::not_found());
  }
  auto conversations = co_await state.store->list_conversations();
  if (!conversations) co_return unexpected(std::move(conversations).error());

  std::uint32_t removed = 0;
  for (const std::string& conv : *conversations) {
    if (is_open_or_unsecured_conv(conv)) continue;
    // The engine call ends before the await below. It yields an optional: an empty one means the
    // device has no leaf in this group, which is then skipped.
    auto leaf = with_engine(state, [&](MlsEngine& engine) {
      return engine.find_member(mls_bytes(conv), mls_bytes(device_id));
    });
    if (!leaf || !leaf->has_value()) continue;
    auto outcome = co_await conversations::try_offboard(state, conv, device_id);
    // Commits already made in earlier conversations stay, and their count is not reported with the
    // error.
    if (!outcome) co_return unexpected(std::move(outcome).error());
    // With one open channel and two groups holding the device, where one commit loses to another,
    // the result is 1.
    if (*outcome) ++removed;
  }

  proto::ClientFrame frame;
  // `device_id` may be moved only here, after the loop has made its last use of it.
  frame.request.emplace(proto::RemoveDeviceRequest{std::move(device_id)});
  auto sent = co_await state.transport->send(std::move(frame));
  if (!sent) co_return unexpected(std::move(sent).error());
  co_return removed;
}

boost::asio::awaitable<CoreResult<void>> mark_verified(CoreState& state, std::string device_id,
                                                       std::string fingerprint) {
  auto stored = co_await state.store->set_verified(device_id, fingerprint);
  co_return stored;
}

boost::asio::awaitable<CoreResult<std::vector<MemberMark>>> members_of(CoreState& state, std::string conv) {
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(conv)); });
  if (!members) co_return unexpected(std::move(members).error());
  auto marks = co_await state.store->list_verified();
  if (!marks) co_return unexpected(std::move(marks).error());
  auto owners = co_await state.store->list_device_owners();
  if (!owners) co_return unexpected(std::move(owners).error());

  std::map<std::string, std::string> marked;
  for (auto& row : *marks) marked.insert_or_assign(std::move(row.device_id), std::move(row.fingerprint));
  std::map<std::string, std::string> attested;
  for (auto& row : *owners) {
    // Owner records that are unattested or lack a fingerprint are left out, so those devices fall
    // back to their leaf key's fingerprint.
    if (row.attested && !row.identity_fp.empty()) attested.insert_or_assign(row.device_id, std::move(row.identity_fp));
  }

  std::vector<MemberMark> out;
  out.reserve(members->size());
  for (MemberFingerprint& m : *members) {
    MemberMark mark;
    auto owner = attested.find(m.identity);
    mark.fingerprint = owner != attested.end() ? owner->second : std::move(m.fingerprint);
    if (auto it = marked.find(m.identity); it != marked.end()) {
      // Compared with the fingerprint chosen above: a mark "aa" against "aa" gives verified,
      // against "bb" gives changed. Without a mark both flags stay false.
      mark.verified = it->second == mark.fingerprint;
      mark.changed = !mark.verified;
    }
    // Moved last, since both lookups above use the identity as their key.
    mark.device_id = std::move(m.identity);
    out.push_back(std::move(mark));
  }
  co_return out;
}

}  // namespace velnor::api::device
