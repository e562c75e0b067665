// The organisation administration, user search, custom emoji and directory operations against the
// scripted transport: request bytes, the replies' error fields and defaults, and which frame is the answer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/emoji_and_directory.h"
#include "core/api/org_admin.h"
#include "core/api/request.h"
#include "core/api/user_search.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
using testing::expect_one_exchange;
using testing::Operation;
using testing::op;
using testing::outcome;
using testing::stash_seqs;
namespace ws_api = api::workspace;

// Every flag is true, the number is 30 and the text is "x", so each setting that may be sent
// differs from its default and has to appear in the request bytes. giphy_keyed is among the flags
// and must not appear.
OrgSettingsView all_on() {
  return OrgSettingsView{true, true, true, true, 30, true, true, true, true, "x", true};
}

TEST(OrgAdminRequests, ExactBytesWithDefaultsLeftOut) {
  // bytes spells the expected request in hex. In the revoke row, 04 counts the bytes after it, and
  // 0a02 7531 is field 1 with the two characters "u1"; granting adds 1001 and the length becomes
  // 06. Values at their default, such as false or an empty text, take no bytes.
  struct Case {
    const char* name;
    Operation run;
    InboundFrame reply;
    std::string bytes;
  };
  // The row that uses this captures it by reference, so it has to be declared before the table and
  // live as long. Its expected bytes equal those of the default settings: the flag is the server's
  // to report and not the caller's to set.
  OrgSettingsView keyed;
  keyed.giphy_keyed = true;
  // The replies are empty messages of the expected type. Only the org user reply names its target,
  // since get_org_user passes over a reply for a different user and goes on waiting, as the stash
  // test further down shows.
  const std::vector<Case> cases = {
      {"get settings", op([](CoreState& s) { return ws_api::get_org_settings(s); }),
       frame_of(proto::OrgSettingsResult{}), "c203 00"},
      {"default settings: the settings message alone",
       op([](CoreState& s) { return ws_api::set_org_settings(s, OrgSettingsView{}); }),
       frame_of(proto::OrgSettingsResult{}), "ca03 02 0a00"},
      {"keyed is never sent", op([&](CoreState& s) { return ws_api::set_org_settings(s, keyed); }),
       frame_of(proto::OrgSettingsResult{}), "ca03 02 0a00"},
      {"every setting on: no field 3",
       op([](CoreState& s) { return ws_api::set_org_settings(s, all_on()); }), frame_of(proto::OrgSettingsResult{}),
       "ca03 17 0a15 0801 1001 301e 3801 4001 4801 5001 5801 620178 6801"},
      {"empty giphy key: empty body", op([](CoreState& s) { return ws_api::set_giphy_key(s, ""); }),
       frame_of(proto::OrgSettingsResult{}), "fa03 00"},
      {"giphy key unchanged", op([](CoreState& s) { return ws_api::set_giphy_key(s, " k "); }),
       frame_of(proto::OrgSettingsResult{}), "fa03 05 0a03206b20"},
      {"list admins", op([](CoreState& s) { return ws_api::list_org_admins(s); }), frame_of(proto::OrgAdminList{}),
       "ea02 00"},
      {"revoke admin: field 1 alone", op([](CoreState& s) { return ws_api::set_org_admin(s, "u1", false); }),
       frame_of(proto::OrgAdminSet{}), "e202 04 0a027531"},
      {"grant admin", op([](CoreState& s) { return ws_api::set_org_admin(s, "u1", true); }),
       frame_of(proto::OrgAdminSet{}), "e202 06 0a027531 1001"},
      {"org user", op([](CoreState& s) { return ws_api::get_org_user(s, "u1"); }),
       frame_of(proto::OrgUserDetail{.user_id = "u1"}), "8208 04 0a027531"},
      {"list devices", op([](CoreState& s) { return ws_api::list_org_devices(s); }), frame_of(proto::OrgDeviceList{}),
       "fa04 00"},
      {"empty action: field 1 alone", op([](CoreState& s) { return ws_api::org_device_action(s, "d1", ""); }),
       frame_of(proto::OrgDeviceActionDone{}), "8a08 04 0a026431"},
      {"purge", op([](CoreState& s) { return ws_api::purge_revoked_devices(s, "u1"); }),
       frame_of(proto::RevokedDevicesPurged{}), "ca05 04 0a027531"},
      {"search with empty query: field 1 alone", op([](CoreState& s) { return ws_api::search_users(s, "w1", ""); }),
       frame_of(proto::UserSearchResult{}), "9204 04 0a027731"},
      {"list emoji", op([](CoreState& s) { return ws_api::list_custom_emojis(s, "w1"); }),
       frame_of(proto::CustomEmojiList{}), "9a05 04 0a027731"},
      {"set emoji", op([](CoreState& s) { return ws_api::set_custom_emoji(s, "w1", "party", "img"); }),
       frame_of(proto::CustomEmojiSet{}), "a205 10 0a027731 12057061727479 1a03696d67"},
      {"delete emoji", op([](CoreState& s) { return ws_api::delete_custom_emoji(s, "w1", "party"); }),
       frame_of(proto::CustomEmojiSet{}), "aa05 0b 0a027731 12057061727479"},
      {"directory", op([](CoreState& s) { return ws_api::list_workspace_directory(s, "w1"); }),
       frame_of(proto::WorkspaceDirectory{}), "ba06 04 0a027731"},
      {"show again: field 3 left out", op([](CoreState& s) { return ws_api::set_directory_hidden(s, "w1", "u1", false); }),
       frame_of(proto::DirectoryHiddenSet{}), "c206 08 0a027731 12027531"},
      {"hide", op([](CoreState& s) { return ws_api::set_directory_hidden(s, "w1", "u1", true); }),
       frame_of(proto::DirectoryHiddenSet{}), "c206 0a 0a027731 12027531 1801"},
  };
  for (const Case& c : cases) expect_one_exchange(c.name, c.run, c.reply, c.bytes);
}

