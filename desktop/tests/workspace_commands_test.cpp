// The workspace commands against the fake core: workspaces and their settings, members and roles, channels,
// the directory and the user search; the payload each sends, field for field, and the answer it gives for
// the core's reply.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/tests/core_command_cases.h"

// A namespace of its own: the test files of a batch share one anonymous namespace.
namespace velnor::desktop::workspace_command_tests {
namespace {

using namespace testing;
namespace c = commands;

// The answer text of commands that succeed without a value to return.
constexpr const char* kNull = "null";
// The largest 32-bit unsigned value, 2^32 - 1. In a count it shows that the number is written
// unsigned, since a signed 32-bit step would turn it into -1.
constexpr std::uint32_t kMaxU32 = 4294967295u;

// A row holds the command name, its argument JSON, the fake core's reply, the expected outcome, a
// reader for the command that was sent, and the expected payload as a JSON array. Commands without
// fields use sent_once with "[]".
TEST(WorkspaceCommands, SendTheirValuesUnchangedAndAnswerTheServersRecords) {
  // Sets some members and leaves the rest at their defaults, so the expected text shows filled and
  // empty values side by side.
  WorkspaceInfo plain;
  plain.id = "ws-1";
  plain.slug = "team";
  plain.name = "Team";
  plain.your_role = "owner";
  plain.restrict_invite_guest = true;
  // The repeated plugin must come out twice; the answer does not remove duplicates.
  plain.enabled_plugins = {"polls", "polls"};
  // Deliberately not in alphabetical order, so that sorting on the way to the answer would be
  // noticed.
  plain.auto_join_domains = {"b.example", "a.example"};
  plain.join_policy = "request";
  // Kept apart from the list around it, because the list_workspaces row joins it with a blank
  // workspace and an active id.
  const std::string plain_view =
      R"({"id":"ws-1","slug":"team","name":"Team","icon":"","restrictCreatePublic":false,)"
      R"("restrictCreatePrivate":false,"restrictInviteMember":false,"restrictInviteGuest":true,"yourRole":"owner",)"
      R"("directoryEnabled":false,"restrictDirectoryOptOut":false,"enabledPlugins":["polls","polls"],)"
      R"("autoJoinAllUsers":false,"autoJoinDomains":["b.example","a.example"],"autoJoinMode":"",)"
      R"("joinPolicy":"request"})";

  proto::OrgWorkspace big{"ws-2", "big", "Big", "🐘", kMaxU32, true, true, {"x.example", "", "x.example"}, "auto",
                          "open"};
  const std::string big_view =
      R"({"id":"ws-2","slug":"big","name":"Big","icon":"🐘","memberCount":4294967295,"archived":true,)"
      R"("autoJoinAllUsers":true,"autoJoinDomains":["x.example","","x.example"],"autoJoinMode":"auto",)"
      R"("joinPolicy":"open"})";
  // The text of a default workspace. The second element of the two-entry answer below is written
  // as {}, which must still give a full object with all its keys.
  const std::string blank_org_view =
      R"({"id":"","slug":"","name":"","icon":"","memberCount":0,"archived":false,"autoJoinAllUsers":false,)"
      R"("autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""})";

  // "ws-9" stands before "ws-3", so sorting by id would change the answer. The second entry leaves
  // its name and policy empty and has the opposite flag, which shows that values are not carried
  // over from one element to the next.
  const std::vector<proto::JoinableWorkspace> joinable = {{"ws-9", "zed", "Zed", "", kMaxU32, "request", true},
                                                          {"ws-3", "abc", "", "i", 0, "", false}};
  const std::string joinable_view =
      R"([{"id":"ws-9","slug":"zed","name":"Zed","icon":"","memberCount":4294967295,"joinPolicy":"request",)"
      R"("ruleMatch":true},{"id":"ws-3","slug":"abc","name":"","icon":"i","memberCount":0,"joinPolicy":"",)"
      R"("ruleMatch":false}])";

