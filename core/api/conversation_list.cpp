/*
 * Fetches the server's conversation list and brings local state in line with it.
 * list_conversations first takes the user's identity, names and profiles, then records each listed
 * conversation in the store, setting aside the devices the server reports as missing or evicted.
 * After that come the membership repairs, and last a personal channel for each workspace that
 * needs one. Failures in the first two stages end the call with an error, while repairs and
 * personal channels are best effort and do not change its success. Later lists skip work already
 * marked in the state, namely the own-devices pass and the workspaces known to have a channel.
 */
#include "core/api/conversation_list.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "core/api/approval.h"
#include "core/api/checked_reply.h"
#include "core/api/conversations.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/offboard.h"
#include "core/api/request.h"
#include "core/ids.h"

namespace velnor::api::conversations {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {

/// Devices the list names for one conversation, with the members they must belong to.
struct DeviceRepair {
  std::string conv;
  // User ids, not device ids: they are compared with the user an added device's attestation names.
  std::vector<std::string> members;
  std::vector<std::string> devices;
};

bool contains(const std::vector<std::string>& items, std::string_view item) {
  return std::find(items.begin(), items.end(), item) != items.end();
}

/// Whether this device and `device` are members of the group of `conv`, asked under one engine lock; an
/// engine error counts as not a member. Without an id of its own this device is no member.
struct Membership {
  // Both answers start as false, so a missing engine or an unknown own id reads as "not a member",
  // and both repairs then skip the device.
  bool self = false;
  bool device = false;
};
Membership membership(CoreState& state, const std::string& conv, const std::optional<std::string>& own_id,
                      const std::string& device) {
  return state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
    Membership out;
    if (!engine) return out;
    const MlsBytes group = mls_bytes(conv);
    auto is_member = [&](const std::string& id) {
      auto leaf = engine->find_member(group, mls_bytes(id));
      // Two things must hold: the lookup succeeded, and it found a leaf. An error and an empty
      // result both give false.
      return leaf && leaf->has_value();
    };
    if (own_id) out.self = is_member(*own_id);
    out.device = is_member(device);
    return out;
  });
}

/// Conversations whose membership is never repaired from the list: the own-devices groups and the
/// server-visible ones, which have no group.
bool repairable(const std::string& conv) { return !conv.starts_with("self:") && !is_open_or_unsecured_conv(conv); }

// Regroups the flat entries by workspace, then by user. When two entries name the same workspace
// and user, the later one replaces the earlier.
TextMap<TextMap<proto::WorkspaceProfile>> workspace_profiles_of(const std::vector<proto::WorkspaceProfileEntry>& entries) {
  TextMap<TextMap<proto::WorkspaceProfile>> out;
  for (const proto::WorkspaceProfileEntry& e : entries) {
    if (!e.profile) continue;
    proto::WorkspaceProfile profile = *e.profile;
    // Fills an absent inner profile with an empty one, so that every entry kept in the map has it
    // set.
    if (!profile.profile) profile.profile.emplace();
    out[e.workspace_id].insert_or_assign(e.user_id, std::move(profile));
  }
  return out;
}

/// Takes the identity, names and profiles of the list into the state; the names are stored first, and a
/// store failure leaves names and profiles as they were.
boost::asio::awaitable<CoreResult<void>> take_people(CoreState& state, const proto::ConversationList& list) {
  // Identity and role are set before the store write, so they change even when storing the names
  // fails. An empty role is taken as "member".
  state.self_user_id.set(list.self_user);
  state.self_role.set(list.self_role.empty() ? std::string("member") : list.self_role);
  const DisplayNames names(list.display_names.begin(), list.display_names.end());
  auto stored = co_await state.store->set_display_names(names);
  if (!stored) co_return stored;
  state.display_names.set(names);
  state.user_profiles.set(TextMap<proto::UserProfile>(list.profiles.begin(), list.profiles.end()));
  state.workspace_profile_cache.set(workspace_profiles_of(list.workspace_profiles));
  co_return CoreResult<void>{};
}

/// Adds the listed missing devices of one conversation that pass the checks (see the header).
boost::asio::awaitable<void> add_missing_devices(CoreState& state, const DeviceRepair& repair) {
  const std::optional<std::string> own_id = core_device_id(state);
  const std::string self_user = core_self_user_id(state);
  for (const std::string& device_id : repair.devices) {
    if (own_id && device_id == *own_id) continue;
    // Asked afresh for each device, because the awaits of the previous round may have changed the
    // group. The device is added only when this device is in the group and the other is not.
    const Membership m = membership(state, repair.conv, own_id, device_id);
    if (!m.self || m.device) continue;
    auto entries = co_await device::fetch_device_key_package(state, device_id);
    // A failed fetch, an empty answer or an entry without a key package skips this device only;
    // the rest are still tried.
    if (!entries || entries->empty() || !entries->front().key_package) continue;
    proto::KeyPackageEntry entry = std::move(entries->front());
    // The owner comes from the attestation, not from the list. Without an attestation it is empty
    // and the device is refused below. For example, with members u1 and u2, a device attested for
    // u3 is reported and left out.
    const std::string owner = entry.attestation ? entry.attestation->user_id : std::string();
    if (owner.empty() || !contains(repair.members, owner)) {
      core_diagnostic(state, fmt::format("conversation list: device {} not added to {}: its attestation names no "
                                         "member of the conversation",
                                         device_id, repair.conv));
      continue;
    }
    device::ExpectedOwner expected;
    // The user's own devices take their expected owner from a lookup by device id; for another
    // member the attested user id, already found among the members, is enough.
    if (owner == self_user) {
      expected = co_await device::own_device_owner(state, device_id);
    } else {
      expected = device::peer_owner(owner);
    }
    (void)co_await device::add_device_to_group(state, repair.conv, device_id, std::move(*entry.key_package),
                                               std::move(entry.attestation), std::move(expected));
  }
}

