#pragma once
// Plugin settings the server keeps (a workspace's enabled plugins, a channel's policy for one plugin) and
// the rule every plugin action goes through before anything is sent: the plugin must be on for the
// conversation, and creating with it may be limited to the channel's owner, admins and moderators. A
// refusal never rests on a workspace's plugins as an earlier listing left them (current_plugin_scope).
//
// Threading: core actor thread, one command at a time; the cache locks are taken only around the lookup
// or update itself, never across a wait.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/api/messaging.h"
#include "core/core_error.h"
#include "core/plugin_scope.h"
#include "core/state/core_state.h"

namespace velnor::api::polls {

/// A plugin as its actions are policed: its id and its two refusal texts.
struct PluginRule {
  std::string_view plugin_id;
  std::string_view disabled;   // the plugin is off for the conversation
  std::string_view mods_only;  // the user may not create with it there
};

inline constexpr PluginRule kNotesRule{"notes", "notes_disabled", "notes_mods_only"};
inline constexpr PluginRule kPollsRule{"polls", "polls_disabled", "polls_mods_only"};
inline constexpr PluginRule kArtifactsRule{"artifacts", "artifacts_disabled", "artifacts_mods_only"};

/// Turns a plugin on or off for a workspace on the server; on success the workspace's cached list (kept
/// sorted, each id once) follows the request. The reply's error text is the error, nothing cached then.
boost::asio::awaitable<CoreResult<void>> set_workspace_plugin(CoreState& state, std::string workspace_id,
                                                              std::string plugin_id, bool enabled);

/// Sets a channel's policy for one plugin on the server; on success the policy the server answers with
/// replaces the cached one of that plugin (a channel not cached stays uncached).
boost::asio::awaitable<CoreResult<void>> set_channel_plugin_policy(CoreState& state, std::string conv,
                                                                   std::string plugin_id, std::string create_scope,
                                                                   std::string edit_scope, bool enabled);

/// The plugin's scope in `conv` as plugin_scope_check answers it on what the core knows, except that a
/// plugin found off is looked up again first: the workspaces' plugins are read anew from the server (the
/// member who switches a plugin on for a workspace is the only one told, so another member's list can be
/// older than the workspace's), and the answer is the check on what they say then. A listing that fails
/// leaves the answer on what was known.
boost::asio::awaitable<PluginScope> current_plugin_scope(CoreState& state, std::string plugin_id, std::string conv);

/// The refusal of `rule` for an action in `conv`, or none: the disabled text when the plugin is off, the
/// mods-only text when the action `creates` and the user may not create there (current_plugin_scope).
boost::asio::awaitable<std::optional<CoreError>> plugin_refusal(CoreState& state, const PluginRule& rule,
                                                                std::string conv, bool creates);

/// The shared last step of a plugin action whose event is already written: policed by `rule`, then sent
/// as `content` with an empty text; the sent message's id.
boost::asio::awaitable<CoreResult<std::string>> send_plugin_content(CoreState& state, const PluginRule& rule,
                                                                    std::string conv, bool creates,
                                                                    messaging::OutgoingContent content);

}  // namespace velnor::api::polls
