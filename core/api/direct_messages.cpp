/*
 * Turns one peer or a list of peers into a conversation id in two phases, a lookup on the server
 * and then a creation. Both phases work from the same normalised member list: it goes into the
 * FindTarget that answers_find compares replies with, and in the group case also into the
 * announcement. Key packages are fetched and checked before an id is drawn, then moved into
 * add_user_devices once the conversation has been created. An early return with an adopted id
 * skips the whole creation phase.
 */
#include "core/api/direct_messages.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/api/checked_reply.h"
#include "core/api/conversations.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/request.h"
#include "core/ids.h"

namespace velnor::api::conversations {

namespace {

// std::unique drops only neighbouring duplicates, so the sort has to come first: {"b", "a", "b"}
// becomes {"a", "b", "b"} and then {"a", "b"}. The comparisons in answers_find rely on this order.
std::vector<std::string> sorted_unique(std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

std::string joined(const std::vector<std::string>& ids) { return fmt::format("{}", fmt::join(ids, ", ")); }

// An empty list gives false, so in open_group_dm a member without any device is reported together
// with those whose devices offer no key package.
bool offers_key_package(const std::vector<proto::KeyPackageEntry>& entries) {
  return std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e.key_package.has_value(); });
}

/// Adds every device of `user` whose entry carries a key package to `group`, in list order; the first
/// failure ends it.
boost::asio::awaitable<CoreResult<void>> add_user_devices(CoreState& state, const std::string& group,
                                                          const std::string& user,
                                                          std::vector<proto::KeyPackageEntry> entries) {
  for (proto::KeyPackageEntry& entry : entries) {
    // A device without a key package is passed over, not treated as a failure. Both callers have
    // already made sure that each user has at least one entry that offers one.
    if (!entry.key_package) continue;
    // Built anew for each entry because the call below takes it by move.
    device::ExpectedOwner owner = device::peer_owner(user);
    auto added = co_await device::add_device_to_group(state, group, std::move(entry.device_id),
                                                      std::move(*entry.key_package), std::move(entry.attestation),
                                                      std::move(owner));
    if (!added) co_return unexpected(std::move(added).error());
  }
  co_return CoreResult<void>{};
}

CoreResult<void> create_group(CoreState& state, const std::string& id) {
  return with_engine(state, [&](MlsEngine& engine) { return engine.create_group(mls_bytes(id)); });
}

}  // namespace

// fmt::runtime puts off the check of the template to run time. The template has to keep a single
// placeholder: a second one would find no argument and make fmt throw here instead of failing the
// build.
std::string no_key_package_error_text(const std::vector<std::string>& users) {
  return fmt::format(fmt::runtime(kNoKeyPackageTemplate), joined(users));
}

// With self_user "me", the peers {"c", "me", "", "a", "c"} become {"a", "c"}. When the user's id
// is not known yet and self_user is empty, only empty ids and duplicates go, so the user may still
// be in the result.
std::vector<std::string> normalise_group_members(std::vector<std::string> peers, std::string_view self_user) {
  std::vector<std::string> members = sorted_unique(std::move(peers));
  std::erase_if(members, [&](const std::string& id) { return id.empty() || id == self_user; });
  return members;
}

bool answers_find(const proto::ConversationMeta& meta, const FindTarget& target) {
  if (meta.id.empty()) return true;
  if (target.kind) {
    // The id is checked as well as the kind, so metadata of the right kind still fails when its id
    // marks a server-visible conversation.
    if (meta.kind != *target.kind || is_open_or_unsecured_conv(meta.id)) return false;
  }
  if (names_another(meta.workspace_id, target.workspace_id)) return false;
  // The server's member order is not relied on; a sorted copy is compared, and meta itself stays
  // as it came.
  std::vector<std::string> members = sorted_unique(meta.member_users);
  if (!target.self_user.empty()) {
    // The user is taken out if present, so a list with or without the user compares equal. For
    // others {"a"}, the members {"a", "me"} match and {"a", "b", "me"} do not.
    std::erase(members, target.self_user);
    return members == target.others;
  }
  // Without the user's own id one member may be the user.
  return std::includes(members.begin(), members.end(), target.others.begin(), target.others.end()) &&
         members.size() <= target.others.size() + 1;
}

boost::asio::awaitable<CoreResult<proto::ConversationMeta>> await_found(CoreState& state, std::string_view label,
                                                                        const FindTarget& target) {
  std::optional<proto::ConversationMeta> found;
  auto waited = co_await await_reply(state, label, [&](proto::Payload& p) {
    auto* meta = p.get_if<proto::ConversationMeta>();
    // The match is decided before anything is moved out, since a frame that is turned down goes
    // back to the stash and must still be whole.
    if (meta == nullptr || !answers_find(*meta, target)) return false;
    found = std::move(*meta);
    return true;
  });
  if (!waited) co_return unexpected(std::move(waited).error());
  co_return std::move(*found);
}

boost::asio::awaitable<CoreResult<proto::ConversationMeta>> find_conversation(CoreState& state,
                                                                              proto::ClientFrame request,
                                                                              std::string_view label,
                                                                              const FindTarget& target) {
  auto sent = co_await state.transport->send(std::move(request));
  if (!sent) co_return unexpected(std::move(sent).error());
  auto found = co_await await_found(state, label, target);
  co_return found;
}