/// Removes the listed evicted devices of one conversation that are still members beside this device.
boost::asio::awaitable<void> remove_evicted_devices(CoreState& state, const DeviceRepair& repair) {
  const std::optional<std::string> own_id = core_device_id(state);
  for (const std::string& device_id : repair.devices) {
    if (own_id && device_id == *own_id) continue;
    const Membership m = membership(state, repair.conv, own_id, device_id);
    // A device already gone from the group needs no removal, and a group this device is not in is
    // left alone.
    if (!m.self || !m.device) continue;
    (void)co_await try_offboard(state, repair.conv, device_id);
  }
}

/// The workspaces whose personal channel the list looks after: the server's, as given, or else those of
/// the listed conversations and the default one, in byte order, each once.
std::vector<std::string> workspaces_to_serve(const proto::ConversationList& list, const std::vector<ConvMeta>& listed) {
  if (!list.workspace_ids.empty()) return list.workspace_ids;
  std::vector<std::string> out;
  out.reserve(listed.size() + 1);
  for (const ConvMeta& meta : listed) out.push_back(workspace_or_default(meta));
  out.emplace_back(kDefaultWorkspace);
  // std::unique drops only equal neighbours, so the sort must come first. Listed workspaces b, a,
  // b become a, b, plus the default one if it is neither.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// An archived personal channel does not count, so a workspace with nothing else still goes to the
// server.
bool has_personal_channel_cached(CoreState& state, const std::string& workspace_id) {
  return state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) {
    return std::any_of(cache.begin(), cache.end(), [&](const auto& entry) {
      const ConvMeta& meta = entry.second;
      return meta.kind == kPersonalKind && !meta.archived && workspace_or_default(meta) == workspace_id;
    });
  });
}

// Gives a copy of the record, so the caller keeps no reference into the shared cache.
std::optional<ConvMeta> cached_meta(CoreState& state, const std::string& id) {
  return state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) -> std::optional<ConvMeta> {
    auto it = cache.find(id);
    if (it == cache.end()) return std::nullopt;
    return it->second;
  });
}

/// Makes sure each workspace has its personal channel; gives the records of those found or created now.
boost::asio::awaitable<std::vector<ConvMeta>> serve_personal_channels(CoreState& state,
                                                                      const std::vector<std::string>& workspaces) {
  std::vector<ConvMeta> personal;
  for (const std::string& workspace_id : workspaces) {
    if (is_blank(workspace_id)) continue;
    // Cheapest check first: the set of served workspaces, then the cached records, and only then a
    // request to the server. Success at either later step marks the workspace, so a repeated id in
    // the same list is passed over too.
    const bool known = state.personal_channel_workspaces.with(
        [&](const std::unordered_set<std::string>& set) { return set.contains(workspace_id); });
    if (known) continue;
    if (has_personal_channel_cached(state, workspace_id)) {
      state.personal_channel_workspaces.with([&](std::unordered_set<std::string>& set) { set.insert(workspace_id); });
      continue;
    }
    // A failure is dropped: the workspace stays unmarked and the next list tries again.
    auto id = co_await find_or_create_personal_channel(state, workspace_id);
    if (!id) continue;
    state.personal_channel_workspaces.with([&](std::unordered_set<std::string>& set) { set.insert(workspace_id); });
    // The record is read back from the cache by id. If it is not there, the workspace stays marked
    // but adds nothing to the result.
    if (std::optional<ConvMeta> meta = cached_meta(state, *id)) personal.push_back(std::move(*meta));
  }
  co_return personal;
}

// The user is both the sole member and the owner. Fields not set here keep their defaults.
proto::ConversationMeta new_personal_channel_meta(std::string id, std::string workspace_id, const std::string& self) {
  proto::ConversationMeta meta;
  meta.id = std::move(id);
  meta.kind = std::string(kPersonalKind);
  meta.member_users = {self};
  meta.workspace_id = std::move(workspace_id);
  meta.owner_user_id = self;
  return meta;
}

}  // namespace

