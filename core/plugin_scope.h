#pragma once
// Local answers about channel plugins (notes, polls, artifacts, meetings), read only from what CoreState
// caches: whether a plugin may be used in a conversation and whether the signed-in user may create with
// it; who may edit notes and revise artifacts; and the cached channel policies kept current.

#include <optional>
#include <string>
#include <string_view>

#include "core/conv_meta.h"
#include "core/state/core_state.h"

namespace velnor {

inline constexpr std::string_view kNotesPlugin = "notes";
inline constexpr std::string_view kPollsPlugin = "polls";
inline constexpr std::string_view kArtifactsPlugin = "artifacts";
inline constexpr std::string_view kMeetingsPlugin = "jitsi";

/// The workspace of a conversation whose workspace id is empty or blank.
inline constexpr std::string_view kDefaultWorkspaceKey = "ws:default";

struct PluginScope {
  bool enabled = false;  // the plugin may be used in the conversation
  bool allowed = false;  // the signed-in user may create with it there
  friend bool operator==(const PluginScope&, const PluginScope&) = default;
};

/// Off everywhere unless the conversation's workspace has the plugin on; on for everyone outside
/// channels; in a channel ("open:", "ch:") by its cached policy: off when the policy says so or the
/// channel is not cached, creating limited to owner, admins and moderators when the create scope is
/// "mods". Never fails.
PluginScope plugin_scope_check(CoreState& state, std::string_view plugin_id, std::string_view conv);

/// Whether the signed-in user is the channel's owner, one of its channel admins or one of its moderators,
/// by its cached metadata; false while the user or the channel is not known.
bool moderates_channel(CoreState& state, std::string_view conv);

/// The edit scope of the conversation's notes policy: "everyone", "creator" or "mods"; "creator" for
/// any other text and when there is no policy or no cached metadata.
std::string core_note_edit_scope(CoreState& state, std::string_view conv);
/// The same for artifacts.
std::string core_artifact_revise_scope(CoreState& state, std::string_view conv);

/// Replaces the conversation's cached policy of the same plugin with `policy` and keeps the list in
/// ascending byte order of plugin ids. Does nothing without a policy or when the conversation is not
/// cached: this never adds a conversation to the cache.
void set_plugin_policy_cached(CoreState& state, std::string_view conv, std::optional<PluginPolicy> policy);

/// The cached form of a policy the server sends.
PluginPolicy plugin_policy_of(proto::PluginPolicy policy);

}  // namespace velnor