  // The two flags are opposite within each channel and swapped between the channels. If the writer
  // exchanged autoJoin and archived, both objects would come out wrong.
  const std::vector<proto::WorkspaceChannel> channels = {{"open:1", "open", "news", "", kMaxU32, true, false},
                                                         {"ch:2", "channel", "", "t", 0, false, true}};
  const std::string channels_view =
      R"([{"id":"open:1","kind":"open","name":"news","topic":"","memberCount":4294967295,"autoJoin":true,)"
      R"("archived":false},{"id":"ch:2","kind":"channel","name":"","topic":"t","memberCount":0,"autoJoin":false,)"
      R"("archived":true}])";

  // The member pointers pick what is read from the sent command, and their order is the order of
  // the payload array: slug, name, icon. The first create row therefore expects [" My Team
  // ","",""].
  const auto create = fields<&c::CreateWorkspace::slug, &c::CreateWorkspace::name, &c::CreateWorkspace::icon>();
  using S = c::SetWorkspaceSettings;
  // Eight values, six of them booleans that the compiler cannot tell apart. The arguments
  // alternate true and false, so two neighbouring flags that were exchanged would show in the
  // array. The icon sits between the restrict flags and the directory flags, as it does in the
  // arguments.
  const auto settings = fields<&S::workspace_id, &S::restrict_create_public, &S::restrict_create_private,
                               &S::restrict_invite_member, &S::restrict_invite_guest, &S::icon, &S::directory_enabled,
                               &S::restrict_directory_opt_out>();
  using J = c::SetWorkspaceJoinRules;
  // The domains form a nested array inside the payload, so their order and repeats are compared as
  // well.
  const auto rules =
      fields<&J::workspace_id, &J::auto_join_all_users, &J::auto_join_domains, &J::auto_join_mode, &J::join_policy>();
  // Used with both false and true, so a handler that sent a constant flag would fail one of the
  // two rows.
  const auto archived = fields<&c::SetWorkspaceArchived::workspace_id, &c::SetWorkspaceArchived::archived>();
  const auto in_workspace = fields<&c::ListWorkspaceChannels::workspace_id>();
  // Shared by the succeeding and the failing row, which thus expect the same payload: the reply
  // has no influence on what was sent.
  const char* settings_args =
      R"({"workspaceId":"ws-1","restrictCreatePublic":true,"restrictCreatePrivate":false,"restrictInviteMember":true,)"
      R"("restrictInviteGuest":false,"icon":"","directoryEnabled":true,"restrictDirectoryOptOut":false})";

