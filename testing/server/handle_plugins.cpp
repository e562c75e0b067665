// Channel plugin policies, plugin signals and huddle rings.
//
// A member of a channel may set the policy of one plugin there: the channel keeps at most one policy per
// plugin id, in ascending order of plugin id, and the confirmation, carrying the stored policy, goes to the
// asker and to every other device of the channel's members. A plugin signal of a server-visible
// conversation is relayed to the devices of the user it names; a huddle ring to the devices of the
// conversation's other members. Neither is answered.

#include <algorithm>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

/// Whether `id` names a channel, which alone carries plugin policies.
bool is_channel_id(std::string_view id) { return id.starts_with("ch:") || id.starts_with("open:"); }

/// The conversation `id` when `user_id` is one of its members; null otherwise.
ConversationRecord* plugin_conversation_of(Exchange& ex, const std::string& id, const std::string& user_id) {
  auto conv = ex.state.conversations.find(id);
  if (conv == ex.state.conversations.end() || !has_member(conv->second.meta, user_id)) return nullptr;
  return &conv->second;
}

}  // namespace

void handle(Exchange& ex, const proto::SetChannelPluginPolicyRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::ChannelPluginPolicySet out;
  out.conv = r.conv;
  ConversationRecord* conv = plugin_conversation_of(ex, r.conv, device->user_id);
  if (conv == nullptr) {
    out.error = "unknown_conversation";
  } else if (!is_channel_id(r.conv)) {
    out.error = "not_a_channel";
  } else if (r.plugin_id.empty()) {
    out.error = "missing_plugin";
  }
  if (!out.error.empty()) return ex.reply(std::move(out));

  const proto::PluginPolicy policy{r.plugin_id, r.enabled, r.create_scope, r.edit_scope};
  auto& policies = conv->meta.plugin_policies;
  std::erase_if(policies, [&](const proto::PluginPolicy& p) { return p.plugin_id == r.plugin_id; });
  policies.insert(std::upper_bound(policies.begin(), policies.end(), policy,
                                   [](const proto::PluginPolicy& a, const proto::PluginPolicy& b) {
                                     return a.plugin_id < b.plugin_id;
                                   }),
                  policy);
  out.policy = policy;
  for (const std::string& member : conv->meta.member_users) ex.push_to_user(member, out, device->id);
  ex.reply(std::move(out));
}

void handle(Exchange& ex, const proto::SendPluginSignalRequest& r) {
  DeviceRecord* device = ex.device();
  if (device == nullptr) return;  // unanswered: a device that is not registered gets nothing
  ConversationRecord* conv = plugin_conversation_of(ex, r.conv, device->user_id);
  if (conv == nullptr || r.to_user.empty() || !has_member(conv->meta, r.to_user)) return;
  const proto::PluginSignalNotice notice{r.conv, r.plugin_id, device->user_id, r.payload, ex.clock.now_ms()};
  ex.push_to_user(r.to_user, notice, device->id);
}

void handle(Exchange& ex, const proto::HuddleRingRequest& r) {
  DeviceRecord* device = ex.device();
  if (device == nullptr) return;
  ConversationRecord* conv = plugin_conversation_of(ex, r.conv, device->user_id);
  if (conv == nullptr) return;
  const proto::HuddleInviteNotice notice{r.conv, device->user_id, ex.clock.now_ms()};
  for (const std::string& member : conv->meta.member_users) {
    if (member != device->user_id) ex.push_to_user(member, notice);
  }
}

}  // namespace velnor::test_server
