/*
 * Changes plugin settings on the server, mirrors the confirmed result in the core's cache, and
 * decides from that cache whether a plugin action may go out. An action enters at
 * send_plugin_content, which asks plugin_refusal, which asks current_plugin_scope; the content
 * reaches messaging only when no refusal comes back. The setters touch the cache only after a good
 * reply, so a failed request leaves the cached settings as they were.
 */
#include "core/api/plugin_policies.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "core/api/checked_reply.h"
#include "core/api/workspace.h"
#include "core/plugin_scope.h"

namespace velnor::api::polls {

// Requests are built into locals and results awaited into locals: GCC 12 destroys the temporaries of a
// co_await expression's operands twice.

boost::asio::awaitable<CoreResult<void>> set_workspace_plugin(CoreState& state, std::string workspace_id,
                                                              std::string plugin_id, bool enabled) {
  const std::string asked_ws = workspace_id;
  const std::string asked_plugin = plugin_id;
  // The matcher refers to asked_ws and asked_plugin, so both must live until the reply is in; the
  // parameters themselves are moved into the request below.
  auto answers = match_kind_if<proto::WorkspacePluginSet>([&](const proto::WorkspacePluginSet& r) {
    return !names_another(r.workspace_id, asked_ws) && !names_another(r.plugin_id, asked_plugin);
  });
  proto::ClientFrame request =
      client_frame(proto::SetWorkspacePluginRequest{std::move(workspace_id), std::move(plugin_id), enabled});
  auto reply = co_await request_checked<proto::WorkspacePluginSet>(state, std::move(request), "set workspace plugin",
                                                                   answers);
  if (!reply) co_return unexpected(std::move(reply).error());
  state.workspace_plugins.with([&](TextMap<std::vector<std::string>>& map) {
    std::vector<std::string>& list = map[asked_ws];
    // Erasing before adding keeps an id from being listed twice: enabling "polls" on [notes,
    // polls] gives [notes, polls] again, and enabling "artifacts" gives [artifacts, notes, polls].
    // Disabling ends with the erase, which does nothing when the id is absent.
    std::erase(list, asked_plugin);
    if (enabled) {
      list.push_back(asked_plugin);
      std::sort(list.begin(), list.end());
    }
  });
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> set_channel_plugin_policy(CoreState& state, std::string conv,
                                                                   std::string plugin_id, std::string create_scope,
                                                                   std::string edit_scope, bool enabled) {
  const std::string asked = conv;
  auto of_channel = match_kind_if<proto::ChannelPluginPolicySet>(
      [&](const proto::ChannelPluginPolicySet& r) { return r.conv == asked; });
  proto::ClientFrame request = client_frame(proto::SetChannelPluginPolicyRequest{
      std::move(conv), std::move(plugin_id), enabled, std::move(create_scope), std::move(edit_scope)});
  auto reply = co_await request_checked<proto::ChannelPluginPolicySet>(state, std::move(request),
                                                                       "set channel plugin policy", of_channel);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The cache takes the server's policy, not the arguments; a reply that carries none is still a
  // success and changes nothing here.
  if (reply->policy) set_plugin_policy_cached(state, asked, plugin_policy_of(std::move(*reply->policy)));
  co_return CoreResult<void>{};
}

boost::asio::awaitable<PluginScope> current_plugin_scope(CoreState& state, std::string plugin_id, std::string conv) {
  const PluginScope known = plugin_scope_check(state, plugin_id, conv);
  if (known.enabled) co_return known;
  auto listed = co_await workspace::list_workspaces(state);
  // The listing's value goes unused: what counts is the state it refreshes, which the second check
  // reads.
  if (!listed) co_return known;
  co_return plugin_scope_check(state, plugin_id, conv);
}

boost::asio::awaitable<std::optional<CoreError>> plugin_refusal(CoreState& state, const PluginRule& rule,
                                                                std::string conv, bool creates) {
  const PluginScope scope = co_await current_plugin_scope(state, std::string(rule.plugin_id), std::move(conv));
  // Off is tested before the creation limit, so a plugin that is off gives the disabled text
  // whoever asks.
  if (!scope.enabled) co_return CoreError::other(std::string(rule.disabled));
  if (creates && !scope.allowed) co_return CoreError::other(std::string(rule.mods_only));
  co_return std::nullopt;
}

boost::asio::awaitable<CoreResult<std::string>> send_plugin_content(CoreState& state, const PluginRule& rule,
                                                                    std::string conv, bool creates,
                                                                    messaging::OutgoingContent content) {
  // conv is copied here because the send below still needs it.
  auto refused = co_await plugin_refusal(state, rule, conv, creates);
  if (refused) co_return unexpected(std::move(*refused));
  auto sent = co_await messaging::send_content(state, std::move(conv), std::string(), std::move(content));
  co_return sent;
}

}  // namespace velnor::api::polls
