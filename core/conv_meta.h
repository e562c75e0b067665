#pragma once
// ConvMeta: what the profile database keeps about one conversation, with the conversation's plugin
// policies, and its JSON document. The document is compact with every key present in declared order; the
// reader also takes the positional-array form, refuses duplicate keys, ignores unknown ones and gives
// missing ConvMeta fields their defaults. These documents live in the database only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace velnor {

/// The policy of one plugin in one conversation. Every field is required when read.
struct PluginPolicy {
  std::string plugin_id;
  bool enabled = false;
  std::string create_scope;  // "mods" limits creating to owner, admins and moderators
  std::string edit_scope;

  friend bool operator==(const PluginPolicy&, const PluginPolicy&) = default;
};

/// Field order is the document's key order and the array form's element order: never reorder.
struct ConvMeta {
  std::string id;  // the conversation id with its kind prefix
  std::string kind;
  std::string name;
  std::string topic;
  std::vector<std::string> member_users;
  std::string workspace_id;  // empty or blank: the default workspace
  std::string owner_user_id;
  bool archived = false;
  std::string admission;
  std::vector<std::string> channel_admins;
  std::vector<std::string> moderators;
  bool mods_only = false;
  bool thread_only = false;
  std::uint32_t slow_mode_secs = 0;
  bool meeting_gated = false;
  std::vector<std::string> decorations_enabled;
  std::string decoration_script;  // kept as text, never parsed here
  bool has_public_view = false;
  std::vector<PluginPolicy> plugin_policies;
  bool focus_mode = false;
  std::vector<std::string> focus_viewers;
  std::string unsecured_consent;
  std::string unsecured_invitee;

  friend bool operator==(const ConvMeta&, const ConvMeta&) = default;
};

/// The channel roles the record holds: a member given "admin" is among its `channel_admins`, one given
/// "moderator" among its `moderators`; any other role (the server's "member") is in neither list.
inline constexpr std::string_view kChannelAdminRole = "admin";
inline constexpr std::string_view kChannelModeratorRole = "moderator";

/// Gives `user` the channel role `role` in `meta`: out of both role lists, then into the one `role` names.
/// An empty user changes nothing.
void assign_channel_role(ConvMeta& meta, std::string_view user, std::string_view role);

/// Makes `new_owner` the owner of `meta`, out of both role lists; `previous_owner`, when given and another
/// user, keeps `retained_role` as `assign_channel_role` reads it.
void transfer_channel_owner(ConvMeta& meta, std::string_view new_owner, std::string_view previous_owner,
                            std::string_view retained_role);

/// The record's compact JSON document. Never fails.
std::string conv_meta_to_json(const ConvMeta& meta);

/// One whole ConvMeta document (only JSON white space may follow it); the error is a message that never
/// quotes the input.
Result<ConvMeta, std::string> conv_meta_from_json(std::string_view doc);

/// The records of the texts that read, in input order; the others are dropped without a report.
std::vector<ConvMeta> parse_conv_metas(const std::vector<std::string>& docs);

}  // namespace velnor
