/*
 * Checks who may use a plugin in a conversation, by running the scope functions on a state filled
 * with workspace plugin lists and channel metadata. A use check combines the workspace's list, the
 * channel's policy for that plugin and the user's role, while a direct message skips the policy.
 * The other tests read edit scopes from the same cached metadata and write policies into it.
 * Several tests share the fixture's data, so a change to one entry can shift expected results in
 * more than one of them.
 */
#include "core/plugin_scope.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;

// The roles are fixed, so a self user "u" holds none of them, and the names "owner", "admin" and
// "mod" each pick one role.
ConvMeta channel(std::string id, std::string workspace, std::vector<PluginPolicy> policies = {}) {
  ConvMeta m;
  m.id = std::move(id);
  m.workspace_id = std::move(workspace);
  m.owner_user_id = "owner";
  m.channel_admins = {"admin"};
  m.moderators = {"mod"};
  m.plugin_policies = std::move(policies);
  return m;
}

struct ScopeFixture : CoreFixture {
  ScopeFixture() {
    state->workspace_plugins.with([](auto& map) {
      map["ws:1"] = {"notes", "polls"};
      map["ws:default"] = {"notes"};
    });
    state->conv_meta_cache.with([](auto& cache) {
      // Policy values run plugin, enabled, use scope, edit scope. In ch:a, notes is therefore on,
      // with both using and editing limited to mods.
      cache["ch:a"] = channel("ch:a", "ws:1", {{"polls", false, "everyone", ""}, {"notes", true, "mods", "mods"}});
      cache["open:b"] = channel("open:b", "ws:1", {{"notes", true, "creator", "admins"}});
      cache["ch:blank"] = channel("ch:blank", " \t");
      cache["dm:x"] = channel("dm:x", "ws:1", {{"polls", false, "mods", ""}});
    });
  }
};

TEST(PluginScope, Check) {
  struct Case {
    const char* name;
    std::string self;
    std::string plugin;
    std::string conv;
    // The first flag says the plugin is on in this conversation, the second that this user may use
    // it. A plain member under a mods scope gets {true, false}.
    PluginScope expected;
  };
  const std::vector<Case> cases = {
      {"direct message ignores channel policies", "u", "polls", "dm:x", {true, true}},
      {"off in the workspace, direct message", "u", "artifacts", "dm:x", {false, false}},
      {"off in the workspace, channel", "owner", "artifacts", "ch:a", {false, false}},
      {"channel policy off", "owner", "polls", "ch:a", {false, false}},
      {"mods scope, owner", "owner", "notes", "ch:a", {true, true}},
      {"mods scope, admin", "admin", "notes", "ch:a", {true, true}},
      {"mods scope, moderator", "mod", "notes", "ch:a", {true, true}},
      {"mods scope, member", "u", "notes", "ch:a", {true, false}},
      {"mods scope, no self user", "", "notes", "ch:a", {true, false}},
      {"creator scope allows everyone", "u", "notes", "open:b", {true, true}},
      {"no policy allows everyone", "u", "polls", "open:b", {true, true}},
      {"blank workspace is the default one", "u", "notes", "ch:blank", {true, true}},
      {"default workspace lacks the plugin", "u", "polls", "ch:blank", {false, false}},
      {"uncached channel", "u", "notes", "ch:none", {false, false}},
      {"uncached direct message uses the default workspace", "u", "notes", "dm:none", {true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopeFixture fx;
    fx.state->self_user_id.set(c.self);
    EXPECT_EQ(plugin_scope_check(*fx.state, c.plugin, c.conv), c.expected);
  }
}

TEST(PluginScope, NoCachedDefaultWorkspaceMeansEverythingOff) {
  CoreFixture fx;
  // The empty workspace id falls back to the default workspace, and nothing has filled a plugin
  // list for it, so even notes is off.
  fx.state->conv_meta_cache.with([](auto& cache) { cache["ch:a"] = channel("ch:a", ""); });
  EXPECT_EQ(plugin_scope_check(*fx.state, "notes", "ch:a"), (PluginScope{false, false}));
  EXPECT_EQ(plugin_scope_check(*fx.state, "notes", "dm:a"), (PluginScope{false, false}));
}

TEST(PluginScope, EditScopes) {
  ScopeFixture fx;
  EXPECT_EQ(core_note_edit_scope(*fx.state, "ch:a"), "mods");
  EXPECT_EQ(core_note_edit_scope(*fx.state, "open:b"), "creator");  // 'admins' is not a scope
  EXPECT_EQ(core_note_edit_scope(*fx.state, "ch:blank"), "creator");
  EXPECT_EQ(core_note_edit_scope(*fx.state, "ch:none"), "creator");
  fx.state->conv_meta_cache.with([](auto& cache) {
    cache["ch:a"].plugin_policies.push_back({"artifacts", false, "", "everyone"});
  });
  EXPECT_EQ(core_artifact_revise_scope(*fx.state, "ch:a"), "everyone");  // `enabled` is not looked at
}

TEST(PluginScope, SetPolicyReplacesAndKeepsByteOrder) {
  ScopeFixture fx;
  set_plugin_policy_cached(*fx.state, "ch:a", PluginPolicy{"polls", true, "mods", "creator"});
  // Set after polls but expected first, since the list is kept sorted by plugin id and not by time
  // of change.
  set_plugin_policy_cached(*fx.state, "ch:a", PluginPolicy{"artifacts", true, "everyone", "everyone"});
  // An absent policy changes nothing; the three entries checked below are still there.
  set_plugin_policy_cached(*fx.state, "ch:a", std::nullopt);
  // A channel that is not cached must not gain an entry by having a policy set.
  set_plugin_policy_cached(*fx.state, "ch:none", PluginPolicy{"polls", true, "", ""});
  const auto cache = fx.state->conv_meta_cache.get();
  EXPECT_EQ(cache.at("ch:a").plugin_policies,
            (std::vector<PluginPolicy>{{"artifacts", true, "everyone", "everyone"},
                                       {"notes", true, "mods", "mods"},
                                       {"polls", true, "mods", "creator"}}));
  EXPECT_FALSE(cache.contains("ch:none"));
}

}  // namespace
}  // namespace velnor
