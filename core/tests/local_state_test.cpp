/*
 * Exercises the core's device-local state: the resumed device, scheduled variables, conversation
 * id predicates, backup marks, cached workspace plugins and rekey progress. Each test builds its
 * own CoreFixture, writes the state cells it needs and passes that state to the functions, so no
 * test depends on another's leftovers. Operations run through run_op, while plain getters and
 * predicates are called directly. The rekey tests also rely on the fixture's store, which supplies
 * device owners, logs its calls and can be told to fail.
 */
#include "core/api/local_state.h"

#include <gtest/gtest.h>

#include "base/text.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::run_op;

TEST(LocalState, ResumedDeviceNeedsBothTheFlagAndAnId) {
  testing::CoreFixture fx;
  fx.state->resumed.store(true);
  EXPECT_EQ(core_resumed_device(*fx.state), std::nullopt);
  fx.state->device_id.set(std::string("dev-1"));
  EXPECT_EQ(core_resumed_device(*fx.state), "dev-1");
  fx.state->resumed.store(false);
  // The id is still set, so the empty answer comes from the cleared flag alone.
  EXPECT_EQ(core_resumed_device(*fx.state), std::nullopt);
}

TEST(LocalState, ScheduledVarsReplaceByNameAndRemoveQuietly) {
  testing::CoreFixture fx;
  run_op(core_set_scheduled_var(*fx.state, "team", "ops"));
  // Setting a name twice overwrites its value, so the map ends with one entry; removing a name
  // that is not there leaves that entry alone.
  run_op(core_set_scheduled_var(*fx.state, "team", "infra"));
  run_op(core_remove_scheduled_var(*fx.state, "absent"));
  EXPECT_EQ(core_scheduled_vars(*fx.state), (ScheduledVars{{"team", "infra"}}));
  run_op(core_remove_scheduled_var(*fx.state, "team"));
  EXPECT_TRUE(core_scheduled_vars(*fx.state).empty());
}

