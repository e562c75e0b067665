// The workspace commands end to end: an administrator (alice) and a user (bob), each a program over a real
// core, invoked by name as the page invokes them, against the protocol test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "desktop/tests/real_core_shell.h"

// A namespace of its own: the test files of a batch share one anonymous namespace, and the flows of the
// other areas have helpers of these names.
namespace velnor::desktop::workspace_flows {
namespace {

using platform::ReplyOutcome;
using testing::args;
using testing::json_at;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::member;
using testing::RealCoreShells;
using testing::RealDevice;
using testing::text_of;

// The success answer of commands that return nothing. Comparisons against it cover both the ok
// flag and the body, so a command that succeeds but returns some value fails the check.
const ReplyOutcome kNull{true, "null"};


/// How many elements `list` holds; 0 for anything but an array.
std::size_t count_of(const json::Value& list) { return list.is_array() ? list.as_array().size() : 0; }

/// The first element of a listing answer, or null.
json::Value first_of(const ReplyOutcome& answer) {
  // The emptiness test has to come before front(), which is undefined on an empty container. An
  // empty listing thus yields a null value, and the field checks of the caller report the
  // mismatch.
  json::Value list = json_of(answer);
  if (!list.is_array() || list.as_array().empty()) return json::Value();
  return list.as_array().front();
}

/// A workspace of alice's: its id.
std::string create_acme(RealDevice& alice) {
  // The command answers with a JSON string. json_text strips the quotes, because callers splice
  // the bare id into expected JSON and into other arguments. The slug is fixed, so a second call
  // against the same server would be refused with slug_taken.
  return json_text(alice.invoke("create_workspace", args({{"slug", "acme"}, {"name", "Acme"}, {"icon", "🅰"}})));
}

// Polls the events of `d` until one reports this membership state for this workspace, and returns
// false if polling ends without a match. Polling is needed because the event reaches `d` apart
// from the answer that the other device's command gets.
bool membership_event(RealDevice& d, const std::string& ws, bool is_member) {
  return d
      .poll_until([&](const json::Value& e) {
        // The kind alone would not do: joining and leaving share it and differ in isMember, which
        // is compared as JSON text, hence the quoted "true" and "false".
        return kind_of(e) == "workspaceMembership" && text_of(e, "workspaceId") == ws &&
               json_at(e, "isMember") == (is_member ? "true" : "false");
      })
      .has_value();
}

// The three ways in run one after another on one workspace. Bob is removed after the first and the
// second, so that each starts with him outside; dropping a removal would leave him a member when
// the next way begins.
TEST(WorkspaceCommandsEndToEnd, BobComesInByRequestByTokenAndByInvitation) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");

