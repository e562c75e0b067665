/*
 * Moves a stored conversation's metadata into its view, and brings message views into a JSON
 * document by letting their own serialiser build the text and inserting that text raw.
 */
#include "desktop/views/view_records.h"

namespace velnor::desktop {

// The source is spent afterwards: its texts and lists are moved out, its flags and numbers copied.
ConvMetaView conv_meta_view(ConvMeta&& m) {
  ConvMetaView v;
  v.id = std::move(m.id);
  v.kind = std::move(m.kind);
  v.name = std::move(m.name);
  v.topic = std::move(m.topic);
  v.member_users = std::move(m.member_users);
  v.workspace_id = std::move(m.workspace_id);
  v.owner_user_id = std::move(m.owner_user_id);
  v.archived = m.archived;
  v.admission = std::move(m.admission);
  v.channel_admins = std::move(m.channel_admins);
  v.moderators = std::move(m.moderators);
  v.mods_only = m.mods_only;
  v.thread_only = m.thread_only;
  v.slow_mode_secs = m.slow_mode_secs;
  v.meeting_gated = m.meeting_gated;
  v.decorations_enabled = std::move(m.decorations_enabled);
  v.decoration_script = std::move(m.decoration_script);
  v.has_public_view = m.has_public_view;
  v.plugin_policies.reserve(m.plugin_policies.size());
  for (PluginPolicy& p : m.plugin_policies) {
    // Filled by position, so the order must match PluginPolicyView; the two scopes are both texts
    // and would swap unnoticed.
    v.plugin_policies.push_back(PluginPolicyView{std::move(p.plugin_id), p.enabled, std::move(p.create_scope),
                                                 std::move(p.edit_scope)});
  }
  v.focus_mode = m.focus_mode;
  v.focus_viewers = std::move(m.focus_viewers);
  v.unsecured_consent = std::move(m.unsecured_consent);
  v.unsecured_invitee = std::move(m.unsecured_invitee);
  return v;
}

}  // namespace velnor::desktop

namespace velnor::json {

void encode_optional_message(Writer& w, const std::optional<desktop::MessageView>& message) {
  // The key has already been written by now, so an absent message must still produce a value.
  if (!message) {
    w.null();
    return;
  }
  std::string text;
  desktop::message_view_serialize(*message, text);
  // The text is already JSON; writing it as a string would quote it.
  w.raw(text);
}

void encode(Writer& w, const desktop::MessageList& list) {
  // The views go through their own writer, straight into the writer's buffer.
  std::string text;
  desktop::message_view_list_serialize(list.items, text);
  w.raw(text);
}

}  // namespace velnor::json