TEST(OrgAdminReplies, ErrorFieldsRefusalsAndTheEndOfTheLink) {
  struct Case {
    const char* name;
    Operation run;
    // Script items rather than plain frames, so that a row can end the stream instead of
    // answering.
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  // The refusal carries settings as well as an error. The error has to win, or the caller would
  // take giphy as enabled by a change that was refused.
  const proto::OrgSettingsResult refused{proto::OrgSettings{.giphy_enabled = true}, "not an admin"};
  // This and the next two carry data beside their error too: a user, a match and a directory entry
  // that must not come back as a result.
  proto::OrgDeviceList devices_refused{{proto::OrgUser{"u1", {}}}, "not an admin"};
  proto::UserSearchResult search_refused{{proto::UserMatch{"u1", "U", ""}}, "directory off"};
  proto::WorkspaceDirectory directory_refused{"w1", {proto::DirectoryEntry{.user_id = "u1"}}, true, true, "off"};
  // Three kinds of failure are mixed here: an error field in the expected reply, a RequestRejected
  // frame, and the end of the stream. The last two build their text from the operation's label, so
  // "get org settings" turns up in "request refused (get org settings)". That operation has no row
  // with an error field, because it does not look at it.
  const std::vector<Case> cases = {
      {"set settings error", op([](CoreState& s) { return ws_api::set_org_settings(s, {}); }), {frame_of(refused)},
       "not an admin"},
      {"giphy key error", op([](CoreState& s) { return ws_api::set_giphy_key(s, "k"); }), {frame_of(refused)},
       "not an admin"},
      {"admin list error", op([](CoreState& s) { return ws_api::list_org_admins(s); }),
       {frame_of(proto::OrgAdminList{{"u1"}, "nope", {}})}, "nope"},
      {"admin set error", op([](CoreState& s) { return ws_api::set_org_admin(s, "u1", true); }),
       {frame_of(proto::OrgAdminSet{"last admin"})}, "last admin"},
      {"user error", op([](CoreState& s) { return ws_api::get_org_user(s, "u1"); }),
       {frame_of(proto::OrgUserDetail{.user_id = "u1", .display_name = "U", .error = "unknown"})}, "unknown"},
      {"device list error drops the users", op([](CoreState& s) { return ws_api::list_org_devices(s); }),
       {frame_of(devices_refused)}, "not an admin"},
      {"device action error", op([](CoreState& s) { return ws_api::org_device_action(s, "d1", "wipe"); }),
       {frame_of(proto::OrgDeviceActionDone{"d1", "wipe", "unknown action"})}, "unknown action"},
      {"purge error", op([](CoreState& s) { return ws_api::purge_revoked_devices(s, "u1"); }),
       {frame_of(proto::RevokedDevicesPurged{3, "busy"})}, "busy"},
      {"search error drops the matches", op([](CoreState& s) { return ws_api::search_users(s, "w1", "a"); }),
       {frame_of(search_refused)}, "directory off"},
      {"emoji set error", op([](CoreState& s) { return ws_api::set_custom_emoji(s, "w1", "a", "i"); }),
       {frame_of(proto::CustomEmojiSet{"a", "too big", "w1"})}, "too big"},
      {"directory error drops the entries", op([](CoreState& s) { return ws_api::list_workspace_directory(s, "w1"); }),
       {frame_of(directory_refused)}, "off"},
      {"hidden error", op([](CoreState& s) { return ws_api::set_directory_hidden(s, "w1", "u1", true); }),
       {frame_of(proto::DirectoryHiddenSet{"forbidden"})}, "forbidden"},
      {"refusal without reason", op([](CoreState& s) { return ws_api::get_org_settings(s); }),
       {frame_of(proto::RequestRejected{})}, "request refused (get org settings)"},
      {"refusal of a search", op([](CoreState& s) { return ws_api::search_users(s, "w1", "a"); }),
       {frame_of(proto::RequestRejected{})}, "request refused (search users)"},
      {"link ends while purging", op([](CoreState& s) { return ws_api::purge_revoked_devices(s, "u1"); }),
       {end_of_stream()}, "transport error: closed awaiting purge revoked devices"},
      {"link ends while deleting an emoji", op([](CoreState& s) { return ws_api::delete_custom_emoji(s, "w1", "a"); }),
       {end_of_stream()}, "transport error: closed awaiting delete custom emoji"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row, because some rows end the stream, and what one row leaves
    // behind must not reach the next.
    CoreFixture fx;
    fx.transport->on_send(c.replies);
    EXPECT_EQ(c.run(*fx.state), c.text) << c.name;
  }
}

TEST(OrgSettings, ReadingIgnoresTheErrorAndAbsentSettingsReadDefault) {
  CoreFixture fx;
  // The number 7 stands fourth here but fifth in the view expected below, so the two lists cannot
  // be matched by position. Mixed true and false values help to expose a flag copied into the
  // wrong place.
  proto::OrgSettings wire{true, false, true, 7, true, false, true, false, true, "audit", true};
  fx.transport->on_send({frame_of(proto::OrgSettingsResult{wire, "stale"})});
  // This reply has no settings message at all. To the caller that reads the same as settings which
  // are all at their defaults.
  fx.transport->on_send({frame_of(proto::OrgSettingsResult{})});
  fx.transport->on_send({frame_of(proto::OrgSettingsResult{})});
  fx.transport->on_send({frame_of(proto::OrgSettingsResult{wire, ""})});

  EXPECT_EQ(run_op(ws_api::get_org_settings(*fx.state)).value(),
            (OrgSettingsView{true, false, true, true, 7, false, true, false, true, "audit", true}))
      << "the error of a settings reading is not consulted";
  EXPECT_EQ(run_op(ws_api::get_org_settings(*fx.state)).value(), OrgSettingsView{});
  // all_on() is sent, yet the result is the default view, because it is built from the reply and
  // not from the request. A caller therefore sees what the server reports.
  EXPECT_EQ(run_op(ws_api::set_org_settings(*fx.state, all_on())).value(), OrgSettingsView{});
  EXPECT_TRUE(run_op(ws_api::set_giphy_key(*fx.state, "k")).value().giphy_keyed) << "as the server reports it";
}

TEST(OrgUsersAndDevices, RepliesPassThrough) {
  CoreFixture fx;
  proto::OrgUserDetail detail;
  detail.user_id = "u1";
  detail.display_name = "Una";
  detail.devices = {proto::OrgDevice{"d1", "laptop", "1.0", "linux", 1, 5, true, 4, true, false}};
  detail.workspaces = {proto::OrgUserWorkspace{"w1", "s", "S", "", "admin", false, 3, 2, 1}};
  // Copied before the stats are set, so detail itself keeps none. The first reading must then give
  // zeroed stats, and the second the ones set here.
  proto::OrgUserDetail with_stats = detail;
  with_stats.stats = proto::OrgUserStats{.first_registered_ms = 9, .online = true, .is_env_admin = true};
  proto::OrgDeviceList devices{{proto::OrgUser{"u1", detail.devices}, proto::OrgUser{"u2", {}}}, ""};
  // The replies are scripted in the order of the calls, so these eight must stay in step with the
  // eight calls below. Moving a call without its reply would leave it waiting for a message of
  // another type.
  fx.transport->on_send({frame_of(detail)});
  fx.transport->on_send({frame_of(with_stats)});
  fx.transport->on_send({frame_of(devices)});
  fx.transport->on_send({frame_of(proto::OrgDeviceActionDone{"d9", "other", ""})});
  fx.transport->on_send({frame_of(proto::RevokedDevicesPurged{})});
  fx.transport->on_send({frame_of(proto::RevokedDevicesPurged{4, ""})});
  fx.transport->on_send({frame_of(proto::OrgAdminList{{"u1", "u2"}, "", {"u2"}})});
  fx.transport->on_send({frame_of(proto::OrgDeviceList{})});

  EXPECT_EQ(run_op(ws_api::get_org_user(*fx.state, "u1")).value(),
            (OrgUserDetailView{"u1", "Una", proto::OrgUserStats{}, detail.devices, detail.workspaces}))
      << "stats all zero when the reply has none";
  EXPECT_EQ(run_op(ws_api::get_org_user(*fx.state, "u1")).value().stats, *with_stats.stats);
  EXPECT_EQ(run_op(ws_api::list_org_devices(*fx.state)).value(), devices.users) << "a user without devices stays";
  // The reply names d9 and "other" while the call asked for d1 and "wipe". The call succeeds all
  // the same, so a caller cannot take success as proof that the echo matched.
  EXPECT_TRUE(run_op(ws_api::org_device_action(*fx.state, "d1", "wipe")))
      << "the echoed device and action are not compared";
  EXPECT_EQ(run_op(ws_api::purge_revoked_devices(*fx.state, "u1")).value(), 0u);
  EXPECT_EQ(run_op(ws_api::purge_revoked_devices(*fx.state, "u1")).value(), 4u);
  EXPECT_EQ(run_op(ws_api::list_org_admins(*fx.state)).value(), (OrgAdminsView{{"u1", "u2"}, {"u2"}}));
  EXPECT_TRUE(run_op(ws_api::list_org_devices(*fx.state)).value().empty());
  // None of these operations touches the local store: the org data is passed on and not kept.
  EXPECT_TRUE(fx.store->calls.empty());
}

TEST(EmojiAndDirectory, RepliesPassThrough) {
  CoreFixture fx;
  // The first emoji checks that a negative number survives; the second has empty texts and no
  // workspace. Both must come back as they are in the list for w1.
  proto::CustomEmojiList emojis{{proto::CustomEmoji{"party", "img", "u1", -4, "w1"}, proto::CustomEmoji{"x", "", "", 0, ""}}};
  proto::UserProfile profile{":)", "away", "UTC", "", true, "a", true, true, true, "T", true};
  // u1 has a full profile and u2 has none, and the two must stay distinguishable: an absent
  // profile is not the same as one with default fields.
  proto::WorkspaceDirectory directory{
      "w1", {proto::DirectoryEntry{"u1", "Una", "admin", profile, true, false}, proto::DirectoryEntry{"u2", "", "", {}, false, true}},
      true, false, ""};
  fx.transport->on_send({frame_of(emojis)});
  fx.transport->on_send({frame_of(proto::CustomEmojiSet{"other-name", "", "w1"})});
  fx.transport->on_send({frame_of(directory)});
  // The two flags of the first directory, swapped. A conversion that mixed them up or returned
  // constants would fail the comparisons.
  fx.transport->on_send({frame_of(proto::WorkspaceDirectory{"w1", {}, false, true, ""})});
  fx.transport->on_send({frame_of(proto::UserSearchResult{{proto::UserMatch{"u2", "B", "a"}, proto::UserMatch{"u1", "A", ""}}, ""})});
  fx.transport->on_send({frame_of(proto::CustomEmojiList{})});

  EXPECT_EQ(run_op(ws_api::list_custom_emojis(*fx.state, "w1")).value(), emojis.emojis);
  EXPECT_TRUE(run_op(ws_api::delete_custom_emoji(*fx.state, "w1", "party"))) << "the echoed name is not compared";
  EXPECT_EQ(run_op(ws_api::list_workspace_directory(*fx.state, "w1")).value(),
            (WorkspaceDirectoryView{"w1", directory.entries, true, false}))
      << "a profile keeps its eleven fields; an entry without one has none";
  EXPECT_EQ(run_op(ws_api::list_workspace_directory(*fx.state, "w1")).value(),
            (WorkspaceDirectoryView{"w1", {}, false, true}));
  EXPECT_EQ(run_op(ws_api::search_users(*fx.state, "w1", "a")).value(),
            (std::vector<proto::UserMatch>{{"u2", "B", "a"}, {"u1", "A", ""}}))
      << "unfiltered and unsorted";
  EXPECT_TRUE(run_op(ws_api::list_custom_emojis(*fx.state, "w1")).value().empty());
}

TEST(OrgAdminReplies, RepliesAboutAnotherTargetStayInTheStash) {
  struct Case {
    const char* name;
    Operation run;
    InboundFrame other;
    InboundFrame mine;
  };
  // The messages name their target in different places: a workspace id, a user id or, for the
  // emoji list, the workspace id inside its entries. An empty emoji list names no workspace and is
  // still accepted as the answer, as the test above shows.
  const std::vector<Case> cases = {
      {"directory", op([](CoreState& s) { return ws_api::list_workspace_directory(s, "w1"); }),
       frame_of(proto::WorkspaceDirectory{.workspace_id = "w2"}, "dev-1", 2),
       frame_of(proto::WorkspaceDirectory{.workspace_id = "w1"}, "dev-1", 3)},
      {"org user", op([](CoreState& s) { return ws_api::get_org_user(s, "u1"); }),
       frame_of(proto::OrgUserDetail{.user_id = "u2"}, "dev-1", 2), frame_of(proto::OrgUserDetail{.user_id = "u1"}, "dev-1", 3)},
      {"emoji set", op([](CoreState& s) { return ws_api::set_custom_emoji(s, "w1", "a", "i"); }),
       frame_of(proto::CustomEmojiSet{"a", "", "w2"}, "dev-1", 2), frame_of(proto::CustomEmojiSet{"a", "", "w1"}, "dev-1", 3)},
      {"emoji list", op([](CoreState& s) { return ws_api::list_custom_emojis(s, "w1"); }),
       frame_of(proto::CustomEmojiList{{proto::CustomEmoji{.name = "a", .workspace_id = "w2"}}}, "dev-1", 2),
       frame_of(proto::CustomEmojiList{{proto::CustomEmoji{.name = "a", .workspace_id = "w1"}}}, "dev-1", 3)},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    // A frame already waiting at seq 1 gives the order something to be checked against. The
    // operation must pass over this notice, take 3 as its answer and put 2 back behind the notice,
    // which leaves 1, 2.
    put_back_frames(*fx.state, {frame_of(proto::TypingNotice{}, "dev-1", 1)});
    fx.transport->on_send({c.other, c.mine});
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}))
        << c.name << ": the other target's reply is back in its place";
  }
}

TEST(OrgAdmin, NoGiphyKeyReachesADiagnosticLine) {
  CoreFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  // Two ways to fail are covered, an error in the reply and a link that ends, since a line written
  // about a failed request might quote what was sent. Both calls use the same key, so one search
  // text serves for the lines of both.
  fx.transport->on_send({frame_of(proto::OrgSettingsResult{std::nullopt, "bad key"})});
  fx.transport->on_send({end_of_stream()});
  EXPECT_FALSE(run_op(ws_api::set_giphy_key(*fx.state, "gk-secret-1")));
  EXPECT_FALSE(run_op(ws_api::set_giphy_key(*fx.state, "gk-secret-1")));
  for (const auto& line : lines) EXPECT_EQ(line.find("gk-secret-1"), std::string::npos) << line;
}

}  // namespace
}  // namespace velnor
