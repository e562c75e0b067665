#include "core/api/resume.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/api/backlog.h"
#include "core/api/devices.h"
#include "core/api/early_handshakes.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/api/pending_leaves.h"
#include "core/api/self_group.h"
#include "core/trust/trust_doc.h"

namespace velnor::api::device {

namespace {

/// A local self group this device is a member of (its own leaf is one of the group's), with its members.
struct Candidate {
  std::string group;
  std::vector<MemberFingerprint> members;
};

std::optional<std::vector<MemberFingerprint>> group_members(CoreState& state, const std::string& group) {
  auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group)); });
  if (!members) return std::nullopt;
  return std::move(*members);
}

std::vector<Candidate> local_self_groups(CoreState& state, const std::vector<std::string>& conversations) {
  std::vector<Candidate> out;
  for (const std::string& conv : conversations) {
    if (!conv.starts_with(kSelfGroupPrefix)) continue;
    auto members = group_members(state, conv);
    if (!members || std::none_of(members->begin(), members->end(), [](const MemberFingerprint& m) { return m.own; }))
      continue;
    out.push_back(Candidate{conv, std::move(*members)});
  }
  return out;
}

/// The attested owner records naming `user_id`, by device.
boost::asio::awaitable<std::map<std::string, DeviceOwnerRow>> attested_rows_of(CoreState& state,
                                                                               const std::string& user_id) {
  std::map<std::string, DeviceOwnerRow> out;
  auto owners = co_await state.store->list_device_owners();
  if (!owners) co_return out;
  for (DeviceOwnerRow& row : *owners) {
    if (row.attested && !user_id.empty() && row.user_id == user_id) {
      std::string device = row.device_id;
      out.insert_or_assign(std::move(device), std::move(row));
    }
  }
  co_return out;
}

/// Makes `group` this device's self group.
boost::asio::awaitable<void> adopt_self_group(CoreState& state, const std::string& group) {
  state.self_group_id.set(group);
  (void)co_await state.store->set_self_group(group);
}

}  // namespace

boost::asio::awaitable<CoreResult<std::optional<std::string>>> load_device_state(CoreState& state) {
  using Out = std::optional<std::string>;
  auto device_id = co_await state.store->get_device_id();
  if (!device_id) co_return unexpected(std::move(device_id).error());
  if (!*device_id) co_return Out();
  state.device_id.set(**device_id);

  auto self_user = co_await state.store->get_self_user();
  if (!self_user) co_return unexpected(std::move(self_user).error());
  if (*self_user) state.self_user_id.set(std::move(**self_user));

  auto self_group = co_await state.store->get_self_group();
  if (!self_group) co_return unexpected(std::move(self_group).error());
  if (*self_group) state.self_group_id.set(std::move(**self_group));

  auto trust = co_await state.store->get_trust_doc();
  if (!trust) co_return unexpected(std::move(trust).error());
  if (*trust) {
    const TrustDoc stored = parse_trust_doc(std::string_view(**trust));
    state.trust_doc.with([&](TrustDoc& doc) { merge_trust_doc(doc.users, stored); });
  }

  auto metas = co_await state.store->list_conv_meta();
  if (!metas) co_return unexpected(std::move(metas).error());
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) {
    for (ConvMeta& meta : *metas) {
      std::string id = meta.id;
      cache.insert_or_assign(std::move(id), std::move(meta));
    }
  });

  auto names = co_await state.store->get_display_names();
  if (!names) co_return unexpected(std::move(names).error());
  // The store answers an empty map for nothing stored: only a stored map replaces the one in memory.
  if (!names->empty()) state.display_names.set(std::move(*names));

  auto workspaces = co_await state.store->get_workspaces();
  if (!workspaces) co_return unexpected(std::move(workspaces).error());
  if (*workspaces) {
    cache_workspace_plugins(state, (*workspaces)->workspaces);
    state.workspace_cache.set(std::move(*workspaces));
  }
  co_return std::move(*device_id);
}

boost::asio::awaitable<CoreResult<std::optional<std::string>>> cached_profile(CoreState& state) {
  auto loaded = co_await load_device_state(state);
  co_return loaded;
}