  // A failure text from the core becomes the answer unchanged, without JSON quotes, while a
  // successful id is a JSON string and keeps them: "ws-7". Rows that fail still expect a payload,
  // because the command went out before the reply came. With drops() the core gives no reply, and
  // the answer is a fixed text about a timeout or a stopped core. The slug " My Team " and the
  // domains "B.example" and " a.example " keep their case and spaces, so the handler does no
  // clean-up of its own.
  const CoreCase cases[] = {
      // list_workspaces: an empty listing is an empty array and an empty id, never null or left out; an
      // active id that names none of the listed workspaces is answered as it came.
      {"list_workspaces", "{}", answers(velnor::WorkspaceList{}), {true, R"({"workspaces":[],"activeId":""})"},
       sent_once<c::ListWorkspaces>(), "[]"},
      {"list_workspaces", "{}", answers(velnor::WorkspaceList{{plain, WorkspaceInfo{}}, "ws-gone"}),
       {true, R"({"workspaces":[)" + plain_view +
                  R"(,{"id":"","slug":"","name":"","icon":"","restrictCreatePublic":false,)"
                  R"("restrictCreatePrivate":false,"restrictInviteMember":false,"restrictInviteGuest":false,)"
                  R"("yourRole":"","directoryEnabled":false,"restrictDirectoryOptOut":false,"enabledPlugins":[],)"
                  R"("autoJoinAllUsers":false,"autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""}],)"
                  R"("activeId":"ws-gone"})"},
       sent_once<c::ListWorkspaces>(), "[]"},
      {"list_workspaces", "{}", fails("transport error: not connected"), {false, "transport error: not connected"},
       sent_once<c::ListWorkspaces>(), "[]"},
      {"list_all_workspaces", "{}", answers(std::vector<proto::OrgWorkspace>{}), {true, "[]"},
       sent_once<c::ListAllWorkspaces>(), "[]"},
      {"list_all_workspaces", "{}", answers(std::vector<proto::OrgWorkspace>{big, {}}),
       {true, "[" + big_view + "," + blank_org_view + "]"}, sent_once<c::ListAllWorkspaces>(), "[]"},
      {"list_all_workspaces", "{}", fails("not_authorized"), {false, "not_authorized"},
       sent_once<c::ListAllWorkspaces>(), "[]"},
      // create_workspace: the slug and name as typed, the new id as a string.
      {"create_workspace", R"({"slug":" My Team ","name":"","icon":""})", answers("ws-7"), {true, R"("ws-7")"},
       create, R"([" My Team ","",""])"},
      {"create_workspace", R"({"slug":"team","name":"Team","icon":"🙂"})", fails("slug_taken"),
       {false, "slug_taken"}, create, R"(["team","Team","🙂"])"},
      // set_workspace_settings and set_workspace_join_rules: the whole set, in argument order.
      {"set_workspace_settings", settings_args, succeeds(), {true, kNull}, settings,
       R"(["ws-1",true,false,true,false,"",true,false])"},
      {"set_workspace_settings", settings_args, fails("request refused (set workspace settings)"),
       {false, "request refused (set workspace settings)"}, settings,
       R"(["ws-1",true,false,true,false,"",true,false])"},
      {"set_workspace_join_rules",
       R"({"workspaceId":"ws-1","autoJoinAllUsers":false,"autoJoinDomains":["B.example"," a.example ","","B.example"],)"
       R"("autoJoinMode":"Auto","joinPolicy":"request"})",
       succeeds(), {true, kNull}, rules,
       R"(["ws-1",false,["B.example"," a.example ","","B.example"],"Auto","request"])"},
      {"set_workspace_join_rules",
       R"({"workspaceId":"","autoJoinAllUsers":true,"autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""})",
       fails("unknown_join_policy"), {false, "unknown_join_policy"}, rules, R"(["",true,[],"",""])"},
      {"set_workspace_archived", R"({"workspaceId":"ws-1","archived":false})", succeeds(), {true, kNull}, archived,
       R"(["ws-1",false])"},
      {"set_workspace_archived", R"({"workspaceId":"ws-1","archived":true})", fails("not_authorized"),
       {false, "not_authorized"}, archived, R"(["ws-1",true])"},
      {"list_joinable_workspaces", "{}", answers(std::vector<proto::JoinableWorkspace>{}), {true, "[]"},
       sent_once<c::ListJoinableWorkspaces>(), "[]"},
      {"list_joinable_workspaces", "{}", answers(joinable), {true, joinable_view},
       sent_once<c::ListJoinableWorkspaces>(), "[]"},
      {"list_joinable_workspaces", "{}", fails("transport error: closed awaiting list joinable workspaces"),
       {false, "transport error: closed awaiting list joinable workspaces"}, sent_once<c::ListJoinableWorkspaces>(),
       "[]"},
      {"list_workspace_channels", R"({"workspaceId":""})", answers(std::vector<proto::WorkspaceChannel>{}),
       {true, "[]"}, in_workspace, R"([""])"},
      {"list_workspace_channels", R"({"workspaceId":"ws-1"})", answers(channels), {true, channels_view}, in_workspace,
       R"(["ws-1"])"},
      {"list_workspace_channels", R"({"workspaceId":"ws-1"})", drops(),
       {false, "core command timed out or the core actor stopped"}, in_workspace, R"(["ws-1"])"},
  };
  run_cases(cases);
}