bool answers_personal_find(const proto::ConversationMeta& meta, std::string_view workspace_id) {
  // An empty id means that no channel was found. It is tested first because it is accepted
  // whatever its kind and workspace say; a record with an id must pass all the tests below.
  if (meta.id.empty()) return true;
  return meta.kind == kPersonalKind && !is_open_or_unsecured_conv(meta.id) &&
         workspace_or_default(meta.workspace_id) == workspace_id;
}

boost::asio::awaitable<CoreResult<std::string>> find_or_create_personal_channel(CoreState& state,
                                                                                std::string workspace_id) {
  // Refused before anything is sent or stored.
  if (core_in_compliance_mode(state)) co_return unexpected(CoreError::other(std::string(kPersonalChannelsInComplianceMode)));

  // The workspace id is copied into the request, since the reply matcher and the creation below
  // still need it. The matcher may hold it by reference because a coroutine's parameters live in
  // its frame across the wait.
  proto::ClientFrame find = client_frame(proto::FindPersonalChannelRequest{workspace_id});
  auto found = co_await request_reply(state, std::move(find), kFindPersonalChannelLabel,
                                      match_kind_if<proto::ConversationMeta>([&](const proto::ConversationMeta& m) {
                                        return answers_personal_find(m, workspace_id);
                                      }));
  if (!found) co_return unexpected(std::move(found).error());
  // The server knows a channel: it is recorded locally and its id returned, and nothing is
  // created.
  if (!found->id.empty()) {
    auto listed = co_await state.store->add_conversation(found->id);
    if (!listed) co_return unexpected(std::move(listed).error());
    auto stored = co_await store_conversation_meta(state, *found);
    if (!stored) co_return unexpected(std::move(stored).error());
    co_return std::move(found->id);
  }

  auto id = new_random_id("me:");
  if (!id) co_return unexpected(std::move(id).error());
  std::string kind(kPersonalKind);
  std::string no_name;
  std::string no_peer;
  auto created = co_await create_secure_conversation(state, *id, std::move(kind), std::move(no_name),
                                                     std::move(no_peer), workspace_id);
  if (!created) co_return unexpected(std::move(created).error());
  // The last use of workspace_id, hence the move; the id is copied because it is still to be
  // returned.
  const proto::ConversationMeta meta = new_personal_channel_meta(*id, std::move(workspace_id), core_self_user_id(state));
  auto stored = co_await store_conversation_meta(state, meta);
  if (!stored) co_return unexpected(std::move(stored).error());
  // Runs once the new conversation exists and its record is stored. When list_conversations leads
  // here, its own once-only pass over the user's devices is already behind it, so the new channel
  // needs this call.
  co_await device::add_my_devices_to_conversations(state);
  co_return std::move(*id);
}

boost::asio::awaitable<CoreResult<std::vector<ConvMeta>>> list_conversations(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListConversationsRequest{});
  auto list = co_await request_reply(state, std::move(request), kListConversationsLabel,
                                     match_kind<proto::ConversationList>);
  if (!list) co_return unexpected(std::move(list).error());

  auto people = co_await take_people(state, *list);
  if (!people) co_return unexpected(std::move(people).error());

  std::vector<ConvMeta> result;
  result.reserve(list->conversations.size());
  // Repairs are only collected in the loop and run after it, so every listed conversation is
  // recorded before any group is changed. A conversation with both missing and evicted devices
  // gets an entry in each list.
  std::vector<DeviceRepair> additions;
  std::vector<DeviceRepair> evictions;
  for (const proto::ConversationMeta& meta : list->conversations) {
    auto added = co_await state.store->add_conversation(meta.id);
    if (!added) co_return unexpected(std::move(added).error());
    if (!meta.missing_member_devices.empty())
      additions.push_back({meta.id, meta.member_users, meta.missing_member_devices});
    if (!meta.evicted_member_devices.empty())
      evictions.push_back({meta.id, meta.member_users, meta.evicted_member_devices});
    auto stored = co_await store_conversation_meta(state, meta);
    if (!stored) co_return unexpected(std::move(stored).error());
    result.push_back(std::move(*stored));
  }

  // The exchange returns the old value, so only the caller that turns the flag from false to true
  // does this work. It is raised before the awaits, so another list running meanwhile skips the
  // pass.
  if (!state.own_devices_reconciled.exchange(true, std::memory_order_acq_rel)) {
    co_await device::add_my_devices_to_conversations(state);
    co_await device::sync_own_devices(state);
  }
  for (const DeviceRepair& repair : additions) {
    if (repairable(repair.conv)) co_await add_missing_devices(state, repair);
  }
  for (const DeviceRepair& repair : evictions) {
    if (repairable(repair.conv)) co_await remove_evicted_devices(state, repair);
  }

  const std::vector<std::string> workspaces = workspaces_to_serve(*list, result);
  std::vector<ConvMeta> personal = co_await serve_personal_channels(state, workspaces);
  // Only channels found or created during this call are appended; workspaces already marked or
  // served from the cache add nothing here.
  std::move(personal.begin(), personal.end(), std::back_inserter(result));
  co_return result;
}

}  // namespace velnor::api::conversations
