// Conversations with their members and metadata, leaving and deleting them, their attestations, and posts
// of server-visible conversations. A conversation's attestations say of each member device whether an
// organisation admin revoked it; a revocation, and its end, are told to the other member devices of every
// group the device belongs to, as the group's attestations then stand.

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "testing/server/router_state.h"

namespace velnor::test_server {

bool has_member(const proto::ConversationMeta& meta, const std::string& user_id) {
  return std::find(meta.member_users.begin(), meta.member_users.end(), user_id) != meta.member_users.end();
}

void add_member(proto::ConversationMeta& meta, const std::string& user_id) {
  if (!user_id.empty() && !has_member(meta, user_id)) meta.member_users.push_back(user_id);
}

void publish_post(Router::State& state, ConversationRecord& conv, proto::OpenPost post, std::int64_t now_ms,
                  std::string_view except_device) {
  post.conv = conv.meta.id;
  post.sent_at = now_ms;
  post.seq = ++conv.last_post_seq;
  conv.posts.push_back(post);
  for (const std::string& user_id : conv.meta.member_users) {
    auto user = state.users.find(user_id);
    if (user == state.users.end()) continue;
    for (const std::string& d : user->second.devices) {
      if (d != except_device) push_frame(state, d, post);
    }
  }
}

void handle(Exchange& ex, const proto::CreateConversationRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  const std::string id = r.id.empty() ? ex.new_id("conv-") : r.id;
  auto existing = ex.state.conversations.find(id);
  if (existing != ex.state.conversations.end()) {
    // Creating again is harmless for a member; nobody else takes over a conversation by its id.
    if (!has_member(existing->second.meta, device->user_id)) ex.reject("conversation exists");
    return;
  }
  ConversationRecord conv;
  conv.meta.id = id;
  conv.meta.kind = r.kind;
  conv.meta.name = r.name;
  conv.meta.topic = r.topic;
  conv.meta.workspace_id = r.workspace_id;
  conv.meta.owner_user_id = device->user_id;
  add_member(conv.meta, device->user_id);
  add_member(conv.meta, r.peer);
  for (const std::string& m : r.members) add_member(conv.meta, m);
  ex.state.conversations.emplace(id, std::move(conv));
}

void handle(Exchange& ex, const proto::ListConversationsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::ConversationList list;
  list.self_user = device->user_id;
  // The user's role in the organisation: "admin" for its administrators, "member" for everyone else.
  list.self_role = org_admin(ex, device->user_id) ? "admin" : "member";
  for (const auto& [id, conv] : ex.state.conversations) {
    if (has_member(conv.meta, device->user_id)) list.conversations.push_back(conv.meta);
  }
  for (const auto& [id, ws] : ex.state.workspaces) {
    if (ws.roles.contains(device->user_id)) list.workspace_ids.push_back(id);
  }
  add_profiles(ex.state, device->user_id, list);
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::FindDmRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // A direct message is the conversation of kind "dm" holding exactly these two users; none found
  // answers a record with an empty id.
  for (const auto& [id, conv] : ex.state.conversations) {
    const auto& meta = conv.meta;
    if (meta.kind != "dm" || meta.workspace_id != r.workspace_id) continue;
    const bool pair = meta.member_users.size() == 2 && has_member(meta, device->user_id) && has_member(meta, r.peer);
    const bool self_dm = r.peer == device->user_id && meta.member_users.size() == 1 && has_member(meta, r.peer);
    if (pair || self_dm) {
      ex.reply(meta);
      return;
    }
  }
  ex.reply(proto::ConversationMeta{});
}

void handle(Exchange& ex, const proto::FindGroupDmRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // A group DM is the conversation of kind "gdm" holding exactly the asker and the asked users.
  std::set<std::string> wanted(r.peers.begin(), r.peers.end());
  wanted.insert(device->user_id);
  for (const auto& [id, conv] : ex.state.conversations) {
    const auto& meta = conv.meta;
    if (meta.kind != "gdm" || meta.workspace_id != r.workspace_id) continue;
    if (std::set<std::string>(meta.member_users.begin(), meta.member_users.end()) == wanted) {
      ex.reply(meta);
      return;
    }
  }
  ex.reply(proto::ConversationMeta{});
}

void handle(Exchange& ex, const proto::FindPersonalChannelRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // The asker's conversation of kind "personal" in that workspace; none found answers an empty record.
  for (const auto& [id, conv] : ex.state.conversations) {
    const auto& meta = conv.meta;
    if (meta.kind == "personal" && meta.workspace_id == r.workspace_id && has_member(meta, device->user_id)) {
      ex.reply(meta);
      return;
    }
  }
  ex.reply(proto::ConversationMeta{});
}

void handle(Exchange& ex, const proto::UpdateTopicRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  // Its sender awaits no answer: a topic change from someone who is not a member is dropped silently.
  auto conv = ex.state.conversations.find(r.conv);
  if (conv != ex.state.conversations.end() && has_member(conv->second.meta, device->user_id)) {
    conv->second.meta.topic = r.topic;
  }
}

void handle(Exchange& ex, const proto::DeleteConversationRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  auto conv = ex.state.conversations.find(r.conv);
  if (conv == ex.state.conversations.end()) {
    ex.reply(proto::ConversationDeleted{r.conv, "unknown_conversation"});
    return;
  }
  std::vector<std::string>& users = conv->second.meta.member_users;
  if (!has_member(conv->second.meta, device->user_id)) {
    ex.reply(proto::ConversationDeleted{r.conv, "not_a_member"});
    return;
  }
  if (r.delete_) {
    // Gone for everyone: every other device of its members is told.
    for (const std::string& u : users) ex.push_to_user(u, proto::ConversationDeleted{r.conv, ""}, device->id);
    users.clear();
  } else {
    users.erase(std::find(users.begin(), users.end(), device->user_id));
  }
  // The user is let go; while others stay, the leaving device takes itself out of the group by a proposal
  // that a remaining member commits.
  const bool others_stay = !users.empty();
  if (!others_stay) {
    ex.state.conversations.erase(conv);
    ex.state.groups.erase(r.conv);
  }
  ex.reply(proto::ConversationDeleted{r.conv, others_stay ? "not_last_member" : ""});
}

namespace {

/// The member devices of `conv`: the group's when the router sequences one, else every device of the
/// conversation's members.
std::vector<std::string> member_devices(const Router::State& state, const std::string& conv) {
  auto group = state.groups.find(conv);
  if (group != state.groups.end()) return {group->second.members.begin(), group->second.members.end()};
  std::vector<std::string> devices;
  auto record = state.conversations.find(conv);
  if (record == state.conversations.end()) return devices;
  for (const std::string& u : record->second.meta.member_users) {
    auto user = state.users.find(u);
    if (user != state.users.end()) devices.insert(devices.end(), user->second.devices.begin(), user->second.devices.end());
  }
  return devices;
}

/// The attestations of `conv`'s member devices as they stand, each saying whether it is revoked.
proto::ConversationAttestations attestations_of(const Router::State& state, const std::string& conv) {
  proto::ConversationAttestations out;
  out.conv = conv;
  for (const std::string& id : member_devices(state, conv)) {
    const DeviceRecord& d = state.devices.at(id);
    out.entries.push_back(proto::MemberAttestation{
        .device_id = d.id, .user_id = d.user_id, .attestation = d.attestation, .revoked = d.revoked});
  }
  return out;
}

}  // namespace

void handle(Exchange& ex, const proto::ConversationAttestationsRequest& r) {
  DeviceRecord* asker = ex.require_device();
  if (asker == nullptr) return;
  auto conv = ex.state.conversations.find(r.conv);
  auto group = ex.state.groups.find(r.conv);
  const bool member = (conv != ex.state.conversations.end() && has_member(conv->second.meta, asker->user_id)) ||
                      (group != ex.state.groups.end() && group->second.members.contains(asker->id));
  if (!member) {
    ex.reject("not a member");
    return;
  }
  ex.push(asker->id, attestations_of(ex.state, r.conv));
}

void tell_attestations_of(Exchange& ex, const DeviceRecord& device) {
  for (const auto& [id, group] : ex.state.groups) {
    if (!group.members.contains(device.id)) continue;
    const proto::ConversationAttestations told = attestations_of(ex.state, id);
    for (const std::string& member : group.members) {
      if (member != device.id) ex.push(member, told);
    }
  }
}

void handle(Exchange& ex, const proto::PostOpenRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (!r.post) {
    ex.reject("missing post");
    return;
  }
  auto conv = ex.state.conversations.find(r.post->conv);
  if (conv == ex.state.conversations.end()) {
    ex.reject("not a member");
    return;
  }
  // An open channel's rules; a post it does not take is answered, to its sender alone, with why.
  if (conv->second.meta.kind == "open") {
    std::string refusal = open_post_refusal(conv->second, device->user_id, *r.post, ex.clock.now_ms());
    if (!refusal.empty()) {
      ex.push(device->id, proto::OpenPostRejected{r.post->conv, std::move(refusal)});
      return;
    }
  } else if (!has_member(conv->second.meta, device->user_id)) {
    ex.reject("not a member");
    return;
  }
  proto::OpenPost post = *r.post;
  post.sender_user = device->user_id;
  post.sender_device = device->id;
  publish_post(ex.state, conv->second, std::move(post), ex.clock.now_ms(), device->id);
}

}  // namespace velnor::test_server