TEST(LocalState, ConversationKindPredicates) {
  testing::CoreFixture fx;
  const std::string self = "self:0123456789abcdef0123456789abcdef";
  fx.state->self_group_id.set(self);
  struct Case {
    std::string_view id;
    bool open_or_unsecured, group, backup;
  };
  // The colon is part of the prefix and case matters: "open", "udm" and "DM:a" match no special
  // kind. Backup works by exclusion, refusing "open:", "udm:", "self:" and the empty id, so an
  // unrecognised id such as "dm" or "me:x" stays eligible.
  const Case cases[] = {
      {"dm:a", false, true, true},        {"gdm:a", false, true, true},      {"ch:42", false, true, true},
      {"open:x", true, false, false},    {"open", false, false, true},
      {"udm:", true, false, false},       {"udm:x", true, false, false},     {"udm", false, false, true},
      {"me:x", false, false, true},       {"self:x", false, false, false},   {"dm", false, false, true},
      {"", false, false, false},          {"DM:a", false, false, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(is_open_or_unsecured_conv(c.id), c.open_or_unsecured) << c.id;
    EXPECT_EQ(is_group_conversation(*fx.state, c.id), c.group) << c.id;
    EXPECT_EQ(is_backup_eligible(*fx.state, c.id), c.backup) << c.id;
  }
  EXPECT_FALSE(is_backup_eligible(*fx.state, self));
  // The own-devices group is never a group conversation, whatever its prefix.
  fx.state->self_group_id.set(std::string("dm:self"));
  EXPECT_FALSE(is_group_conversation(*fx.state, "dm:self"));
  // By its prefix this id would be eligible, as "dm:a" is in the table; only the comparison with
  // self_group_id rules it out.
  EXPECT_FALSE(is_backup_eligible(*fx.state, "dm:self"));
}

TEST(LocalState, MarkForBackupStampsEligibleIdsOnly) {
  testing::CoreFixture fx;
  EXPECT_FALSE(mark_for_backup(*fx.state, "open:x"));
  // A refused id must not move the change time either, so it is still 0.
  EXPECT_EQ(fx.state->backup_state.with([](const BackupState& b) { return b.last_change_ms; }), 0u);

  const std::uint64_t before = now_ms();
  EXPECT_TRUE(mark_for_backup(*fx.state, "dm:a"));
  // Marking an id that is already pending succeeds again, and the set keeps one copy.
  EXPECT_TRUE(mark_for_backup(*fx.state, "dm:a"));
  fx.state->backup_state.with([&](const BackupState& b) {
    EXPECT_EQ(b.pending_backup, (std::set<std::string>{"dm:a"}));
    EXPECT_GE(b.last_change_ms, before);
  });
}

TEST(LocalState, WorkspacePluginsKeepUnlistedWorkspaces) {
  testing::CoreFixture fx;
  WorkspaceInfo a;
  a.id = "ws:a";
  a.enabled_plugins = {"polls"};
  WorkspaceInfo b;
  b.id = "ws:b";
  b.enabled_plugins = {"notes"};
  cache_workspace_plugins(*fx.state, {a, b});
  // An empty list for a listed workspace replaces its old plugins and stays as an entry, whereas
  // "ws:b", left out of the second call, keeps what it had.
  a.enabled_plugins = {};
  cache_workspace_plugins(*fx.state, {a});
  const auto plugins = fx.state->workspace_plugins.get();
  EXPECT_EQ(plugins.at("ws:a"), std::vector<std::string>{});
  EXPECT_EQ(plugins.at("ws:b"), std::vector<std::string>{"notes"});
}

TEST(LocalState, FingerprintAndTrustExportComeFromEngineAndDocument) {
  testing::CoreFixture fx;
  fx.engine->fingerprint = "a1b2c3d4e5f60718";
  EXPECT_EQ(core_fingerprint(*fx.state), "a1b2c3d4e5f60718");
  // With nothing trusted yet, the export equals the written form of an empty document.
  EXPECT_EQ(core_export_trust(*fx.state), write_trust_doc(TrustDoc{}));
  EXPECT_EQ(core_is_message_backup_enabled(*fx.state), default_user_settings().message_backup.value);
}

TEST(RekeyProgress, UnknownConversationDoesNotReadTheStore) {
  testing::CoreFixture fx;
  auto r = run_op(api::rekey_progress(*fx.state, "gdm:1"));
  ASSERT_TRUE(r);
  // A conversation without a record is a success holding nullopt, not an error, and the answer
  // comes before any store call.
  EXPECT_EQ(*r, std::nullopt);
  EXPECT_TRUE(fx.store->calls.empty());
}

TEST(RekeyProgress, PendingDevicesTakeOwnersFromTheStore) {
  testing::CoreFixture fx;
  fx.state->self_user_id.set("u-me");
  RekeyProgressRecord rec;
  rec.rekeyed = 1;
  rec.total = 4;
  rec.pending_self_devices = {"dev-own"};
  // The four devices cover the ways an owner is found: an attested store row, a listing in
  // pending_self_devices with no store row, a store row whose user is self_user_id, and neither.
  rec.pending_devices = {{"dev-peer", 10, true}, {"dev-own", 20, false}, {"dev-other-mine", 30, false},
                         {"dev-unknown", 40, true}};
  fx.state->rekey_progress_map.with([&](auto& m) { m.emplace("gdm:1", rec); });
  fx.store->owners["dev-peer"] = testing::attested_row("dev-peer", "u-peer", "");
  fx.store->owners["dev-other-mine"] = {"dev-other-mine", "u-me", "", false, false};

  auto r = run_op(api::rekey_progress(*fx.state, "gdm:1"));
  ASSERT_TRUE(r && r->has_value());
  const RekeyProgressView& v = **r;
  EXPECT_EQ(v.rekeyed, 1u);
  EXPECT_EQ(v.total, 4u);
  EXPECT_EQ(v.pending_self_devices, std::vector<std::string>{"dev-own"});
  // Rows keep the order of the record. "dev-own" counts as the user's own through the self list
  // although its owner is blank, and "dev-other-mine" through its user "u-me", although its row is
  // not attested and its first flag stays false.
  EXPECT_EQ(v.pending_devices, (std::vector<RekeyDeviceProgress>{
                                   {"dev-peer", "u-peer", true, false, 10, true},
                                   {"dev-own", "", false, true, 20, false},
                                   {"dev-other-mine", "u-me", false, true, 30, false},
                                   {"dev-unknown", "", false, false, 40, true},
                               }));

  // Failures are keyed by the store method's name. The record still exists, so the call reaches
  // the store, and the storage error is passed on instead of a view with blank owners.
  fx.store->failures.emplace("list_device_owners", CoreError::storage("locked"));
  auto failed = run_op(api::rekey_progress(*fx.state, "gdm:1"));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), CoreError::storage("locked"));
}

}  // namespace
}  // namespace velnor