TEST(WorkspaceMemberCommands, SendTheirValuesUnchangedAndAnswerTheServersRecords) {
  // "zed" comes before "amy", so sorting by user would be noticed. The negative time is exactly
  // one day before the epoch in milliseconds, 24 * 60 * 60 * 1000.
  const std::vector<proto::WorkspaceMember> members = {{"zed", "admin", -86400000}, {"amy", "", 0}};
  // Three members are set, each of them followed or preceded by defaults, so a value written under
  // a neighbour's key would show in the expected text.
  proto::UserProfile profile;
  profile.status_emoji = "🌴";
  profile.not_in_directory = true;
  profile.title = "Chef";
  // The reply names "ws-other" although the request asks for "ws-1". The answer must take the id
  // from the reply, and a handler that copied it from its arguments would fail. One entry has no
  // profile and the other has one, and their hidden and opted-out flags are opposite, so an
  // exchange of the two flags shows in both.
  velnor::WorkspaceDirectoryView directory{
      "ws-other",
      {proto::DirectoryEntry{"bob", "Bob", "member", std::nullopt, true, false},
       proto::DirectoryEntry{"amy", "", "", profile, false, true}},
      true,
      false};
  // The entry without a profile keeps the key with null, so a reader can rely on "profile" being
  // there. The entry with one writes all of its keys, defaults included.
  const std::string directory_view =
      R"({"workspaceId":"ws-other","entries":[{"userId":"bob","displayName":"Bob","role":"member","profile":null,)"
      R"("hiddenByAdmin":true,"optedOut":false},{"userId":"amy","displayName":"","role":"",)"
      R"("profile":{"statusEmoji":"🌴","statusText":"","timezone":"","phone":"","contactVisible":false,)"
      R"("avatar":"","notFindable":false,"hideReadReceipts":false,"notInDirectory":true,"title":"Chef",)"
      R"("noUnsecuredDms":false},"hiddenByAdmin":false,"optedOut":true}],"canManage":true,"restrictsOptOut":false})";

  const auto list = fields<&c::ListWorkspaceMembers::workspace_id>();
  // All three members are text, so a workspace id and a user id sent in each other's place would
  // still compile. The distinct values "ws-1" and "bob" in the rows make such a swap visible.
  const auto add = fields<&c::AddToWorkspace::workspace_id, &c::AddToWorkspace::user_id, &c::AddToWorkspace::role>();
  // The same three members as for adding, but of a different command type. Reading them through
  // SetWorkspaceRole ties the row to that command and not to AddToWorkspace.
  const auto role =
      fields<&c::SetWorkspaceRole::workspace_id, &c::SetWorkspaceRole::user_id, &c::SetWorkspaceRole::role>();
  const auto remove = fields<&c::RemoveFromWorkspace::workspace_id, &c::RemoveFromWorkspace::user_id>();
  const auto read_directory = fields<&c::ListWorkspaceDirectory::workspace_id>();
  // The flag comes last in the payload, and the rows send it once as false and once as true.
  const auto hide = fields<&c::SetDirectoryHidden::workspace_id, &c::SetDirectoryHidden::user_id,
                           &c::SetDirectoryHidden::hidden>();
  const auto search = fields<&c::SearchUsers::workspace_id, &c::SearchUsers::query>();

  // Values go to the core as typed: "Bob " keeps its trailing space, " Admin " its case and
  // spaces, and the search " Bo" its leading space. An empty role, query or workspace id is sent
  // too, not refused. The role "emperor" shows that the handler has no list of roles: it is sent,
  // and the refusal "unknown_role" is the core's reply. In the search answer the quotes inside a
  // display name are escaped, while missing names and avatars stay as "".
  const CoreCase cases[] = {
      // Members in the server's order; a join time before 1970 keeps its sign, an empty role stays empty.
      {"list_workspace_members", R"({"workspaceId":"ws-1"})", answers(std::vector<proto::WorkspaceMember>{}),
       {true, "[]"}, list, R"(["ws-1"])"},
      {"list_workspace_members", R"({"workspaceId":"ws-1"})", answers(members),
       {true, R"([{"userId":"zed","role":"admin","joinedAt":-86400000},{"userId":"amy","role":"","joinedAt":0}])"},
       list, R"(["ws-1"])"},
      {"list_workspace_members", R"({"workspaceId":"ws-1"})", fails("not a workspace member"),
       {false, "not a workspace member"}, list, R"(["ws-1"])"},
      {"add_to_workspace", R"({"workspaceId":"ws-1","userId":"Bob ","role":""})", succeeds(), {true, kNull}, add,
       R"(["ws-1","Bob ",""])"},
      {"add_to_workspace", R"({"workspaceId":"ws-1","userId":"bob","role":"member"})",
       fails("request refused (add to workspace)"), {false, "request refused (add to workspace)"}, add,
       R"(["ws-1","bob","member"])"},
      {"set_workspace_role", R"({"workspaceId":"ws-1","userId":"bob","role":" Admin "})", succeeds(), {true, kNull},
       role, R"(["ws-1","bob"," Admin "])"},
      {"set_workspace_role", R"({"workspaceId":"ws-1","userId":"bob","role":"emperor"})", fails("unknown_role"),
       {false, "unknown_role"}, role, R"(["ws-1","bob","emperor"])"},
      // The three counts always, zeros included.
      {"remove_from_workspace", R"({"workspaceId":"ws-1","userId":"bob"})", answers(velnor::OffboardSummary{}),
       {true, R"({"channelsLeft":0,"securePending":0,"channelsOwned":0})"}, remove, R"(["ws-1","bob"])"},
      {"remove_from_workspace", R"({"workspaceId":"ws-1","userId":"bob"})",
       answers(velnor::OffboardSummary{kMaxU32, 2, 1}),
       {true, R"({"channelsLeft":4294967295,"securePending":2,"channelsOwned":1})"}, remove, R"(["ws-1","bob"])"},
      {"remove_from_workspace", R"({"workspaceId":"ws-1","userId":"bob"})", fails("cannot_remove_owner"),
       {false, "cannot_remove_owner"}, remove, R"(["ws-1","bob"])"},
      // The directory as the reply has it, its workspace id included; an entry without a profile writes null.
      {"list_workspace_directory", R"({"workspaceId":"ws-1"})", answers(velnor::WorkspaceDirectoryView{}),
       {true, R"({"workspaceId":"","entries":[],"canManage":false,"restrictsOptOut":false})"}, read_directory,
       R"(["ws-1"])"},
      {"list_workspace_directory", R"({"workspaceId":"ws-1"})", answers(directory), {true, directory_view},
       read_directory, R"(["ws-1"])"},
      {"list_workspace_directory", R"({"workspaceId":"ws-1"})", fails("directory_disabled"),
       {false, "directory_disabled"}, read_directory, R"(["ws-1"])"},
      {"set_directory_hidden", R"({"workspaceId":"ws-1","userId":"bob","hidden":false})", succeeds(), {true, kNull},
       hide, R"(["ws-1","bob",false])"},
      {"set_directory_hidden", R"({"workspaceId":"ws-1","userId":"bob","hidden":true})", fails("not_authorized"),
       {false, "not_authorized"}, hide, R"(["ws-1","bob",true])"},
      {"search_users", R"({"workspaceId":"","query":""})", answers(std::vector<proto::UserMatch>{}), {true, "[]"},
       search, R"(["",""])"},
      {"search_users", R"({"workspaceId":"ws-1","query":" Bo"})",
       answers(std::vector<proto::UserMatch>{{"bob", "Bob \"B\"", "b.png"}, {"bo", "", ""}}),
       {true, R"([{"userId":"bob","displayName":"Bob \"B\"","avatar":"b.png"},{"userId":"bo","displayName":"",)"
              R"("avatar":""}])"},
       search, R"(["ws-1"," Bo"])"},
      {"search_users", R"({"workspaceId":"ws-1","query":"x"})", fails("not_a_member"), {false, "not_a_member"},
       search, R"(["ws-1","x"])"},
  };
  run_cases(cases);
}

