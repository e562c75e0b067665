/*
 * Answers plugin permission questions from cached state. plugin_scope_check passes through the
 * workspace's plugin list, the kind of conversation and the channel's policy, stopping at the
 * first that settles the answer. The edit-scope questions read only the policy, and
 * set_plugin_policy_cached changes the cached list these answers come from.
 */
#include "core/plugin_scope.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "base/text.h"

namespace velnor {

namespace {

bool is_channel(std::string_view conv) { return conv.starts_with("open:") || conv.starts_with("ch:"); }

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The pointer leads into `meta`, so it must not outlive it or a change to its policy list.
const PluginPolicy* find_policy(const ConvMeta& meta, std::string_view plugin_id) {
  for (const auto& p : meta.plugin_policies) {
    if (p.plugin_id == plugin_id) return &p;
  }
  return nullptr;
}

// Returns a copy, so callers can go on reading the metadata after the cache access has ended.
std::optional<ConvMeta> cached_meta(CoreState& state, std::string_view conv) {
  return state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) -> std::optional<ConvMeta> {
    auto it = cache.find(std::string(conv));
    if (it == cache.end()) return std::nullopt;
    return it->second;
  });
}

/// The owner, a channel admin or a moderator of the channel `meta` describes.
bool is_privileged(CoreState& state, const ConvMeta& meta) {
  const std::string self = state.self_user_id.get();
  // An unknown user must be ruled out first, or an empty id would match an empty owner_user_id.
  return !self.empty() &&
         (self == meta.owner_user_id || contains(meta.channel_admins, self) || contains(meta.moderators, self));
}

std::string edit_scope_of(CoreState& state, std::string_view conv, std::string_view plugin_id) {
  std::string scope = state.conv_meta_cache.with([&](const TextMap<ConvMeta>& cache) -> std::string {
    auto it = cache.find(std::string(conv));
    if (it == cache.end()) return {};
    const PluginPolicy* p = find_policy(it->second, plugin_id);
    // The scope is copied inside the callback, while the cache entry it points into is still held.
    return p ? p->edit_scope : std::string();
  });
  if (scope == "everyone" || scope == "creator" || scope == "mods") return scope;
  return "creator";
}

}  // namespace

PluginScope plugin_scope_check(CoreState& state, std::string_view plugin_id, std::string_view conv) {
  const std::optional<ConvMeta> meta = cached_meta(state, conv);
  // A conversation that is not cached is also checked against the default workspace's plugins.
  const std::string workspace =
      meta && !is_blank(meta->workspace_id) ? meta->workspace_id : std::string(kDefaultWorkspaceKey);
  const bool on_in_workspace = state.workspace_plugins.with([&](const TextMap<std::vector<std::string>>& map) {
    auto it = map.find(workspace);
    return it != map.end() && contains(it->second, plugin_id);
  });
  if (!on_in_workspace) return {false, false};
  // Outside channels no policy is consulted, so this comes before the test for missing metadata.
  if (!is_channel(conv)) return {true, true};
  if (!meta) return {false, false};

  // A channel without a policy for this plugin lets everyone create.
  std::string_view scope = "everyone";
  if (const PluginPolicy* p = find_policy(*meta, plugin_id)) {
    if (!p->enabled) return {false, false};
    scope = p->create_scope;
  }
  // Only "mods" restricts creating; any other text, "creator" included, allows everyone.
  if (scope != "mods") return {true, true};
  return {true, is_privileged(state, *meta)};
}

bool moderates_channel(CoreState& state, std::string_view conv) {
  const std::optional<ConvMeta> meta = cached_meta(state, conv);
  return meta && is_privileged(state, *meta);
}

std::string core_note_edit_scope(CoreState& state, std::string_view conv) {
  return edit_scope_of(state, conv, kNotesPlugin);
}

std::string core_artifact_revise_scope(CoreState& state, std::string_view conv) {
  return edit_scope_of(state, conv, kArtifactsPlugin);
}

void set_plugin_policy_cached(CoreState& state, std::string_view conv, std::optional<PluginPolicy> policy) {
  if (!policy) return;
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) {
    auto it = cache.find(std::string(conv));
    if (it == cache.end()) return;
    auto& list = it->second.plugin_policies;
    // Erasing first keeps one policy per plugin, and it must precede the move below because the
    // comparison reads policy->plugin_id.
    std::erase_if(list, [&](const PluginPolicy& p) { return p.plugin_id == policy->plugin_id; });
    list.push_back(std::move(*policy));
    std::stable_sort(list.begin(), list.end(),
                     [](const PluginPolicy& a, const PluginPolicy& b) { return a.plugin_id < b.plugin_id; });
  });
}

PluginPolicy plugin_policy_of(proto::PluginPolicy policy) {
  return PluginPolicy{std::move(policy.plugin_id), policy.enabled, std::move(policy.create_scope),
                      std::move(policy.edit_scope)};
}

}  // namespace velnor
