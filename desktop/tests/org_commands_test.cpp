// The organisation and custom emoji commands against the fake core: the payload each sends, field for
// field, the answer it writes for the core's reply, and the argument errors that stop it first.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "desktop/tests/core_command_cases.h"
#include "desktop/views/org_views.h"
#include "desktop/views/view_records.h"

namespace velnor::desktop::org_tests {
namespace {

using namespace testing;
namespace c = commands;

// What a command without a value to report answers on success: the JSON text null, not an empty
// string.
constexpr const char* kNull = "null";

// The eleven settings keys in the record's order, for an answer of the defaults but `giphyKeyed`.
std::string settings_json(bool keyed) {
  // The first piece is made a std::string because two string literals cannot be joined with +. The
  // expected answers are written out as text, so the order of the keys counts here as well as
  // their values. It is not the order of a set_org_settings request: here linkPreviewsEnabled
  // comes before blobRetentionDays, there it comes after.
  return std::string(R"({"giphyEnabled":false,"reportingEnabled":false,"linkPreviewsEnabled":false,"giphyKeyed":)") +
         (keyed ? "true" : "false") +
         R"(,"blobRetentionDays":0,"privatePresenceEnabled":false,"readReceiptsEnabled":false,)"
         R"("typingIndicatorsEnabled":false,"isReadOnly":false,"readOnlyReason":"","messageBackupEnabled":false})";
}

TEST(OrgAdminCommands, SendTheirValuesAsGivenAndAnswerTheCoresRecords) {
  // The reader writes the named fields as one JSON array in the order listed here, so a grant for
  // bob is expected as ["bob",true]. Changing the order of the members means changing the last
  // column of every row that uses it.
  const auto set_admin = fields<&c::SetOrgAdmin::user_id, &c::SetOrgAdmin::grant>();
  const auto action = fields<&c::OrgDeviceAction::device_id, &c::OrgDeviceAction::action>();
  const auto purge = fields<&c::PurgeRevokedDevices::user_id>();
  // The numbers sit at the limits of their types. 4294967295 is the largest unsigned 32-bit value.
  // The smallest signed 64-bit value is written as a subtraction because 9223372036854775808 by
  // itself does not fit the signed type, even with a minus sign in front. The quotes in the name
  // must come out escaped.
  const OrgDevice device{"d-1", "Desk \"1\"", "1.2", "linux", 4294967295u, -5, true, -9223372036854775807 - 1,
                         false, true};
  // Texts must pass through untouched: " Bob " keeps its spaces, and the empty user id is sent and
  // left for the core to refuse. The two broken cores give different errors: one that drops the
  // command without a reply gives the timeout text, a closed one "core actor stopped". In the
  // argument rows a null grant counts as present with a wrong type, not as missing. With userId
  // absent and grant wrong at once, userId is reported, since it is read first.
  const CoreCase cases[] = {
      // The two admin lists as the server sent them: not merged, deduplicated or sorted; arguments ignored.
      {"list_org_admins", R"({"userId":"x"})", answers(OrgAdminsView{{"zed", "amy", "zed"}, {}}),
       {true, R"({"userIds":["zed","amy","zed"],"envSeededUserIds":[]})"}, sent_once<c::ListOrgAdmins>(), "[]"},
      {"list_org_admins", "{}", answers(OrgAdminsView{{"amy"}, {"amy"}}),
       {true, R"({"userIds":["amy"],"envSeededUserIds":["amy"]})"}, sent_once<c::ListOrgAdmins>(), "[]"},
      {"list_org_admins", "{}", fails("not_org_admin"), {false, "not_org_admin"}, sent_once<c::ListOrgAdmins>(), "[]"},
      {"set_org_admin", R"({"userId":"bob","grant":true})", succeeds(), {true, kNull}, set_admin, R"(["bob",true])"},
      {"set_org_admin", R"({"userId":" Bob ","grant":false})", succeeds(), {true, kNull}, set_admin,
       R"([" Bob ",false])"},
      {"set_org_admin", R"({"userId":"","grant":false})", fails("request refused (set org admin)"),
       {false, "request refused (set org admin)"}, set_admin, R"(["",false])"},
      // Users and devices in the server's order; every device key written, numbers as numbers.
      {"list_org_devices", "{}", answers(std::vector<OrgUser>{}), {true, "[]"}, sent_once<c::ListOrgDevices>(), "[]"},
      {"list_org_devices", "{}", answers(std::vector<OrgUser>{{"zed", {}}, {"amy", {device}}}),
       {true, R"([{"userId":"zed","devices":[]},{"userId":"amy","devices":[{"deviceId":"d-1","name":"Desk \"1\"",)"
              R"("appVersion":"1.2","platform":"linux","protocolVersion":4294967295,"lastSeenMs":-5,"online":true,)"
              R"("registeredMs":-9223372036854775808,"approved":false,"revoked":true}]}])"},
       sent_once<c::ListOrgDevices>(), "[]"},
      {"list_org_devices", "{}", fails("transport error: closed awaiting list org devices"),
       {false, "transport error: closed awaiting list org devices"}, sent_once<c::ListOrgDevices>(), "[]"},
      // The action is the server's word: an empty one is sent all the same.
      {"org_device_action", R"({"deviceId":"d-1","action":""})", succeeds(), {true, kNull}, action, R"(["d-1",""])"},
      {"org_device_action", R"({"deviceId":"d-1","action":"Wipe Now"})", fails("unknown_action"),
       {false, "unknown_action"}, action, R"(["d-1","Wipe Now"])"},
      {"purge_revoked_devices", R"({"userId":"bob"})", answers(std::uint32_t{0}), {true, "0"}, purge, R"(["bob"])"},
      {"purge_revoked_devices", R"({"userId":"bob"})", answers(std::uint32_t{4294967295u}), {true, "4294967295"},
       purge, R"(["bob"])"},
      {"purge_revoked_devices", R"({"userId":"bob"})", drops(),
       {false, "core command timed out or the core actor stopped"}, purge, R"(["bob"])"},
      // Argument errors: the first bad key in reading order, and nothing sent.
      {"set_org_admin", R"({"userId":"bob","grant":"true"})", nullptr,
       {false, R"(invalid args `grant` for command `set_org_admin`: invalid type: string "true", expected a boolean)"}},
      {"set_org_admin", R"({"userId":"bob","grant":1})", nullptr,
       {false, "invalid args `grant` for command `set_org_admin`: invalid type: integer `1`, expected a boolean"}},
      {"set_org_admin", R"({"userId":"bob","grant":null})", nullptr,
       {false, "invalid args `grant` for command `set_org_admin`: invalid type: unit value, expected a boolean"}},
      {"set_org_admin", R"({"grant":"true"})", nullptr, {false, "command set_org_admin missing required key userId"}},
      {"org_device_action", R"({"deviceId":"d-1"})", nullptr,
       {false, "command org_device_action missing required key action"}},
      {"purge_revoked_devices", R"({"userId":1})", nullptr,
       {false, "invalid args `userId` for command `purge_revoked_devices`: invalid type: integer `1`, expected a string"}},
      {"list_org_devices", "{}", closed(), {false, "core actor stopped"}},
  };
  run_cases(cases);
}

// Both answers are compared as complete text, so each key of the user, the statistics, the devices
// and the workspaces has to appear, in this order, even where its value is zero, false or empty.
TEST(OrgUserCommand, WritesTheWholeDetailWithStatsAlwaysAnObject) {
  const auto get = fields<&c::GetOrgUser::user_id>();
  OrgUserView plain;  // a user the server sent without statistics: the core answers them as zeros
  plain.user_id = "bob";
  // Starting from a copy keeps the user id and leaves each statistic not set below at its default,
  // which is why most of the numbers in the expected text are 0.
  OrgUserView full = plain;
  full.display_name = "Bob B";
  // Times are signed: a negative one is written as it is, neither clamped to 0 nor turned into a
  // large positive number.
  full.stats.first_registered_ms = -1;
  full.stats.online = true;
  full.stats.devices_total = 4294967295u;
  // The largest signed 64-bit value. A double cannot hold it exactly and would round it to
  // 9223372036854775808, so the expected digits also show that the number is not written by way of
  // a double.
  full.stats.last_post_ms = 9223372036854775807;
  full.stats.is_env_admin = true;
  // Only the id and the last-seen time are given. The other fields keep their defaults and must
  // still be written, as empty strings, 0 and false.
  full.devices = {OrgDevice{.device_id = "d-2", .last_seen_ms = -2}};
  // The fourth text, the icon, is empty and is written as "". The last three numbers are the
  // channel, secure and owned counts, in that order.
  full.workspaces = {OrgUserWorkspace{"ws-1", "eng", "Eng", "", "admin", true, 3, 2, 4294967295u}};
  // The piece starts at the "stats" key and carries no comma at either end; the text joined around
  // it supplies both.
  const std::string zero_stats =
      R"("stats":{"firstRegisteredMs":0,"lastSeenMs":0,"online":false,"devicesTotal":0,"devicesActive":0,)"
      R"("devicesPending":0,"devicesRevoked":0,"oldestPendingMs":0,"workspaces":0,"workspacesAdminOf":0,)"
      R"("openChannels":0,"secureConversations":0,"channelsOwned":0,"openPosts":0,"lastPostMs":0,)"
      R"("apiCredentials":0,"pendingInvitations":0,"isOrgAdmin":false,"isEnvAdmin":false})";
  const std::string plain_json = R"({"userId":"bob","displayName":"",)" + zero_stats + R"(,"devices":[],"workspaces":[]})";
  const std::string full_json =
      R"({"userId":"bob","displayName":"Bob B","stats":{"firstRegisteredMs":-1,"lastSeenMs":0,"online":true,)"
      R"("devicesTotal":4294967295,"devicesActive":0,"devicesPending":0,"devicesRevoked":0,"oldestPendingMs":0,)"
      R"("workspaces":0,"workspacesAdminOf":0,"openChannels":0,"secureConversations":0,"channelsOwned":0,)"
      R"("openPosts":0,"lastPostMs":9223372036854775807,"apiCredentials":0,"pendingInvitations":0,)"
      R"("isOrgAdmin":false,"isEnvAdmin":true},"devices":[{"deviceId":"d-2","name":"","appVersion":"",)"
      R"("platform":"","protocolVersion":0,"lastSeenMs":-2,"online":false,"registeredMs":0,"approved":false,)"
      R"("revoked":false}],"workspaces":[{"workspaceId":"ws-1","slug":"eng","name":"Eng","icon":"","role":"admin",)"
      R"("archived":true,"channelCount":3,"secureCount":2,"ownedCount":4294967295}]})";
  // The expected texts are passed by c_str(), so the strings above have to stay alive and
  // unchanged until run_cases has returned. The empty user id is sent like any other and the
  // core's refusal handed back, while a null one stops at the arguments.
  const CoreCase cases[] = {
      {"get_org_user", R"({"userId":"bob"})", answers(plain), {true, plain_json.c_str()}, get, R"(["bob"])"},
      {"get_org_user", R"({"userId":"bob"})", answers(full), {true, full_json.c_str()}, get, R"(["bob"])"},
      {"get_org_user", R"({"userId":""})", fails("unknown_user"), {false, "unknown_user"}, get, R"([""])"},
      {"get_org_user", R"({"userId":null})", nullptr,
       {false, "invalid args `userId` for command `get_org_user`: invalid type: unit value, expected a string"}},
  };
  run_cases(cases);
}

// The answer has one value more than the request: giphyKeyed, which the server reports and which
// is changed only through set_giphy_key. The rows therefore use different texts for what is sent
// and what is answered.
TEST(OrgSettingsCommands, SendTheTenValuesInOrderAndAnswerTheServersSettings) {
  // This is the order of the request, with blobRetentionDays third and linkPreviewsEnabled fourth.
  // The arrays in the last column follow it, for instance [true,false,4294967295,true,...]. It is
  // also the order in which the arguments are read, and so it settles which of several bad keys is
  // reported.
  const auto set = fields<&c::SetOrgSettings::giphy_enabled, &c::SetOrgSettings::reporting_enabled,
                          &c::SetOrgSettings::blob_retention_days, &c::SetOrgSettings::link_previews_enabled,
                          &c::SetOrgSettings::private_presence_enabled, &c::SetOrgSettings::read_receipts_enabled,
                          &c::SetOrgSettings::typing_indicators_enabled, &c::SetOrgSettings::is_read_only,
                          &c::SetOrgSettings::read_only_reason, &c::SetOrgSettings::message_backup_enabled>();
  const auto key = fields<&c::SetGiphyKey::api_key>();
  // Both parameters are pieces of JSON put in as they stand, so the reason has to bring its own
  // quotes. The payload ends with giphyKeyed, which is not one of the ten values: an extra key is
  // passed over without an error and does not show in what is sent.
  const auto settings = [](const char* reason, const char* days) {
    return std::string(R"({"giphyEnabled":true,"reportingEnabled":false,"blobRetentionDays":)") + days +
           R"(,"linkPreviewsEnabled":true,"privatePresenceEnabled":false,"readReceiptsEnabled":true,)"
           R"("typingIndicatorsEnabled":false,"isReadOnly":true,"readOnlyReason":)" + reason +
           R"(,"messageBackupEnabled":true,"giphyKeyed":true})";
  };
  // The largest number of days that still fits, together with a reason whose outer spaces and
  // comma must reach the core unchanged.
  const std::string full = settings(R"(" Audit, Q3 ")", "4294967295");
  // The other end: 0 days and an empty reason are proper values and are sent, although the
  // settings also say read-only.
  const std::string empty_reason = settings(R"("")", "0");
  OrgSettingsView answered;  // the server's record, not the one sent
  answered.reporting_enabled = true;
  answered.giphy_keyed = true;
  answered.blob_retention_days = 30;
  answered.read_only_reason = "maintenance";
  // Nearly the opposite of the payload in `full`: that one sends giphyEnabled true and 4294967295
  // days, this one says false and 30. An answer that merely echoed the request would fail the
  // comparison.
  const char* answered_json =
      R"({"giphyEnabled":false,"reportingEnabled":true,"linkPreviewsEnabled":false,"giphyKeyed":true,)"
      R"("blobRetentionDays":30,"privatePresenceEnabled":false,"readReceiptsEnabled":false,)"
      R"("typingIndicatorsEnabled":false,"isReadOnly":false,"readOnlyReason":"maintenance","messageBackupEnabled":false})";
  const std::string defaults = settings_json(false);
  const std::string keyed = settings_json(true);
  // The text stops right after the colon, and each use adds a number and the closing brace. The
  // seven keys after blobRetentionDays are absent, yet the error names the days, because reading
  // ends at the first bad key.
  const std::string bad_days = R"({"giphyEnabled":true,"reportingEnabled":true,"blobRetentionDays":)";
  const auto days_error = [](const char* detail) {
    return std::string("invalid args `blobRetentionDays` for command `set_org_settings`: ") + detail;
  };
  // The wording tells two kinds of error apart. An integer outside the range, such as -1, is an
  // "invalid value"; a fraction or a string is an "invalid type", even when the string holds a
  // usable number such as "1".
  const std::string minus_one = days_error("invalid value: integer `-1`, expected u32");
  const std::string fraction = days_error("invalid type: floating point `1.5`, expected u32");
  const std::string text = days_error(R"(invalid type: string "1", expected u32)");
  // One more than the largest unsigned 32-bit value. It must be refused; cut down to 32 bits it
  // would turn into 0.
  const std::string too_big = days_error("invalid value: integer `4294967296`, expected u32");
  const std::string days_minus_one = bad_days + "-1}", days_fraction = bad_days + "1.5}",
                    days_text = bad_days + "\"1\"}", days_too_big = bad_days + "4294967296}";
  // get_org_settings does not look at its arguments, so even a giphyEnabled of the wrong type goes
  // through. Two rows near the end pin the reading order against the same bad days of -1: with a
  // wrong giphyEnabled that key is reported, and with a good one the absent reportingEnabled is. A
  // readOnlyReason of null is an error, although an empty string is accepted.
  const CoreCase cases[] = {
      {"get_org_settings", R"({"giphyEnabled":"x"})", answers(OrgSettingsView{}), {true, defaults.c_str()},
       sent_once<c::GetOrgSettings>(), "[]"},
      {"get_org_settings", "{}", fails("request refused (get org settings)"),
       {false, "request refused (get org settings)"}, sent_once<c::GetOrgSettings>(), "[]"},
      {"set_org_settings", full.c_str(), answers(answered), {true, answered_json}, set,
       R"([true,false,4294967295,true,false,true,false,true," Audit, Q3 ",true])"},
      {"set_org_settings", empty_reason.c_str(), answers(OrgSettingsView{}), {true, defaults.c_str()}, set,
       R"([true,false,0,true,false,true,false,true,"",true])"},
      {"set_org_settings", full.c_str(), fails("not_org_admin"), {false, "not_org_admin"}, set,
       R"([true,false,4294967295,true,false,true,false,true," Audit, Q3 ",true])"},
      // The key goes as given, the empty one too; the answer tells only whether one is held.
      {"set_giphy_key", R"({"apiKey":" gk-Secret 1 "})", answers(OrgSettingsView{.giphy_keyed = true}),
       {true, keyed.c_str()}, key, R"([" gk-Secret 1 "])"},
      {"set_giphy_key", R"({"apiKey":""})", answers(OrgSettingsView{}), {true, defaults.c_str()}, key, R"([""])"},
      {"set_giphy_key", R"({"apiKey":"gk"})", fails("transport error: closed awaiting set giphy key"),
       {false, "transport error: closed awaiting set giphy key"}, key, R"(["gk"])"},
      // Argument errors: the first bad key in reading order, and nothing sent.
      {"set_org_settings", days_minus_one.c_str(), nullptr, {false, minus_one.c_str()}},
      {"set_org_settings", days_fraction.c_str(), nullptr, {false, fraction.c_str()}},
      {"set_org_settings", days_text.c_str(), nullptr, {false, text.c_str()}},
      {"set_org_settings", days_too_big.c_str(), nullptr, {false, too_big.c_str()}},
      {"set_org_settings", R"({"giphyEnabled":"true","blobRetentionDays":-1})", nullptr,
       {false,
        R"(invalid args `giphyEnabled` for command `set_org_settings`: invalid type: string "true", expected a boolean)"}},
      {"set_org_settings", R"({"giphyEnabled":true,"blobRetentionDays":-1})", nullptr,
       {false, "command set_org_settings missing required key reportingEnabled"}},
      {"set_org_settings",
       R"({"giphyEnabled":true,"reportingEnabled":false,"blobRetentionDays":0,"linkPreviewsEnabled":true,)"
       R"("privatePresenceEnabled":false,"readReceiptsEnabled":true,"typingIndicatorsEnabled":false,)"
       R"("isReadOnly":true,"readOnlyReason":null,"messageBackupEnabled":true})",
       nullptr,
       {false,
        "invalid args `readOnlyReason` for command `set_org_settings`: invalid type: unit value, expected a string"}},
      {"set_giphy_key", "{}", nullptr, {false, "command set_giphy_key missing required key apiKey"}},
  };
  run_cases(cases);
}

TEST(CustomEmojiCommands, SendTheirTextsUnchangedAndAnswerTheListInTheServersOrder) {
  // Each reader names every argument of its command, so a row shows what became of all of them:
  // ["ws-1"," Party Parrot ",""] stands for workspace, name and image.
  const auto list = fields<&c::ListCustomEmojis::workspace_id>();
  const auto set = fields<&c::SetCustomEmoji::workspace_id, &c::SetCustomEmoji::name, &c::SetCustomEmoji::image>();
  const auto remove = fields<&c::DeleteCustomEmoji::workspace_id, &c::DeleteCustomEmoji::name>();
  // The order is the reverse of the alphabet, so a list sorted by name on the way would fail. The
  // second entry has an empty image, an empty creator and time 0, all of which must still be
  // written.
  const std::vector<CustomEmojiView> emojis = {{"zed", "data:image/png;base64,AAA=", "amy", -5, "ws-1"},
                                               {"amy", "", "", 0, "ws-1"}};
  // An empty workspace, name or image does not count as missing: it is sent, and "name_required"
  // is the core's own answer. An error text reaches the caller as plain text, so the quotes, the
  // line break and the « » in one row come back exactly as the core gave them, without JSON
  // escapes. The last rows set the two argument errors apart: a name left out is a missing key,
  // while an image of null or a workspace of 7 is a value of the wrong type.
  const CoreCase cases[] = {
      {"list_custom_emojis", R"({"workspaceId":"ws-1"})", answers(std::vector<CustomEmojiView>{}), {true, "[]"}, list,
       R"(["ws-1"])"},
      {"list_custom_emojis", R"({"workspaceId":"ws-1"})", answers(emojis),
       {true, R"([{"name":"zed","image":"data:image/png;base64,AAA=","createdBy":"amy","createdAt":-5,)"
              R"("workspaceId":"ws-1"},{"name":"amy","image":"","createdBy":"","createdAt":0,"workspaceId":"ws-1"}])"},
       list, R"(["ws-1"])"},
      {"list_custom_emojis", R"({"workspaceId":""})", fails("not a member"), {false, "not a member"}, list, R"([""])"},
      {"set_custom_emoji", R"({"workspaceId":"ws-1","name":" Party Parrot ","image":""})", succeeds(), {true, kNull},
       set, R"(["ws-1"," Party Parrot ",""])"},
      {"set_custom_emoji", R"({"workspaceId":"","name":"","image":"x"})", fails("name_required"),
       {false, "name_required"}, set, R"(["","","x"])"},
      {"delete_custom_emoji", R"({"workspaceId":"ws-1","name":"zed"})", succeeds(), {true, kNull}, remove,
       R"(["ws-1","zed"])"},
      {"delete_custom_emoji", R"({"workspaceId":"ws-1","name":"zed"})", fails("Emoji «zed» \"gone\"\n"),
       {false, "Emoji «zed» \"gone\"\n"}, remove, R"(["ws-1","zed"])"},
      {"delete_custom_emoji", R"({"workspaceId":"ws-1","name":"zed"})", fails("request refused (delete custom emoji)"),
       {false, "request refused (delete custom emoji)"}, remove, R"(["ws-1","zed"])"},
      {"set_custom_emoji", R"({"workspaceId":"ws-1","image":"x"})", nullptr,
       {false, "command set_custom_emoji missing required key name"}},
      {"set_custom_emoji", R"({"workspaceId":"ws-1","name":"n","image":null})", nullptr,
       {false, "invalid args `image` for command `set_custom_emoji`: invalid type: unit value, expected a string"}},
      {"delete_custom_emoji", R"({"workspaceId":7,"name":"n"})", nullptr,
       {false, "invalid args `workspaceId` for command `delete_custom_emoji`: invalid type: integer `7`, expected a string"}},
  };
  run_cases(cases);
}

// Two checks stand in a fixed order: the arguments are read first, and only then is a core looked
// for. Both halves run on the same shell without a core, so the difference in the answers comes
// from the arguments alone.
TEST(OrgCommands, WithoutAServerOnlyOnceTheArgumentsRead) {
  FakeCoreShell s;  // no core: no server configured
  const platform::ReplyOutcome no_server{false, "no server configured — set your server URL first"};
  // One complete payload for each of the twelve commands tested above. They have to be complete: a
  // key left out would bring the argument error in place of the missing server. A command added to
  // this group needs a row here too.
  const std::pair<const char*, const char*> valid[] = {
      {"list_org_admins", "{}"},
      {"set_org_admin", R"({"userId":"bob","grant":false})"},
      {"list_org_devices", "{}"},
      {"org_device_action", R"({"deviceId":"d","action":"revoke"})"},
      {"purge_revoked_devices", R"({"userId":"bob"})"},
      {"get_org_user", R"({"userId":"bob"})"},
      {"get_org_settings", "{}"},
      {"set_org_settings",
       R"({"giphyEnabled":false,"reportingEnabled":false,"blobRetentionDays":0,"linkPreviewsEnabled":false,)"
       R"("privatePresenceEnabled":false,"readReceiptsEnabled":false,"typingIndicatorsEnabled":false,)"
       R"("isReadOnly":false,"readOnlyReason":"","messageBackupEnabled":false})"},
      {"set_giphy_key", R"({"apiKey":"k"})"},
      {"list_custom_emojis", R"({"workspaceId":"ws-1"})"},
      {"set_custom_emoji", R"({"workspaceId":"ws-1","name":"n","image":"i"})"},
      {"delete_custom_emoji", R"({"workspaceId":"ws-1","name":"n"})"},
  };
  // The command name is added to the message because the expected outcome is the same for all rows
  // and would not tell which one failed.
  for (const auto& [command, args] : valid) EXPECT_EQ(s.invoke(command, args), no_server) << command;
  // The same command as in the table, now without grant: the missing key is reported, not the
  // missing server.
  EXPECT_EQ(s.invoke("set_org_admin", R"({"userId":"bob"})"),
            (platform::ReplyOutcome{false, "command set_org_admin missing required key grant"}));
}

}  // namespace
}  // namespace velnor::desktop::org_tests