  // Alice creates and configures the workspace; bob may change nothing of it.
  const std::string ws = create_acme(alice);
  // The name differs and the slug is the same, so the refusal shows that it is the slug that must
  // be unique.
  EXPECT_EQ(alice.invoke("create_workspace", args({{"slug", "acme"}, {"name", "Again"}, {"icon", ""}})),
            (ReplyOutcome{false, "slug_taken"}));
  // The command takes the full set of settings at once, so the helper fills in all of them and
  // varies just directoryEnabled.
  const auto settings = [&](bool directory) {
    return args({{"workspaceId", ws}, {"restrictCreatePublic", false}, {"restrictCreatePrivate", true},
                 {"restrictInviteMember", false}, {"restrictInviteGuest", true}, {"icon", "🅰"},
                 {"directoryEnabled", directory}, {"restrictDirectoryOptOut", false}});
  };
  EXPECT_EQ(alice.invoke("set_workspace_settings", settings(true)), kNull);
  // Bob sends false where alice has just set true. If his refused call changed anything, the
  // listing below would show directoryEnabled as false.
  EXPECT_EQ(bob.invoke("set_workspace_settings", settings(false)), (ReplyOutcome{false, "not_authorized"}));
  // The two domains differ in letter case alone. The listing below returns both in the order
  // given, so they are neither folded to one case nor merged as duplicates.
  const auto rules = [&](const char* policy) {
    return args({{"workspaceId", ws}, {"autoJoinAllUsers", false},
                 {"autoJoinDomains", json::Value::Array{"B.example", "b.example"}}, {"autoJoinMode", "auto"},
                 {"joinPolicy", policy}});
  };
  // The bad policy goes first and the good one after it, so the listing that follows shows the
  // values of the accepted call.
  EXPECT_EQ(alice.invoke("set_workspace_join_rules", rules("lottery")), (ReplyOutcome{false, "unknown_join_policy"}));
  EXPECT_EQ(alice.invoke("set_workspace_join_rules", rules("request")), kNull);
  // The whole body is compared as text, so the order of the keys counts as well as their values. A
  // field added to the answer must be added here at its exact place. The activeId is the workspace
  // alice created, without her having selected it.
  EXPECT_EQ(alice.invoke("list_workspaces"),
            (ReplyOutcome{true, R"({"workspaces":[{"id":")" + ws +
                                    R"(","slug":"acme","name":"Acme","icon":"🅰","restrictCreatePublic":false,)"
                                    R"("restrictCreatePrivate":true,"restrictInviteMember":false,)"
                                    R"("restrictInviteGuest":true,"yourRole":"owner","directoryEnabled":true,)"
                                    R"("restrictDirectoryOptOut":false,"enabledPlugins":[],"autoJoinAllUsers":false,)"
                                    R"("autoJoinDomains":["B.example","b.example"],"autoJoinMode":"auto",)"
                                    R"("joinPolicy":"request"}],"activeId":")" +
                                    ws + R"("})"}));
  // The workspace exists by now, but bob is outside it: he gets a successful answer with an empty
  // list and an empty activeId, not a refusal.
  EXPECT_EQ(bob.invoke("list_workspaces"), (ReplyOutcome{true, R"({"workspaces":[],"activeId":""})"}));

  // By request: bob finds the workspace, asks, alice approves.
  EXPECT_EQ(bob.invoke("list_joinable_workspaces"),
            (ReplyOutcome{true, R"([{"id":")" + ws +
                                    R"(","slug":"acme","name":"Acme","icon":"🅰","memberCount":1,)"
                                    R"("joinPolicy":"request","ruleMatch":false}])"}));
  // The body of this answer is the id of the request as JSON text. It is compared with the listed
  // id and spliced into the decision further down.
  const ReplyOutcome asked = bob.invoke("request_join_workspace", args({{"slug", "acme"}, {"message", "let me in"}}));
  // This stops the test on failure, since the body would otherwise be an error text pasted into
  // later arguments as if it were an id.
  ASSERT_TRUE(asked.ok) << asked.body;
  // A different message does not make it a new request: while the first is pending, a second from
  // bob for the same workspace is refused.
  EXPECT_EQ(bob.invoke("request_join_workspace", args({{"slug", "acme"}, {"message", ""}})),
            (ReplyOutcome{false, "already_requested"}));
  EXPECT_EQ(bob.invoke("list_join_requests", args({{"workspaceId", ws}})),
            (ReplyOutcome{false, "not a workspace manager"}));
  const json::Value request = first_of(alice.invoke("list_join_requests", args({{"workspaceId", ws}})));
  // json_at gives the value as JSON text, so it can be compared with the answer body without
  // parsing a number.
  EXPECT_EQ(json_at(request, "id"), asked.body);
  EXPECT_EQ(text_of(request, "userId"), "bob");
  EXPECT_EQ(text_of(request, "message"), "let me in");
  EXPECT_EQ(text_of(request, "status"), "pending");
  // The arguments are written by hand because the id is already JSON text; passed through args as
  // a std::string it would become a quoted string instead of a number.
  EXPECT_EQ(alice.invoke("decide_join_request", R"({"requestId":)" + asked.body + R"(,"approve":true})"), kNull);
  // A decided request stays in the list and gains the name of the one who decided it.
  EXPECT_EQ(text_of(first_of(alice.invoke("list_join_requests", args({{"workspaceId", ws}}))), "decidedBy"), "alice");
  const json::Value bobs = json_of(bob.invoke("list_workspaces"));
  ASSERT_EQ(count_of(member(bobs, "workspaces")), 1u) << json::to_text(bobs);
  EXPECT_EQ(text_of(member(bobs, "workspaces").as_array().front(), "yourRole"), "member");
  // The workspace was listed here before the approval; now that bob belongs to it, it is no longer
  // offered to him.
  EXPECT_EQ(bob.invoke("list_joinable_workspaces"), (ReplyOutcome{true, "[]"}));
  // This puts bob outside again for the token flow. All three counts are 0 because he was in no
  // channel; the next test has a removal with other numbers.
  EXPECT_EQ(alice.invoke("remove_from_workspace", args({{"workspaceId", ws}, {"userId", "bob"}})),
            (ReplyOutcome{true, R"({"channelsLeft":0,"securePending":0,"channelsOwned":0})"}));

  // By token: alice mints one use; bob previews and redeems it; the token appears in no diagnostic line.
  ::testing::internal::CaptureStderr();
  // Stderr is being captured from just before this call until the check for the token below, so
  // minting, previewing, redeeming, listing and revoking all fall inside the window. A new token
  // command must stay within it to be covered.
  const json::Value minted =
      json_of(alice.invoke("mint_invite", args({{"workspaceId", ws}, {"ttlSeconds", 3600}, {"maxUses", 1},
                                                {"admitMode", ""}})));
  const std::string token = text_of(minted, "token");
  // An empty token must stop the test here: find on an empty string returns 0, not npos, so the
  // check on the captured lines would fail for the wrong reason.
  ASSERT_FALSE(token.empty()) << json::to_text(minted);
  // The expiry depends on when the test runs, so its text is taken from the minted answer and
  // spliced into both expectations below.
  const std::string expires = json_at(minted, "expiresAt");
  // Bob may preview while still outside. Previewing spends nothing, as uses is still 0, and the
  // empty admitMode given at minting is reported as "join".
  EXPECT_EQ(bob.invoke("preview_invite", args({{"token", token}})),
            (ReplyOutcome{true, R"({"workspaceId":")" + ws + R"(","name":"Acme","icon":"🅰","expiresAt":)" + expires +
                                    R"(,"status":"active","admitMode":"join","maxUses":1,"uses":0})"}));
  // The token admits him directly, so there is no join request and requestId is 0.
  EXPECT_EQ(bob.invoke("redeem_invite", args({{"token", token}})),
            (ReplyOutcome{true, R"({"workspaceId":")" + ws + R"(","status":"joined","requestId":0})"}));
  // With maxUses 1 the first redemption takes uses from 0 to 1, and the second finds none left.
  // Bob is a member by now, yet the reason given is the spent token.
  EXPECT_EQ(bob.invoke("redeem_invite", args({{"token", token}})), (ReplyOutcome{false, "used_up"}));
  EXPECT_EQ(alice.invoke("list_invites", args({{"workspaceId", ws}})),
            (ReplyOutcome{true, R"([{"token":")" + token + R"(","workspaceId":")" + ws +
                                    R"(","createdBy":"alice","expiresAt":)" + expires +
                                    R"(,"redeemed":true,"revoked":false,"maxUses":1,"uses":1,"admitMode":"join"}])"}));
  // Being a member is not enough to revoke. Alice can still revoke the token although it is spent,
  // and the preview then says "revoked", not that it is used up.
  EXPECT_EQ(bob.invoke("revoke_invite", args({{"token", token}})), (ReplyOutcome{false, "not_authorized"}));
  EXPECT_EQ(alice.invoke("revoke_invite", args({{"token", token}})), kNull);
  EXPECT_EQ(text_of(json_of(bob.invoke("preview_invite", args({{"token", token}}))), "status"), "revoked");
  // Reading the captured text also ends the capture, so output after this line goes to stderr as
  // usual.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find(token), std::string::npos) << "no token on a line";
  // Bob is put outside once more for the invitation flow. The counts were checked at the first
  // removal, so success is enough here.
  EXPECT_EQ(alice.invoke("remove_from_workspace", args({{"workspaceId", ws}, {"userId", "bob"}})).ok, true);

  // By invitation: alice invites bob as a guest; bob lists and accepts it.
  const ReplyOutcome invited = alice.invoke(
      "invite_user_to_workspace", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "guest"}, {"message", "hi"}}));
  // As with the join request, the body is an id that later lines compare and splice, so a refusal
  // must end the test.
  ASSERT_TRUE(invited.ok) << invited.body;
  const json::Value mine = first_of(bob.invoke("list_my_invitations"));
  EXPECT_EQ(json_at(mine, "id"), invited.body);
  EXPECT_EQ(text_of(mine, "workspaceName"), "Acme");
  EXPECT_EQ(text_of(mine, "invitedBy"), "alice");
  EXPECT_EQ(text_of(mine, "role"), "guest");
  EXPECT_EQ(text_of(mine, "status"), "pending");
  // Zero stands for an invitation that has not been decided yet.
  EXPECT_EQ(json_at(mine, "decidedAt"), "0");
  // The same invitation seen from the manager's side must carry the same id as in bob's own list.
  EXPECT_EQ(json_at(first_of(alice.invoke("list_workspace_invitations", args({{"workspaceId", ws}}))), "id"),
            invited.body);
  // Accepting answers with the workspace id as a JSON string, hence the quotes added around the
  // bare id.
  EXPECT_EQ(bob.invoke("respond_to_invitation", R"({"invitationId":)" + invited.body + R"(,"accept":true})"),
            (ReplyOutcome{true, "\"" + ws + "\""}));
  // This has to come after the acceptance: the refusal shows that an invitation can no longer be
  // withdrawn once it is answered.
  EXPECT_EQ(alice.invoke("revoke_workspace_invitation", R"({"invitationId":)" + invited.body + "}"),
            (ReplyOutcome{false, "already_decided"}));
  EXPECT_EQ(text_of(first_of(bob.invoke("list_my_invitations")), "status"), "accepted");
  const json::Value as_guest = json_of(bob.invoke("list_workspaces"));
  ASSERT_EQ(count_of(member(as_guest, "workspaces")), 1u) << json::to_text(as_guest);
  // The role comes from the invitation; entry by approved request gave "member" above.
  EXPECT_EQ(text_of(member(as_guest, "workspaces").as_array().front(), "yourRole"), "guest");
}