// The id is moved out last because both store steps read it from meta. A failure of either step is
// returned in place of the id.
boost::asio::awaitable<CoreResult<std::string>> adopt_found_conversation(CoreState& state,
                                                                         proto::ConversationMeta meta) {
  auto listed = co_await state.store->add_conversation(meta.id);
  if (!listed) co_return unexpected(std::move(listed).error());
  auto stored = co_await store_conversation_meta(state, meta);
  if (!stored) co_return unexpected(std::move(stored).error());
  co_return std::move(meta.id);
}

boost::asio::awaitable<CoreResult<std::string>> open_dm(CoreState& state, std::string peer, std::string workspace_id) {
  if (core_in_compliance_mode(state)) co_return unexpected(CoreError::other(std::string(kDmsInComplianceMode)));

  const std::string self = core_self_user_id(state);
  // The single peer goes through the same normalisation as a group. If the peer is the user,
  // others is empty and only a conversation without other members can match. The strings are
  // copied here because the creation phase needs them again.
  const FindTarget target{std::string(kDmKind), normalise_group_members({peer}, self), self, workspace_id};
  proto::ClientFrame find = client_frame(proto::FindDmRequest{peer, workspace_id});
  auto found = co_await find_conversation(state, std::move(find), kFindDmLabel, target);
  if (!found) co_return unexpected(std::move(found).error());
  if (!found->id.empty()) {
    auto adopted = co_await adopt_found_conversation(state, std::move(*found));
    co_return adopted;
  }

  auto entries = co_await device::key_packages(state, peer);
  if (!entries) co_return unexpected(std::move(entries).error());
  // No entries at all means NotFound, while entries without a key package get the explanatory text
  // below.
  if (entries->empty()) co_return unexpected(CoreError::not_found());
  // A DM that could hold none of the peer's devices would reach nobody: refuse it before creating anything.
  if (!offers_key_package(*entries)) co_return unexpected(CoreError::other(no_key_package_error_text({peer})));

  auto id = new_random_id("dm:");
  if (!id) co_return unexpected(std::move(id).error());
  std::string kind(kDmKind);
  std::string no_name;
  auto created =
      co_await create_secure_conversation(state, *id, std::move(kind), std::move(no_name), peer, std::move(workspace_id));
  if (!created) co_return unexpected(std::move(created).error());
  auto added = co_await add_user_devices(state, *id, peer, std::move(*entries));
  if (!added) co_return unexpected(std::move(added).error());
  co_await device::add_my_devices_to_conversations(state);
  co_return std::move(*id);
}

boost::asio::awaitable<CoreResult<std::string>> open_group_dm(CoreState& state, std::vector<std::string> peers,
                                                              std::string workspace_id) {
  if (core_in_compliance_mode(state)) co_return unexpected(CoreError::other(std::string(kGroupDmsInComplianceMode)));

  const std::string self = core_self_user_id(state);
  std::vector<std::string> members = normalise_group_members(std::move(peers), self);
  // Counted after normalisation, so {"a", "a", "me"} is one member for the user "me" and is
  // refused.
  if (members.size() < 2) co_return unexpected(CoreError::other(std::string(kGroupDmTooSmall)));

  const FindTarget target{std::string(kGroupDmKind), members, self, workspace_id};
  proto::ClientFrame find = client_frame(proto::FindGroupDmRequest{members, workspace_id});
  // Sent separately instead of through find_conversation, because the two failures are treated
  // differently: one in sending is returned, one in waiting leads on to creation.
  auto asked = co_await state.transport->send(std::move(find));
  if (!asked) co_return unexpected(std::move(asked).error());
  // A refused or interrupted find counts as no group DM.
  auto found = co_await await_found(state, kFindGroupDmLabel, target);
  if (found && !found->id.empty()) {
    auto adopted = co_await adopt_found_conversation(state, std::move(*found));
    co_return adopted;
  }

  // Runs parallel to members: entries_of[i] belongs to members[i]. The loop therefore pushes an
  // entry list for a member that is missing key packages too.
  std::vector<std::vector<proto::KeyPackageEntry>> entries_of;
  std::vector<std::string> missing;
  for (const std::string& member : members) {
    auto entries = co_await device::key_packages(state, member);
    if (!entries) co_return unexpected(std::move(entries).error());
    // The loop goes on after a missing member so that the error names all of them at once, in the
    // sorted order of members.
    if (!offers_key_package(*entries)) missing.push_back(member);
    entries_of.push_back(std::move(*entries));
  }
  if (!missing.empty()) co_return unexpected(CoreError::other(no_key_package_error_text(missing)));

  auto id = new_random_id("gdm:");
  if (!id) co_return unexpected(std::move(id).error());
  // The local group comes first, then the local listing, then the announcement, so a failure in
  // either local step returns before the server is told of the conversation.
  if (auto created = create_group(state, *id); !created) co_return unexpected(std::move(created).error());
  if (auto listed = co_await state.store->add_conversation(*id); !listed) co_return unexpected(std::move(listed).error());
  proto::CreateConversationRequest create;
  create.id = *id;
  create.kind = std::string(kGroupDmKind);
  create.name = joined(members);
  create.workspace_id = std::move(workspace_id);
  // The list holds the other users only; the user's own id was removed by the normalisation.
  create.members = members;
  proto::ClientFrame announce = client_frame(std::move(create));
  auto sent = co_await state.transport->send(std::move(announce));
  if (!sent) co_return unexpected(std::move(sent).error());

  for (std::size_t i = 0; i < members.size(); ++i) {
    auto added = co_await add_user_devices(state, *id, members[i], std::move(entries_of[i]));
    if (!added) co_return unexpected(std::move(added).error());
  }
  co_await device::add_my_devices_to_conversations(state);
  co_return std::move(*id);
}

}  // namespace velnor::api::conversations
