/*
 * Converts conversation records to and from JSON and edits the channel roles they hold. The two
 * Record tables steer both writing and reading; parsing one document reports a failure as text,
 * while parsing a list skips the documents that fail. The role functions change a ConvMeta in
 * memory only, so a caller that wants the change kept has to write the record out afterwards.
 */
#include "core/conv_meta.h"

#include <algorithm>

#include "json/record.h"

namespace velnor::json {

template <>
struct Record<PluginPolicy> {
  static constexpr std::string_view expecting = "struct PluginPolicy";
  static constexpr Field<PluginPolicy> fields[] = {
      required<&PluginPolicy::plugin_id>("plugin_id"),
      required<&PluginPolicy::enabled>("enabled"),
      required<&PluginPolicy::create_scope>("create_scope"),
      required<&PluginPolicy::edit_scope>("edit_scope"),
  };
};

template <>
struct Record<ConvMeta> {
  static constexpr std::string_view expecting = "struct ConvMeta";
  // Writing and reading both go through this table, so a new ConvMeta member needs its row here,
  // at the place it has in the struct.
  static constexpr Field<ConvMeta> fields[] = {
      field<&ConvMeta::id>("id"),
      field<&ConvMeta::kind>("kind"),
      field<&ConvMeta::name>("name"),
      field<&ConvMeta::topic>("topic"),
      field<&ConvMeta::member_users>("member_users"),
      field<&ConvMeta::workspace_id>("workspace_id"),
      field<&ConvMeta::owner_user_id>("owner_user_id"),
      field<&ConvMeta::archived>("archived"),
      field<&ConvMeta::admission>("admission"),
      field<&ConvMeta::channel_admins>("channel_admins"),
      field<&ConvMeta::moderators>("moderators"),
      field<&ConvMeta::mods_only>("mods_only"),
      field<&ConvMeta::thread_only>("thread_only"),
      field<&ConvMeta::slow_mode_secs>("slow_mode_secs"),
      field<&ConvMeta::meeting_gated>("meeting_gated"),
      field<&ConvMeta::decorations_enabled>("decorations_enabled"),
      field<&ConvMeta::decoration_script>("decoration_script"),
      field<&ConvMeta::has_public_view>("has_public_view"),
      field<&ConvMeta::plugin_policies>("plugin_policies"),
      field<&ConvMeta::focus_mode>("focus_mode"),
      field<&ConvMeta::focus_viewers>("focus_viewers"),
      field<&ConvMeta::unsecured_consent>("unsecured_consent"),
      field<&ConvMeta::unsecured_invitee>("unsecured_invitee"),
  };
};

}  // namespace velnor::json

namespace velnor {

std::string conv_meta_to_json(const ConvMeta& meta) { return json::to_text(meta); }

Result<ConvMeta, std::string> conv_meta_from_json(std::string_view doc) {
  auto meta = json::from_text<ConvMeta>(doc);
  if (!meta) return unexpected(meta.error().text());
  return std::move(*meta);
}

std::vector<ConvMeta> parse_conv_metas(const std::vector<std::string>& docs) {
  std::vector<ConvMeta> out;
  out.reserve(docs.size());
  // A skipped text leaves no gap, so positions in the result need not match those in docs: with
  // the second of three unreadable, the third lands at index 1.
  for (const std::string& doc : docs)
    if (auto meta = json::from_text<ConvMeta>(doc)) out.push_back(std::move(*meta));
  return out;
}

void assign_channel_role(ConvMeta& meta, std::string_view user, std::string_view role) {
  if (user.empty()) return;
  // Clearing both lists first keeps a user in at most one of them and without duplicates. With
  // admins [a,b] and moderators [c], giving b "moderator" leaves admins [a] and moderators [c,b].
  std::erase(meta.channel_admins, user);
  std::erase(meta.moderators, user);
  if (role == kChannelAdminRole) meta.channel_admins.emplace_back(user);
  if (role == kChannelModeratorRole) meta.moderators.emplace_back(user);
}

// previous_owner must not be a view of meta.owner_user_id, because that string is overwritten
// before previous_owner is compared. Handing over from a to b with admins [b,c] and the retained
// role "admin" gives owner b and admins [c,a].
void transfer_channel_owner(ConvMeta& meta, std::string_view new_owner, std::string_view previous_owner,
                            std::string_view retained_role) {
  if (new_owner.empty()) return;
  meta.owner_user_id = std::string(new_owner);
  std::erase(meta.channel_admins, new_owner);
  std::erase(meta.moderators, new_owner);
  // Without this test, an owner handed over to themselves would re-enter a role list they have
  // just left. An empty previous_owner is ignored by assign_channel_role.
  if (previous_owner != new_owner) assign_channel_role(meta, previous_owner, retained_role);
}

}  // namespace velnor