// The steps build on each other: bob's role decides what he may do in the directory part, and the
// channels made midway determine the counts of his removal. Moving a step changes the expected
// answers after it.
TEST(WorkspaceCommandsEndToEnd, RolesMembersChannelsDirectoryRemovalAndArchiving) {
  test_server::RouterOptions options;
  options.org_admins = {"alice"};  // the organisation's list of workspaces is its admins'
  RealCoreShells net(options);
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  const std::string ws = create_acme(alice);
  const std::string in_ws = args({{"workspaceId", ws}});
  const std::string with_bob = args({{"workspaceId", ws}, {"userId", "bob"}});

  // Bob is added and told; made admin, then member again.
  EXPECT_EQ(alice.invoke("add_to_workspace", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "member"}})),
            kNull);
  // The command's answer went to alice; this checks the separate event sent to bob.
  EXPECT_TRUE(membership_event(bob, ws, true)) << "bob was never told he belongs";
  EXPECT_EQ(alice.invoke("set_workspace_role", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "admin"}})),
            kNull);
  // Role names are matched with their letter case. The member list below still shows bob as
  // "admin", so the refused call left his role alone.
  EXPECT_EQ(alice.invoke("set_workspace_role", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "Admin"}})),
            (ReplyOutcome{false, "unknown_role"}));
  const json::Value members = json_of(bob.invoke("list_workspace_members", in_ws));
  // The size is asserted before elements 0 and 1 are read, since indexing a shorter array would be
  // undefined.
  ASSERT_EQ(count_of(members), 2u) << json::to_text(members);
  EXPECT_EQ(text_of(members.as_array()[0], "userId"), "alice");
  EXPECT_EQ(text_of(members.as_array()[0], "role"), "owner");
  EXPECT_EQ(text_of(members.as_array()[1], "role"), "admin");
  // The time of joining differs from run to run, so it is just checked to be set.
  EXPECT_NE(json_at(members.as_array()[1], "joinedAt"), "0");
  // Bob is still an admin at this point, so the refusal comes from alice being the owner and not
  // from a lack of rank on his side.
  EXPECT_EQ(bob.invoke("set_workspace_role", args({{"workspaceId", ws}, {"userId", "alice"}, {"role", "member"}})),
            (ReplyOutcome{false, "cannot_change_owner"}));
  // Bob must be a plain member again before the directory part, where he is expected to be refused
  // as no manager.
  EXPECT_EQ(alice.invoke("set_workspace_role", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "member"}})),
            kNull);

  // Channels of the workspace: alice's open and secure ones with bob in them, and bob's own open one.
  const std::string news =
      json_text(alice.invoke("create_open_channel", args({{"name", "news"}, {"workspaceId", ws}})));
  EXPECT_EQ(alice.invoke("add_open_member", args({{"conv", news}, {"userId", "bob"}})), kNull);
  const std::string secret = json_text(alice.invoke("create_channel", args({{"name", "secret"}, {"workspaceId", ws}})));
  EXPECT_EQ(alice.invoke("add_to_channel", args({{"conv", secret}, {"peer", "bob"}})), kNull);
  // This channel counts twice when bob is removed later: channelsLeft is 2 for "news" and this
  // one, channelsOwned is 1 for this one. The secure channel "secret" accounts for securePending
  // being 1.
  const std::string bobs = json_text(bob.invoke("create_open_channel", args({{"name", "bobs"}, {"workspaceId", ws}})));
  const json::Value channels = json_of(alice.invoke("list_workspace_channels", in_ws));
  ASSERT_EQ(count_of(channels), 3u) << json::to_text(channels);
  // Each channel becomes one line of id, kind and member count, such as the id of "news" followed
  // by "open 2" for alice and bob. Both lists are sorted because the ids are not known beforehand,
  // so the test does not depend on the order of the listing.
  std::vector<std::string> listed;
  for (const json::Value& c : channels.as_array()) {
    listed.push_back(text_of(c, "id") + " " + text_of(c, "kind") + " " + json_at(c, "memberCount"));
  }
  std::sort(listed.begin(), listed.end());
  std::vector<std::string> expected = {news + " open 2", secret + " channel 2", bobs + " open 1"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listed, expected);

  // The directory: alice hides bob; bob, no manager, reads none while it is off.
  EXPECT_EQ(bob.invoke("set_directory_hidden", args({{"workspaceId", ws}, {"userId", "alice"}, {"hidden", true}})),
            (ReplyOutcome{false, "not_authorized"}));
  EXPECT_EQ(alice.invoke("set_directory_hidden", args({{"workspaceId", ws}, {"userId", "bob"}, {"hidden", true}})),
            kNull);
  // This test does not turn the directory on, yet alice as owner can read it. For her a hidden
  // member stays in the list and is marked with hiddenByAdmin.
  EXPECT_EQ(alice.invoke("list_workspace_directory", in_ws),
            (ReplyOutcome{true, R"({"workspaceId":")" + ws +
                                    R"(","entries":[{"userId":"alice","displayName":"","role":"owner","profile":null,)"
                                    R"("hiddenByAdmin":false,"optedOut":false},{"userId":"bob","displayName":"",)"
                                    R"("role":"member","profile":null,"hiddenByAdmin":true,"optedOut":false}],)"
                                    R"("canManage":true,"restrictsOptOut":false})"}));
  EXPECT_EQ(bob.invoke("list_workspace_directory", in_ws), (ReplyOutcome{false, "directory_disabled"}));
  // The query is in capitals and finds "bob", so case is ignored. Bob finds himself although he is
  // hidden and the directory is closed to him.
  EXPECT_EQ(bob.invoke("search_users", args({{"workspaceId", ws}, {"query", "BO"}})),
            (ReplyOutcome{true, R"([{"userId":"bob","displayName":"","avatar":""}])"}));

  // The removal: bob leaves both open channels here, his secure one waits for a commit, his own channel is
  // counted; he is told, and the workspace is closed to him.
  EXPECT_EQ(alice.invoke("remove_from_workspace", with_bob),
            (ReplyOutcome{true, R"({"channelsLeft":2,"securePending":1,"channelsOwned":1})"}));
  // Asking for isMember false matters, because bob also received an event with true when he was
  // added.
  EXPECT_TRUE(membership_event(bob, ws, false)) << "bob was never told he left";
  EXPECT_EQ(bob.invoke("list_workspace_members", in_ws), (ReplyOutcome{false, "not a workspace member"}));
  // Removing someone who is already outside is a refusal, not a success with zero counts.
  EXPECT_EQ(alice.invoke("remove_from_workspace", with_bob), (ReplyOutcome{false, "not_a_member"}));

  // Archiving, as the organisation's list shows it.
  const std::string listed_all = R"([{"id":")" + ws +
                                 R"(","slug":"acme","name":"Acme","icon":"🅰","memberCount":1,"archived":%s,)"
                                 R"("autoJoinAllUsers":false,"autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""}])";
  // Fills the placeholder in a copy, so the template can be used for both states. The 2 is the
  // length of "%s". The rest of the text must be the same before and after archiving: memberCount
  // is 1 since bob is gone, and the join rules are empty since none were set here.
  const auto all_with = [&](const char* archived) {
    std::string s = listed_all;
    s.replace(s.find("%s"), 2, archived);
    return ReplyOutcome{true, s};
  };
  EXPECT_EQ(alice.invoke("list_all_workspaces"), all_with("false"));
  EXPECT_EQ(bob.invoke("list_all_workspaces"), (ReplyOutcome{false, "not_org_admin"}));
  EXPECT_EQ(bob.invoke("set_workspace_archived", args({{"workspaceId", ws}, {"archived", true}})),
            (ReplyOutcome{false, "not_authorized"}));
  EXPECT_EQ(alice.invoke("set_workspace_archived", args({{"workspaceId", ws}, {"archived", true}})), kNull);
  // An archived workspace stays in this list; just its flag changes.
  EXPECT_EQ(alice.invoke("list_all_workspaces"), all_with("true"));
}