// The first bad key in reading order is named, with the handler's texts, and nothing reaches the core.
TEST(WorkspaceCommands, ArgumentErrorsNameTheFirstBadKeyAndSendNothing) {
  // These rows have nullptr where a reply would stand and stop after the expected outcome. Reading
  // order is the handler's, not that of the JSON: {"icon":"i"} lacks both slug and name, and slug
  // is named. A wrong type also stops the reading, so restrictCreatePrivate as "true" is reported
  // while the later 1 in restrictInviteMember is not. Key names are case-sensitive, so
  // "workspaceid" counts as missing. For lists, a bad element such as the 1 in ["a",1] is reported
  // under the key of the whole list, and a plain string is refused as no sequence.
  const CoreCase cases[] = {
      {"create_workspace", R"({"icon":"i"})", nullptr, {false, "command create_workspace missing required key slug"}},
      {"create_workspace", R"({"slug":"s","name":null,"icon":"i"})", nullptr,
       {false, "invalid args `name` for command `create_workspace`: invalid type: unit value, expected a string"}},
      {"set_workspace_settings",
       R"({"workspaceId":"w","restrictCreatePublic":true,"restrictCreatePrivate":"true","restrictInviteMember":1})",
       nullptr,
       {false, R"(invalid args `restrictCreatePrivate` for command `set_workspace_settings`: invalid type: string )"
               R"("true", expected a boolean)"}},
      {"set_workspace_settings",
       R"({"workspaceId":"w","restrictCreatePublic":true,"restrictCreatePrivate":true,"restrictInviteMember":true,)"
       R"("restrictInviteGuest":true,"icon":"","directoryEnabled":true})",
       nullptr, {false, "command set_workspace_settings missing required key restrictDirectoryOptOut"}},
      {"set_workspace_join_rules",
       R"({"workspaceId":"w","autoJoinAllUsers":false,"autoJoinDomains":["a",1],"autoJoinMode":"","joinPolicy":""})",
       nullptr,
       {false, "invalid args `autoJoinDomains` for command `set_workspace_join_rules`: invalid type: integer `1`, "
               "expected a string"}},
      {"set_workspace_join_rules", R"({"workspaceId":"w","autoJoinAllUsers":false,"autoJoinDomains":"a.example"})",
       nullptr,
       {false, R"(invalid args `autoJoinDomains` for command `set_workspace_join_rules`: invalid type: string )"
               R"("a.example", expected a sequence)"}},
      {"set_workspace_archived", R"({"workspaceId":"w","archived":null})", nullptr,
       {false, "invalid args `archived` for command `set_workspace_archived`: invalid type: unit value, expected a "
               "boolean"}},
      {"list_workspace_channels", R"({"workspaceid":"w"})", nullptr,
       {false, "command list_workspace_channels missing required key workspaceId"}},
      {"set_directory_hidden", R"({"userId":"u"})", nullptr,
       {false, "command set_directory_hidden missing required key workspaceId"}},
      {"set_directory_hidden", R"({"workspaceId":"w","userId":"u"})", nullptr,
       {false, "command set_directory_hidden missing required key hidden"}},
      {"set_directory_hidden", R"({"workspaceId":"w","userId":"u","hidden":"true"})", nullptr,
       {false, R"(invalid args `hidden` for command `set_directory_hidden`: invalid type: string "true", expected a )"
               R"(boolean)"}},
      {"search_users", "{}", nullptr, {false, "command search_users missing required key workspaceId"}},
      {"search_users", R"({"workspaceId":"w"})", nullptr, {false, "command search_users missing required key query"}},
      {"remove_from_workspace", R"({"workspaceId":"w","userId":7})", nullptr,
       {false, "invalid args `userId` for command `remove_from_workspace`: invalid type: integer `7`, expected a "
               "string"}},
      {"add_to_workspace", R"({"workspaceId":"w","userId":"u"})", nullptr,
       {false, "command add_to_workspace missing required key role"}},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace velnor::desktop::workspace_command_tests
