// The invite token, invitation and join request commands against the fake core: the payload each sends,
// field for field, and the answer it gives for the core's reply; and every workspace command's order of
// checks (its arguments, then the core sender).

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/tests/core_command_cases.h"

// A namespace of its own: the test files of a batch share one anonymous namespace.
namespace velnor::desktop::invitation_command_tests {
namespace {

using namespace testing;
namespace c = commands;

// The reply text of a command that succeeds with nothing to return. It pairs with succeeds() in
// the rows for revoke_invite, revoke_workspace_invitation and decide_join_request.
constexpr const char* kNull = "null";
// The largest unsigned 64-bit value, 2^64 - 1. Ids of this size show that they cross in both
// directions without loss: read as a signed number the same bits would be -1, and a double would
// round them up to 18446744073709551616.
constexpr std::uint64_t kMaxId = 18446744073709551615u;

// Successful rows and refused rows alternate by command. A success uses values at the edge of
// their types or empty strings, to show that the command layer passes them on without judging
// them. A refusal expects the core's error text word for word, with false as the outcome, and
// still expects the payload, because the command did reach the core before it failed.
TEST(InviteTokenCommands, SendTheirValuesUnchangedAndAnswerTheServersRecords) {
  // The order of the member pointers is the order of the values in the payload array that ends
  // each row. Here ["ws-1",0,-1,""] reads as workspace_id, ttl_seconds, max_uses, admit_mode, so
  // swapping two pointers means swapping the values in the mint rows too.
  const auto mint = fields<&c::MintInvite::workspace_id, &c::MintInvite::ttl_seconds, &c::MintInvite::max_uses,
                           &c::MintInvite::admit_mode>();
  const auto preview = fields<&c::PreviewInvite::token>();
  const auto redeem = fields<&c::RedeemInvite::token>();
  const auto list = fields<&c::ListInvites::workspace_id>();
  const auto revoke = fields<&c::RevokeInvite::token>();
  // The members are set by position, so this order has to follow the struct. In the first record
  // -5 becomes expiresAt, true redeemed, false revoked, -1 maxUses and 3 uses. The second record
  // flips both flags, so that a mix-up of redeemed and revoked shows. tok-2 stands before tok-1 to
  // show that the list keeps the core's order.
  const std::vector<proto::Invite> invites = {{"tok-2", "ws-1", "alice", -5, true, false, -1, 3, "join"},
                                              {"tok-1", "ws-1", "", 0, false, true, 1, 0, "request"}};
  // A row holds the command, its JSON arguments, the core's reply, the expected outcome, the
  // reader of the sent command and the payload expected from it. The second mint row uses the
  // lowest 64-bit ttlSeconds and the highest 32-bit maxUses, which still fit; 2147483648, one more
  // than that maxUses, is refused in the argument error test below. "Request" keeps its capital,
  // and an empty token goes to the core like any other.
  const CoreCase cases[] = {
      // Zero and negative numbers reach the core as they are; the answer is the token and its expiry only.
      {"mint_invite", R"({"workspaceId":"ws-1","ttlSeconds":0,"maxUses":-1,"admitMode":""})",
       answers(velnor::InviteToken{"tok-9", -1000}), {true, R"({"token":"tok-9","expiresAt":-1000})"}, mint,
       R"(["ws-1",0,-1,""])"},
      {"mint_invite",
       R"({"workspaceId":"ws-1","ttlSeconds":-9223372036854775808,"maxUses":2147483647,"admitMode":"Request"})",
       answers(velnor::InviteToken{}), {true, R"({"token":"","expiresAt":0})"}, mint,
       R"(["ws-1",-9223372036854775808,2147483647,"Request"])"},
      {"mint_invite", R"({"workspaceId":"ws-1","ttlSeconds":60,"maxUses":0,"admitMode":"join"})",
       fails("request refused (mint invite)"), {false, "request refused (mint invite)"}, mint,
       R"(["ws-1",60,0,"join"])"},
      {"preview_invite", R"({"token":"tok-9"})",
       answers(velnor::InvitePreviewView{"ws-1", "", "", -7, "", "join", 1, 0}),
       {true, R"({"workspaceId":"ws-1","name":"","icon":"","expiresAt":-7,"status":"","admitMode":"join",)"
              R"("maxUses":1,"uses":0})"},
       preview, R"(["tok-9"])"},
      {"preview_invite", R"({"token":""})", answers(velnor::InvitePreviewView{"w", "W", "i", 5, "active", "x", -1, 4}),
       {true, R"({"workspaceId":"w","name":"W","icon":"i","expiresAt":5,"status":"active","admitMode":"x",)"
              R"("maxUses":-1,"uses":4})"},
       preview, R"([""])"},
      {"preview_invite", R"({"token":"tok-9"})", fails("unknown_invite"), {false, "unknown_invite"}, preview,
       R"(["tok-9"])"},
      {"redeem_invite", R"({"token":"tok-9"})", answers(velnor::JoinRequestStatus{"", "joined", 0}),
       {true, R"({"workspaceId":"","status":"joined","requestId":0})"}, redeem, R"(["tok-9"])"},
      {"redeem_invite", R"({"token":"tok-9"})", answers(velnor::JoinRequestStatus{"ws-1", "pending", kMaxId}),
       {true, R"({"workspaceId":"ws-1","status":"pending","requestId":18446744073709551615})"}, redeem,
       R"(["tok-9"])"},
      {"redeem_invite", R"({"token":"tok-9"})", fails("expired"), {false, "expired"}, redeem, R"(["tok-9"])"},
      {"list_invites", R"({"workspaceId":"ws-1"})", answers(std::vector<proto::Invite>{}), {true, "[]"}, list,
       R"(["ws-1"])"},
      {"list_invites", R"({"workspaceId":"ws-1"})", answers(invites),
       {true, R"([{"token":"tok-2","workspaceId":"ws-1","createdBy":"alice","expiresAt":-5,"redeemed":true,)"
              R"("revoked":false,"maxUses":-1,"uses":3,"admitMode":"join"},{"token":"tok-1","workspaceId":"ws-1",)"
              R"("createdBy":"","expiresAt":0,"redeemed":false,"revoked":true,"maxUses":1,"uses":0,)"
              R"("admitMode":"request"}])"},
       list, R"(["ws-1"])"},
      {"list_invites", R"({"workspaceId":"ws-1"})", fails("request refused (list invites)"),
       {false, "request refused (list invites)"}, list, R"(["ws-1"])"},
      {"revoke_invite", R"({"token":""})", succeeds(), {true, kNull}, revoke, R"([""])"},
      {"revoke_invite", R"({"token":"tok-9"})", fails("transport error: closed awaiting revoke invite"),
       {false, "transport error: closed awaiting revoke invite"}, revoke, R"(["tok-9"])"},
  };
  run_cases(cases);
}

// Covers both sides of an invitation: the manager's commands name a workspace or an invitation,
// while list_my_invitations takes no arguments at all and so has an empty payload.
TEST(InvitationCommands, SendTheirValuesUnchangedAndAnswerTheServersRecords) {
  // Set by position, as the invites are. The first record has an emoji icon, the largest id and
  // negative times; the second has empty strings and zero times. Together they show that the reply
  // leaves out no key for being empty or zero.
  const std::vector<proto::WorkspaceInvitation> invitations = {
      {kMaxId, "ws-1", "Team", "🙂", "bob", "alice", "member", "", "declined", -3600000, -1},
      {1, "ws-2", "", "", "bob", "", "", "hi", "pending", 0, 0}};
  const std::string invitations_view =
      R"([{"id":18446744073709551615,"workspaceId":"ws-1","workspaceName":"Team","workspaceIcon":"🙂",)"
      R"("invitee":"bob","invitedBy":"alice","role":"member","message":"","status":"declined",)"
      R"("invitedAt":-3600000,"decidedAt":-1},{"id":1,"workspaceId":"ws-2","workspaceName":"",)"
      R"("workspaceIcon":"","invitee":"bob","invitedBy":"","role":"","message":"hi","status":"pending",)"
      R"("invitedAt":0,"decidedAt":0}])";
  const auto invite = fields<&c::InviteUserToWorkspace::workspace_id, &c::InviteUserToWorkspace::user_id,
                             &c::InviteUserToWorkspace::role, &c::InviteUserToWorkspace::message>();
  // Reads the id first and the choice second, so declining the largest id is expected as
  // [18446744073709551615,false].
  const auto respond = fields<&c::RespondToInvitation::invitation_id, &c::RespondToInvitation::accept>();
  const auto of_workspace = fields<&c::ListWorkspaceInvitations::workspace_id>();
  const auto revoke = fields<&c::RevokeWorkspaceInvitation::invitation_id>();
  // Three kinds of answer meet here. An invite answers the new id as a bare number. A response
  // answers a JSON string, which is quoted and escaped: ws-"1" comes back as "ws-\"1\"", and an
  // empty string as "" and not as null. A revocation answers null. Letter case and spaces also
  // survive, as "Bob" and " hi " show, and id 0 is sent like any other.
  const CoreCase cases[] = {
      {"invite_user_to_workspace", R"({"workspaceId":"ws-1","userId":"Bob","role":"","message":""})",
       answers(kMaxId), {true, "18446744073709551615"}, invite, R"(["ws-1","Bob","",""])"},
      {"invite_user_to_workspace", R"({"workspaceId":"ws-1","userId":"bob","role":"guest","message":" hi "})",
       fails("already_member"), {false, "already_member"}, invite, R"(["ws-1","bob","guest"," hi "])"},
      {"respond_to_invitation", R"({"invitationId":18446744073709551615,"accept":false})", answers(""),
       {true, R"("")"}, respond, R"([18446744073709551615,false])"},
      {"respond_to_invitation", R"({"invitationId":0,"accept":true})", answers("ws-\"1\""), {true, R"("ws-\"1\"")"},
       respond, R"([0,true])"},
      {"respond_to_invitation", R"({"invitationId":3,"accept":true})",
       fails("transport error: closed awaiting respond to invitation"),
       {false, "transport error: closed awaiting respond to invitation"}, respond, R"([3,true])"},
      {"list_my_invitations", "{}", answers(std::vector<proto::WorkspaceInvitation>{}), {true, "[]"},
       sent_once<c::ListMyInvitations>(), "[]"},
      {"list_my_invitations", "{}", answers(invitations), {true, invitations_view}, sent_once<c::ListMyInvitations>(),
       "[]"},
      {"list_workspace_invitations", R"({"workspaceId":""})", answers(std::vector<proto::WorkspaceInvitation>{}),
       {true, "[]"}, of_workspace, R"([""])"},
      {"list_workspace_invitations", R"({"workspaceId":"ws-1"})", answers(invitations), {true, invitations_view},
       of_workspace, R"(["ws-1"])"},
      {"list_workspace_invitations", R"({"workspaceId":"ws-1"})", fails("not a workspace manager"),
       {false, "not a workspace manager"}, of_workspace, R"(["ws-1"])"},
      {"revoke_workspace_invitation", R"({"invitationId":0})", succeeds(), {true, kNull}, revoke, "[0]"},
      {"revoke_workspace_invitation", R"({"invitationId":18446744073709551615})", fails("already_decided"),
       {false, "already_decided"}, revoke, "[18446744073709551615]"},
  };
  run_cases(cases);
}

// Follows a request from the asking side, by slug, to the deciding side, by request id. The slug
// is not changed on the way: "Team" and "team" reach the core as two different values, and an
// empty one is sent as well.
TEST(JoinRequestCommands, SendTheirValuesUnchangedAndAnswerTheServersRecords) {
  const auto ask = fields<&c::RequestJoinWorkspace::slug, &c::RequestJoinWorkspace::message>();
  const auto list = fields<&c::ListJoinRequests::workspace_id>();
  const auto decide = fields<&c::DecideJoinRequest::request_id, &c::DecideJoinRequest::approve>();
  // The first record is a decided request with negative times, the second an undecided one whose
  // decidedBy is empty and whose decidedAt is 0. Both have to appear with all eight keys, so an
  // undecided request is told by its values and not by a missing key.
  const std::vector<proto::JoinRequest> requests = {{kMaxId, "bob", "ws-1", "", "approved", -2, "alice", -1},
                                                    {2, "", "", "let me in", "", 0, "", 0}};
  // std::uint64_t{0} gives the reply the same type as kMaxId, where a bare 0 would be an int. Its
  // answer is the number 0, which must stay distinct from the null of a command without a value,
  // such as decide_join_request.
  const CoreCase cases[] = {
      {"request_join_workspace", R"({"slug":"","message":""})", answers(std::uint64_t{0}), {true, "0"}, ask,
       R"(["",""])"},
      {"request_join_workspace", R"({"slug":"Team","message":" please "})", answers(kMaxId),
       {true, "18446744073709551615"}, ask, R"(["Team"," please "])"},
      {"request_join_workspace", R"({"slug":"team","message":""})", fails("already_requested"),
       {false, "already_requested"}, ask, R"(["team",""])"},
      {"list_join_requests", R"({"workspaceId":"ws-1"})", answers(std::vector<proto::JoinRequest>{}), {true, "[]"},
       list, R"(["ws-1"])"},
      {"list_join_requests", R"({"workspaceId":"ws-1"})", answers(requests),
       {true, R"([{"id":18446744073709551615,"userId":"bob","workspaceId":"ws-1","message":"","status":"approved",)"
              R"("requestedAt":-2,"decidedBy":"alice","decidedAt":-1},{"id":2,"userId":"","workspaceId":"",)"
              R"("message":"let me in","status":"","requestedAt":0,"decidedBy":"","decidedAt":0}])"},
       list, R"(["ws-1"])"},
      {"decide_join_request", R"({"requestId":0,"approve":false})", succeeds(), {true, kNull}, decide, "[0,false]"},
      {"decide_join_request", R"({"requestId":18446744073709551615,"approve":true})",
       fails("request refused (decide join request)"), {false, "request refused (decide join request)"}, decide,
       "[18446744073709551615,true]"},
  };
  run_cases(cases);
}

// These rows have nullptr for the core's reply and end after the outcome, since no command may be
// sent. Two wordings are told apart: an absent key is "missing required key", and a key with a
// wrong value is "invalid args". With several keys absent the first one wins: without ttlSeconds
// and maxUses the error names ttlSeconds.
TEST(InvitationCommands, ArgumentErrorsNameTheFirstBadKeyAndSendNothing) {
  const char* mint = "mint_invite";
  // An integer outside its type is an "invalid value": 2147483648 is 2^31, one too many for i32,
  // and 9223372036854775808 is 2^63, one too many for i64. A number of the wrong form is an
  // "invalid type", even 1.0 with its whole value. 18446744073709551616 is 2^64, which fits no
  // 64-bit integer, so it is read as floating point and gets the second wording. A null counts as
  // present but of the wrong type, keys match by exact case ("Token" is not token), and an array
  // as arguments behaves like an object without keys.
  const CoreCase cases[] = {
      {mint, "{}", nullptr, {false, "command mint_invite missing required key workspaceId"}},
      {mint, R"({"workspaceId":"w","admitMode":""})", nullptr,
       {false, "command mint_invite missing required key ttlSeconds"}},
      {mint, R"({"workspaceId":"w","ttlSeconds":1,"maxUses":2147483648,"admitMode":""})", nullptr,
       {false, "invalid args `maxUses` for command `mint_invite`: invalid value: integer `2147483648`, expected i32"}},
      {mint, R"({"workspaceId":"w","ttlSeconds":1.0,"maxUses":1,"admitMode":""})", nullptr,
       {false, "invalid args `ttlSeconds` for command `mint_invite`: invalid type: floating point `1.0`, expected "
               "i64"}},
      {mint, R"({"workspaceId":"w","ttlSeconds":9223372036854775808,"maxUses":1,"admitMode":""})", nullptr,
       {false, "invalid args `ttlSeconds` for command `mint_invite`: invalid value: integer `9223372036854775808`, "
               "expected i64"}},
      {"preview_invite", R"({"token":null})", nullptr,
       {false, "invalid args `token` for command `preview_invite`: invalid type: unit value, expected a string"}},
      {"redeem_invite", R"({"Token":"t"})", nullptr, {false, "command redeem_invite missing required key token"}},
      {"revoke_invite", R"({"token":5})", nullptr,
       {false, "invalid args `token` for command `revoke_invite`: invalid type: integer `5`, expected a string"}},
      {"respond_to_invitation", R"({"invitationId":-1,"accept":true})", nullptr,
       {false, "invalid args `invitationId` for command `respond_to_invitation`: invalid value: integer `-1`, "
               "expected u64"}},
      {"respond_to_invitation", R"({"invitationId":1.5,"accept":true})", nullptr,
       {false, "invalid args `invitationId` for command `respond_to_invitation`: invalid type: floating point "
               "`1.5`, expected u64"}},
      {"respond_to_invitation", R"({"invitationId":1,"accept":"true"})", nullptr,
       {false, R"(invalid args `accept` for command `respond_to_invitation`: invalid type: string "true", )"
               R"(expected a boolean)"}},
      {"revoke_workspace_invitation", R"({"invitationId":"1"})", nullptr,
       {false, R"(invalid args `invitationId` for command `revoke_workspace_invitation`: invalid type: string )"
               R"("1", expected u64)"}},
      {"revoke_workspace_invitation", R"({"invitationId":18446744073709551616})", nullptr,
       {false, "invalid args `invitationId` for command `revoke_workspace_invitation`: invalid type: floating point "
               "`1.8446744073709552e19`, expected u64"}},
      {"invite_user_to_workspace", R"({"workspaceId":"w","userId":"u","role":"r"})", nullptr,
       {false, "command invite_user_to_workspace missing required key message"}},
      {"request_join_workspace", R"({"message":"m"})", nullptr,
       {false, "command request_join_workspace missing required key slug"}},
      {"decide_join_request", "{}", nullptr, {false, "command decide_join_request missing required key requestId"}},
      {"decide_join_request", R"({"requestId":1})", nullptr,
       {false, "command decide_join_request missing required key approve"}},
      {"decide_join_request", R"({"requestId":1,"approve":1})", nullptr,
       {false, "invalid args `approve` for command `decide_join_request`: invalid type: integer `1`, expected a "
               "boolean"}},
      {"list_join_requests", R"([])", nullptr, {false, "command list_join_requests missing required key workspaceId"}},
  };
  run_cases(cases);
}

// Valid arguments without a server: every command answers the core sender's text; an argument error still
// comes first.
TEST(WorkspaceAreaCommands, WithoutAServerAnswerNoServerOnceTheArgumentsRead) {
  // The shell gets neither a server nor a core reply, and one shell serves the whole table, since
  // a refused call leaves nothing behind that would change the next answer.
  FakeCoreShell s;
  // The arguments are the plainest that still read: empty strings, zeros, false and an empty list.
  // Each required key has to be there, because a missing one would be answered with its own error
  // before the core sender is asked. A command that gains a required argument therefore needs it
  // in its row here too.
  const std::pair<const char*, const char*> calls[] = {
      {"list_workspaces", "{}"},
      {"list_all_workspaces", "{}"},
      {"create_workspace", R"({"slug":"","name":"","icon":""})"},
      {"set_workspace_settings",
       R"({"workspaceId":"","restrictCreatePublic":false,"restrictCreatePrivate":false,"restrictInviteMember":false,)"
       R"("restrictInviteGuest":false,"icon":"","directoryEnabled":false,"restrictDirectoryOptOut":false})"},
      {"set_workspace_join_rules",
       R"({"workspaceId":"","autoJoinAllUsers":false,"autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""})"},
      {"set_workspace_archived", R"({"workspaceId":"","archived":false})"},
      {"list_joinable_workspaces", "{}"},
      {"list_workspace_channels", R"({"workspaceId":""})"},
      {"list_workspace_members", R"({"workspaceId":""})"},
      {"add_to_workspace", R"({"workspaceId":"","userId":"","role":""})"},
      {"set_workspace_role", R"({"workspaceId":"","userId":"","role":""})"},
      {"remove_from_workspace", R"({"workspaceId":"","userId":""})"},
      {"list_workspace_directory", R"({"workspaceId":""})"},
      {"set_directory_hidden", R"({"workspaceId":"","userId":"","hidden":false})"},
      {"search_users", R"({"workspaceId":"","query":""})"},
      {"mint_invite", R"({"workspaceId":"","ttlSeconds":0,"maxUses":0,"admitMode":""})"},
      {"preview_invite", R"({"token":""})"},
      {"redeem_invite", R"({"token":""})"},
      {"list_invites", R"({"workspaceId":""})"},
      {"revoke_invite", R"({"token":""})"},
      {"invite_user_to_workspace", R"({"workspaceId":"","userId":"","role":"","message":""})"},
      {"respond_to_invitation", R"({"invitationId":0,"accept":false})"},
      {"list_my_invitations", "{}"},
      {"list_workspace_invitations", R"({"workspaceId":""})"},
      {"revoke_workspace_invitation", R"({"invitationId":0})"},
      {"request_join_workspace", R"({"slug":"","message":""})"},
      {"list_join_requests", R"({"workspaceId":""})"},
      {"decide_join_request", R"({"requestId":0,"approve":false})"},
  };
  for (auto [command, args] : calls) {
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments. EXPECT_EQ lets the loop go on after a mismatch, and the command name says which
    // row it was.
    EXPECT_EQ(s.invoke(command, args),
              (platform::ReplyOutcome{false, "no server configured — set your server URL first"}))
        << command;
  }
  // The same command answers the no server text in the table with id 0. With -1, which no u64 can
  // hold, the text changes, which proves that the arguments are read before the sender is asked
  // for.
  EXPECT_EQ(s.invoke("respond_to_invitation", R"({"invitationId":-1})"),
            (platform::ReplyOutcome{false, "invalid args `invitationId` for command `respond_to_invitation`: invalid "
                                           "value: integer `-1`, expected u64"}))
      << "the argument error comes first";
}

}  // namespace
}  // namespace velnor::desktop::invitation_command_tests