// The core takes a workspace's list only when it names the workspace asked: a directory of another
// workspace, arriving first, does not answer the waiting command.
TEST(WorkspaceCommandsEndToEnd, AListForAnotherWorkspaceIsNotTheAnswer) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  RealDevice& bob = net.first_device("bob");
  const std::string ws = create_acme(alice);
  // Bob owns this second workspace and alice is not in it yet, so adding her later triggers the
  // membership event that gets replaced.
  const std::string other =
      json_text(bob.invoke("create_workspace", args({{"slug", "other"}, {"name", "Other"}, {"icon", ""}})));
  // What bob's workspace pushes to alice arrives as a directory of bob's workspace.
  net.server().router().rewrite_frames_to(alice.device_id(), [&](proto::StreamFrame& f) {
    // A frame may come without a payload, so that is tested before looking inside. Frames of other
    // kinds pass unchanged, including the real directory alice is waiting for.
    if (f.payload && f.payload->get_if<proto::WorkspaceMembershipChanged>() != nullptr) {
      // The substitute is a well-formed directory that differs in its workspace id and names a
      // user who is in neither workspace. If the core took it as the answer, "mallory" would
      // appear in the result below.
      f.payload.emplace(proto::WorkspaceDirectory{
          .workspace_id = other, .entries = {proto::DirectoryEntry{.user_id = "mallory"}}, .can_manage = true});
    }
  });
  // This runs before alice asks for her directory, so the event it causes, and with it the
  // substitute, is sent ahead of the real answer.
  EXPECT_EQ(bob.invoke("add_to_workspace", args({{"workspaceId", other}, {"userId", "alice"}, {"role", ""}})), kNull);
  EXPECT_EQ(alice.invoke("list_workspace_directory", args({{"workspaceId", ws}})),
            (ReplyOutcome{true, R"({"workspaceId":")" + ws +
                                    R"(","entries":[{"userId":"alice","displayName":"","role":"owner","profile":null,)"
                                    R"("hiddenByAdmin":false,"optedOut":false}],"canManage":true,)"
                                    R"("restrictsOptOut":false})"}));
}