boost::asio::awaitable<CoreResult<std::optional<std::string>>> resume(CoreState& state) {
  auto loaded = co_await load_device_state(state);
  if (!loaded || !*loaded) co_return loaded;
  const std::string device_id = **loaded;
  state.resumed.store(true, std::memory_order_release);

  // Without a stored flag the device keeps the starting value (approved).
  auto approved = co_await state.store->get_device_approved();
  if (!approved) co_return unexpected(std::move(approved).error());
  if (*approved) state.device_approved.store(**approved, std::memory_order_release);

  auto told = with_engine(state, [&](MlsEngine& engine) -> CoreResult<void> {
    engine.set_credential_identity(mls_bytes(device_id));
    return {};
  });
  if (!told) co_return unexpected(std::move(told).error());

  auto secret = co_await state.store->get_identity_secret();
  if (!secret) co_return unexpected(std::move(secret).error());
  if (*secret) {
    auto taken = with_engine(state, [&](MlsEngine& engine) { return engine.load_identity_backup(**secret); });
    if (!taken) co_return unexpected(std::move(taken).error());
  }

  // Commits a stopped program left in flight are resolved once the server is reached, here or at the
  // next reconnect.
  auto in_flight = co_await load_commits_in_flight(state);
  if (!in_flight) co_return unexpected(std::move(in_flight).error());
  // So are the messages it wrote that the server had not confirmed: they go again as at a reconnect.
  auto waiting = co_await messaging::load_unconfirmed(state);
  if (!waiting) co_return unexpected(std::move(waiting).error());
  // And the group changes it kept: the leaves it will commit, the commits that wait for a Welcome.
  auto leaves = co_await messaging::load_pending_leaves(state);
  if (!leaves) co_return unexpected(std::move(leaves).error());
  auto early = co_await messaging::load_early_handshakes(state);
  if (!early) co_return unexpected(std::move(early).error());

  auto greeted = co_await ensure_handshake(state);
  if (!greeted) {
    if (greeted.error().kind != CoreError::Kind::Transport) co_return unexpected(std::move(greeted).error());
    state.resume_on_reconnect.store(true, std::memory_order_release);
    co_return device_id;
  }
  co_await resolve_commits_in_flight(state);
  // The server's backlog may still confirm a waiting message: they are decided once it is read.
  resend_after_backlog(state);
  (void)co_await publish_attestation(state);
  (void)co_await publish_key_packages(state, kReconnectKeyPackages);
  co_await resume_device(state);
  co_await decide_after_backlog(state);
  co_return device_id;
}

boost::asio::awaitable<void> resume_device(CoreState& state) {
  const std::optional<std::string> own_id = core_device_id(state);
  if (!own_id) co_return;
  const std::optional<std::string> current = state.self_group_id.get();
  std::size_t current_size = 0;
  if (current) {
    current_size = group_members(state, *current).value_or(std::vector<MemberFingerprint>{}).size();
    if (current_size > 1) co_return;
  }
  auto listed = co_await state.store->list_conversations();
  const std::vector<std::string> conversations = listed ? std::move(*listed) : std::vector<std::string>{};
  std::vector<Candidate> candidates = local_self_groups(state, conversations);

  if (candidates.empty()) {
    if (current) co_return;
    auto devices = co_await my_device_ids(state);
    if (!devices) co_return;
    const auto self = std::find_if(devices->begin(), devices->end(),
                                   [&](const proto::DeviceInfo& d) { return d.device_id == *own_id; });
    if (self == devices->end() || !self->approved) co_return;
    (void)co_await create_self_group(state);
    co_return;
  }

  auto devices = co_await my_device_ids(state);
  std::set<std::string> own_devices;
  if (devices) {
    for (const proto::DeviceInfo& d : *devices) own_devices.insert(d.device_id);
  }
  // Every other member must be listed by the server and attested as the signed-in user's device, under
  // the leaf key its attestation names; this device is its own leaf alone.
  const std::map<std::string, DeviceOwnerRow> attested = co_await attested_rows_of(state, core_self_user_id(state));
  const Candidate* pick = nullptr;
  for (const Candidate& c : candidates) {
    const bool own = std::all_of(c.members.begin(), c.members.end(), [&](const MemberFingerprint& m) {
      if (m.own) return true;
      auto row = attested.find(m.identity);
      return own_devices.contains(m.identity) && row != attested.end() && row->second.attests(m.signature_key);
    });
    if (own && (pick == nullptr || c.members.size() >= pick->members.size())) pick = &c;
  }
  if (pick == nullptr) co_return;
  if (current && pick->members.size() <= current_size) co_return;
  co_await adopt_self_group(state, pick->group);
}

std::vector<ApprovalRequestRecord> pending_approvals(const CoreState& state) {
  return state.pending_approvals.get();
}

}  // namespace velnor::api::device