// Every request of these commands, answered by a refusal without reason, then cut off while it waits: the
// command answers the core's text with the request's label.
TEST(WorkspaceCommandsEndToEnd, EveryRequestRefusedWithoutReasonOrCutOffNamesItsLabel) {
  RealCoreShells net;
  RealDevice& alice = net.first_device("alice");
  const std::string ws = create_acme(alice);
  const std::string w = args({{"workspaceId", ws}});
  const std::string wu = args({{"workspaceId", ws}, {"userId", "bob"}});
  const std::string wur = args({{"workspaceId", ws}, {"userId", "bob"}, {"role", "member"}});
  // The arguments are owned strings because many are built at run time, while command and label
  // point to literals. The label is stored apart since it cannot be derived from the command:
  // request_join_workspace has the label "request join".
  struct Call {
    const char* command;
    std::string args;
    const char* label;
  };
  // The ids and tokens in these rows need not exist, because the reply is replaced before alice's
  // core sees it. Each row is sent twice, and the rows must leave alice a member of the workspace,
  // as the last check lists its members.
  const Call calls[] = {
      {"list_workspaces", "{}", "list workspaces"},
      {"list_all_workspaces", "{}", "list all workspaces"},
      {"create_workspace", args({{"slug", "b"}, {"name", "B"}, {"icon", ""}}), "create workspace"},
      {"set_workspace_settings",
       args({{"workspaceId", ws}, {"restrictCreatePublic", false}, {"restrictCreatePrivate", false},
             {"restrictInviteMember", false}, {"restrictInviteGuest", false}, {"icon", ""}, {"directoryEnabled", false},
             {"restrictDirectoryOptOut", false}}),
       "set workspace settings"},
      {"set_workspace_join_rules",
       args({{"workspaceId", ws}, {"autoJoinAllUsers", false}, {"autoJoinDomains", json::Value::Array{}},
             {"autoJoinMode", ""}, {"joinPolicy", "open"}}),
       "set workspace join rules"},
      {"set_workspace_archived", args({{"workspaceId", ws}, {"archived", false}}), "set workspace archived"},
      {"list_joinable_workspaces", "{}", "list joinable workspaces"},
      {"list_workspace_channels", w, "list workspace channels"},
      {"list_workspace_members", w, "list workspace members"},
      {"add_to_workspace", wur, "add to workspace"},
      {"set_workspace_role", wur, "set workspace role"},
      {"remove_from_workspace", wu, "remove from workspace"},
      {"list_workspace_directory", w, "list workspace directory"},
      {"set_directory_hidden", args({{"workspaceId", ws}, {"userId", "bob"}, {"hidden", true}}),
       "set directory hidden"},
      {"search_users", args({{"workspaceId", ws}, {"query", "b"}}), "search users"},
      {"mint_invite", args({{"workspaceId", ws}, {"ttlSeconds", 60}, {"maxUses", 1}, {"admitMode", ""}}),
       "mint invite"},
      {"preview_invite", args({{"token", "t"}}), "preview invite"},
      {"redeem_invite", args({{"token", "t"}}), "redeem invite"},
      {"list_invites", w, "list invites"},
      {"revoke_invite", args({{"token", "t"}}), "revoke invite"},
      {"invite_user_to_workspace", args({{"workspaceId", ws}, {"userId", "bob"}, {"role", ""}, {"message", ""}}),
       "invite user to workspace"},
      {"respond_to_invitation", R"({"invitationId":1,"accept":true})", "respond to invitation"},
      {"list_my_invitations", "{}", "list my invitations"},
      {"list_workspace_invitations", w, "list workspace invitations"},
      {"revoke_workspace_invitation", R"({"invitationId":1})", "revoke workspace invitation"},
      {"request_join_workspace", args({{"slug", "acme"}, {"message", ""}}), "request join"},
      {"list_join_requests", w, "list join requests"},
      {"decide_join_request", R"({"requestId":1,"approve":false})", "decide join request"},
  };
  test_server::Router& router = net.server().router();
  // Limits the change to frames of the "control" stream. The inner lambda captures `change` by
  // copy because it runs for later frames, after the parameter of this helper is gone.
  const auto on_replies = [&](std::function<void(proto::StreamFrame&)> change) {
    router.rewrite_frames_to(alice.device_id(), [change](proto::StreamFrame& f) {
      if (f.stream_id == "control") change(f);
    });
  };
  for (const Call& c : calls) {
    // Adds the command to any failure message in the loop, since all rows share the same lines.
    SCOPED_TRACE(c.command);
    // A rejection with no field set carries no reason, so the core falls back to its own text with
    // the label, for example "request refused (list workspaces)".
    on_replies([](proto::StreamFrame& f) { f.payload.emplace(proto::RequestRejected{}); });
    EXPECT_EQ(alice.invoke(c.command, c.args), (ReplyOutcome{false, std::string("request refused (") + c.label + ")"}));
    // Now the reply loses its payload altogether, which ends the wait: the same row then gives
    // "transport error: closed awaiting list workspaces".
    on_replies([](proto::StreamFrame& f) { f.payload.reset(); });
    EXPECT_EQ(alice.invoke(c.command, c.args),
              (ReplyOutcome{false, std::string("transport error: closed awaiting ") + c.label}));
    // The rewriting must be lifted before reconnecting, or it would also strip the control replies
    // that the new connection needs.
    router.rewrite_frames_to(alice.device_id(), nullptr);
    // Each row needs a working connection. Without one the following rows would fail for a reason
    // of their own, so the test stops here.
    ASSERT_EQ(alice.invoke("reconnect"), kNull);
  }
  EXPECT_EQ(alice.invoke("list_workspace_members", w).ok, true) << "the last reconnect serves again";
}

}  // namespace
}  // namespace velnor::desktop::workspace_flows
