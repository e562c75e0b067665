// The workspace administration operations against the scripted transport: members and roles, display
// names and profiles, invite tokens, join requests and invitations. Request bytes, the replies' error
// fields and read defaults, and which frame is the answer.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/join_requests.h"
#include "core/api/request.h"
#include "core/api/workspace_invitations.h"
#include "core/api/workspace_invites.h"
#include "core/api/workspace_members.h"
#include "core/api/workspace_profiles.h"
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

// Pins the request bytes of the operations. A plain field that holds its type's default is left
// out, as is usual in Protocol Buffers, so rejecting request 7 sends 0807 while approving it adds
// 1001. A nested message that is present is sent even when it is empty, and that keeps a cleared
// workspace profile apart from an empty one.
TEST(WorkspaceAdminRequests, ExactBytesWithDefaultsLeftOut) {
  struct Case {
    const char* name;
    // Runs the operation to its end and gives its error text, or an empty string on success, so
    // operations with different result types fit into one table.
    Operation run;
    InboundFrame reply;
    // Hex digits, with blanks that set off the outer tag, the length and the body: for list
    // members, 04 counts the four bytes of 0a027731.
    std::string bytes;
  };
  proto::UserProfile some;
  some.status_emoji = ":)";
  some.not_findable = true;
  some.no_unsecured_dms = true;
  proto::UserProfile account_switches;  // none of these four may reach a workspace profile
  // contact_visible and title have to come through. They show that the four switches are dropped
  // one by one and not together with the nested profile.
  account_switches.contact_visible = true;
  account_switches.title = "T";
  account_switches.not_findable = account_switches.hide_read_receipts = true;
  account_switches.not_in_directory = account_switches.no_unsecured_dms = true;
  // Integers are varints, seven bits to a byte with the lowest first: 3600 is 28 * 128 + 16 and
  // goes out as 90 1c, the 16 with its high bit set because another byte follows. A -1 takes ten
  // bytes, for the lifetime as for the maximum, since it is extended to 64 bits. In the negative
  // lifetime case the empty workspace id is left out like other defaults and does not stop the
  // request.
  const std::vector<Case> cases = {
      // Members and roles.
      {"list members", op([](CoreState& s) { return ws_api::list_workspace_members(s, "w1"); }),
       frame_of(proto::WorkspaceMemberList{}), "f201 04 0a027731"},
      {"add without role: fields 1 and 2",
       op([](CoreState& s) { return ws_api::add_to_workspace(s, "w1", "u1", ""); }),
       frame_of(proto::WorkspaceMemberAdded{}), "9208 08 0a027731 12027531"},
      {"remove", op([](CoreState& s) { return ws_api::remove_from_workspace(s, "w1", "u1"); }),
       frame_of(proto::WorkspaceMemberRemoved{}), "fa01 08 0a027731 12027531"},
      {"set role", op([](CoreState& s) { return ws_api::set_workspace_role(s, "w1", "u1", "admin"); }),
       frame_of(proto::WorkspaceRoleSet{}), "8202 0f 0a027731 12027531 1a0561646d696e"},
      // Display names and profiles.
      {"empty display name: empty body", op([](CoreState& s) { return ws_api::set_display_name(s, ""); }),
       frame_of(proto::DisplayNameSet{}), "8203 00"},
      {"display name", op([](CoreState& s) { return ws_api::set_display_name(s, "Ann"); }),
       frame_of(proto::DisplayNameSet{}), "8203 05 0a03416e6e"},
      {"default profile: the profile message is still sent",
       op([](CoreState& s) { return ws_api::set_profile(s, proto::UserProfile{}); }), frame_of(proto::ProfileSet{}),
       "ba03 02 0a00"},
      {"profile with switches", op([&](CoreState& s) { return ws_api::set_profile(s, some); }),
       frame_of(proto::ProfileSet{}), "ba03 0a 0a08 0a023a29 3801 5801"},
      {"cleared workspace profile: workspace id alone",
       op([](CoreState& s) { return ws_api::set_workspace_profile(s, "w1", std::nullopt); }),
       frame_of(proto::WorkspaceProfileSet{}), "ba08 04 0a027731"},
      {"empty workspace profile: an empty nested profile",
       op([](CoreState& s) { return ws_api::set_workspace_profile(s, "w1", proto::WorkspaceProfile{}); }),
       frame_of(proto::WorkspaceProfileSet{}), "ba08 08 0a027731 1202 1200"},
      {"workspace profile drops the account-wide switches",
       op([&](CoreState& s) {
         // The nested profile shrinks to five bytes, 2801 for contact_visible and 520154 for the
         // title T; the four switches leave no trace, not even as false.
         return ws_api::set_workspace_profile(s, "w1", proto::WorkspaceProfile{"Al", account_switches});
       }),
       frame_of(proto::WorkspaceProfileSet{}), "ba08 11 0a027731 120b 0a02416c 1205 2801 520154"},
      // Invite tokens.
      {"mint with defaults: field 1 alone",
       op([](CoreState& s) { return ws_api::mint_invite(s, "w1", 0, 0, ""); }), frame_of(proto::InviteMinted{}),
       "ba01 04 0a027731"},
      {"mint: maximum -1 sign-extended to ten bytes",
       op([](CoreState& s) { return ws_api::mint_invite(s, "w1", 3600, -1, "request"); }),
       frame_of(proto::InviteMinted{}), "ba01 1b 0a027731 10901c 18ffffffffffffffffff01 220772657175657374"},
      {"mint: negative lifetime as a plain varint",
       op([](CoreState& s) { return ws_api::mint_invite(s, "", -1, 1, ""); }), frame_of(proto::InviteMinted{}),
       "ba01 0d 10ffffffffffffffffff01 1801"},
      {"redeem", op([](CoreState& s) { return ws_api::redeem_invite(s, "tok"); }), frame_of(proto::InviteRedeemed{}),
       "c201 05 0a03746f6b"},
      {"redeem empty token: empty body", op([](CoreState& s) { return ws_api::redeem_invite(s, ""); }),
       frame_of(proto::InviteRedeemed{}), "c201 00"},
      {"list invites", op([](CoreState& s) { return ws_api::list_invites(s, "w1"); }), frame_of(proto::InviteList{}),
       "ca01 04 0a027731"},
      {"revoke invite", op([](CoreState& s) { return ws_api::revoke_invite(s, "tok"); }),
       frame_of(proto::InviteRevoked{}), "d201 05 0a03746f6b"},
      {"preview invite", op([](CoreState& s) { return ws_api::preview_invite(s, "tok"); }),
       frame_of(proto::InvitePreview{}), "9207 05 0a03746f6b"},
      // Join requests.
      {"request join without message", op([](CoreState& s) { return ws_api::request_join(s, "acme", ""); }),
       frame_of(proto::JoinRequestQueued{}), "da01 06 0a0461636d65"},
      {"list join requests", op([](CoreState& s) { return ws_api::list_join_requests(s, "w1"); }),
       frame_of(proto::JoinRequestList{}), "e201 04 0a027731"},
      {"reject 7: field 1 alone", op([](CoreState& s) { return ws_api::decide_join_request(s, 7, false); }),
       frame_of(proto::JoinRequestDecided{}), "ea01 02 0807"},
      {"approve 7", op([](CoreState& s) { return ws_api::decide_join_request(s, 7, true); }),
       frame_of(proto::JoinRequestDecided{}), "ea01 04 0807 1001"},
      {"decide 0 false: empty body", op([](CoreState& s) { return ws_api::decide_join_request(s, 0, false); }),
       frame_of(proto::JoinRequestDecided{}), "ea01 00"},
      {"list joinable", op([](CoreState& s) { return ws_api::list_joinable_workspaces(s); }),
       frame_of(proto::JoinableWorkspaceList{}), "a207 00"},
      // Invitations.
      {"invite without message: fields 1 to 3",
       op([](CoreState& s) { return ws_api::invite_user_to_workspace(s, "w1", "u1", "member", ""); }),
       frame_of(proto::WorkspaceInvitationSent{}), "aa07 10 0a027731 12027531 1a066d656d626572"},
      {"list my invitations", op([](CoreState& s) { return ws_api::list_my_invitations(s); }),
       frame_of(proto::MyInvitationList{}), "b207 00"},
      {"decline 5: field 1 alone", op([](CoreState& s) { return ws_api::respond_to_invitation(s, 5, false); }),
       frame_of(proto::InvitationResponded{}), "ba07 02 0805"},
      {"accept 5", op([](CoreState& s) { return ws_api::respond_to_invitation(s, 5, true); }),
       frame_of(proto::InvitationResponded{}), "ba07 04 0805 1001"},
      {"list workspace invitations", op([](CoreState& s) { return ws_api::list_workspace_invitations(s, "w1"); }),
       frame_of(proto::WorkspaceInvitationList{}), "c207 04 0a027731"},
      {"revoke invitation", op([](CoreState& s) { return ws_api::revoke_workspace_invitation(s, 5); }),
       frame_of(proto::WorkspaceInvitationRevoked{}), "ca07 02 0805"},
  };
  for (const Case& c : cases) expect_one_exchange(c.name, c.run, c.reply, c.bytes);
}

// Shows where an operation's error text comes from. A filled error field in the reply comes back
// word for word, and so does the reason of a RequestRejected. A refusal without a reason is worded
// from the operation's label, as in "request refused (set profile)". A link that ends before the
// reply gives a transport error that names the awaited operation.
TEST(WorkspaceAdminReplies, ErrorFieldsRefusalsAndTheEndOfTheLink) {
  struct Case {
    const char* name;
    Operation run;
    // Script items and not plain frames, because the end of the stream has to fit in the same
    // place as a reply.
    std::vector<testing::ScriptItem> replies;
    std::string text;
  };
  const Operation remove = op([](CoreState& s) { return ws_api::remove_from_workspace(s, "w1", "u1"); });
  const Operation add = op([](CoreState& s) { return ws_api::add_to_workspace(s, "w1", "u1", "r"); });
  const Operation role = op([](CoreState& s) { return ws_api::set_workspace_role(s, "w1", "u1", "r"); });
  const Operation profile = op([](CoreState& s) { return ws_api::set_profile(s, proto::UserProfile{}); });
  const Operation mint = op([](CoreState& s) { return ws_api::mint_invite(s, "w1", 1, 1, ""); });
  const Operation redeem = op([](CoreState& s) { return ws_api::redeem_invite(s, "tok"); });
  const Operation preview = op([](CoreState& s) { return ws_api::preview_invite(s, "tok"); });
  const Operation join = op([](CoreState& s) { return ws_api::request_join(s, "acme", "hi"); });
  const Operation invite = op([](CoreState& s) { return ws_api::invite_user_to_workspace(s, "w1", "u1", "", ""); });
  const Operation respond = op([](CoreState& s) { return ws_api::respond_to_invitation(s, 5, true); });
  const Operation members = op([](CoreState& s) { return ws_api::list_workspace_members(s, "w1"); });
  // Several replies carry a result next to the error: a token, the status joined, an id of 12. The
  // error has to win, or a caller would take a failed request for a completed one. Its place among
  // the initialisers changes with the message: first in WorkspaceMemberRemoved, second in
  // JoinRequestQueued, third in InviteMinted.
  const std::vector<Case> cases = {
      {"removal error drops the counts", remove, {frame_of(proto::WorkspaceMemberRemoved{"not a member", 1, 2, 3})},
       "not a member"},
      {"add error", add, {frame_of(proto::WorkspaceMemberAdded{"forbidden"})}, "forbidden"},
      {"role error", role, {frame_of(proto::WorkspaceRoleSet{"bad role"})}, "bad role"},
      {"display name error", op([](CoreState& s) { return ws_api::set_display_name(s, "A"); }),
       {frame_of(proto::DisplayNameSet{"too long"})}, "too long"},
      {"profile error", profile, {frame_of(proto::ProfileSet{"bad timezone"})}, "bad timezone"},
      {"workspace profile error", op([](CoreState& s) { return ws_api::set_workspace_profile(s, "w1", std::nullopt); }),
       {frame_of(proto::WorkspaceProfileSet{"no such workspace"})}, "no such workspace"},
      {"mint error drops the token", mint, {frame_of(proto::InviteMinted{"tok", 9, "forbidden"})}, "forbidden"},
      {"redeem error wins over a status", redeem, {frame_of(proto::InviteRedeemed{"w1", "expired", "joined", 4})},
       "expired"},
      {"preview error", preview, {frame_of(proto::InvitePreview{.workspace_id = "w1", .error = "revoked"})}, "revoked"},
      {"revoke error", op([](CoreState& s) { return ws_api::revoke_invite(s, "tok"); }),
       {frame_of(proto::InviteRevoked{"unknown token"})}, "unknown token"},
      {"join error wins over an id", join, {frame_of(proto::JoinRequestQueued{12, "closed"})}, "closed"},
      {"decision error", op([](CoreState& s) { return ws_api::decide_join_request(s, 7, true); }),
       {frame_of(proto::JoinRequestDecided{7, "already decided"})}, "already decided"},
      {"invitation error wins over an id", invite, {frame_of(proto::WorkspaceInvitationSent{9, "no such user"})},
       "no such user"},
      {"invitation revoke error", op([](CoreState& s) { return ws_api::revoke_workspace_invitation(s, 5); }),
       {frame_of(proto::WorkspaceInvitationRevoked{"gone"})}, "gone"},
      {"response error", respond, {frame_of(proto::InvitationResponded{"w1", "expired"})}, "expired"},
      {"refusal with reason", role, {frame_of(proto::RequestRejected{"rate limited"})}, "rate limited"},
      {"refusal without reason", remove, {frame_of(proto::RequestRejected{})},
       "request refused (remove from workspace)"},
      {"refusal of a profile", profile, {frame_of(proto::RequestRejected{})}, "request refused (set profile)"},
      {"link ends while listing members", members, {end_of_stream()},
       "transport error: closed awaiting list workspace members"},
      {"link ends while redeeming", redeem, {end_of_stream()}, "transport error: closed awaiting redeem invite"},
      {"link ends while responding", respond, {end_of_stream()},
       "transport error: closed awaiting respond to invitation"},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the frames and the script of one case out of the next.
    CoreFixture fx;
    // The replies are tied to the send, so they have to be in place before the operation runs.
    fx.transport->on_send(c.replies);
    EXPECT_EQ(c.run(*fx.state), c.text) << c.name;
  }
}

// A request that was not sent cannot have an answer, so a frame that is already waiting must not
// be taken for one.
TEST(WorkspaceAdminReplies, AFailedSendReadsNothing) {
  CoreFixture fx;
  fx.transport->fail_sends(CoreError::transport("not connected"));
  // A fitting reply lies ready: an operation that read on after the failed send would take it and
  // report success.
  fx.transport->deliver(frame_of(proto::InviteRedeemed{}));
  EXPECT_EQ(outcome(run_op(ws_api::redeem_invite(*fx.state, "tok"))), "transport error: not connected");
  EXPECT_EQ(fx.transport->queued(), 1u);
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
}

TEST(WorkspaceMembers, ListsAndCountsPassThrough) {
  CoreFixture fx;
  proto::WorkspaceMemberList list;
  // The empty role and the join time of -3 check that rows are neither repaired nor left out.
  list.members = {{"u1", "admin", 1700000000000}, {"u2", "", -3}, {"u3", "member", 0}};
  // The four scripts answer the four operations below in order, one script per send. Swapping two
  // calls of different kinds would hand an operation the wrong sort of reply.
  fx.transport->on_send({frame_of(list)});
  fx.transport->on_send({frame_of(proto::WorkspaceMemberRemoved{"", 4, 0, 2})});
  fx.transport->on_send({frame_of(proto::WorkspaceMemberRemoved{})});
  fx.transport->on_send({frame_of(proto::WorkspaceMemberList{})});

  auto members = run_op(ws_api::list_workspace_members(*fx.state, "w1"));
  ASSERT_TRUE(members);
  EXPECT_EQ(*members, list.members) << "in order, a negative join time as it came";
  // The empty error in front makes the reply a success, and the counts 4, 0, 2 become the summary
  // in the same order.
  EXPECT_EQ(run_op(ws_api::remove_from_workspace(*fx.state, "w1", "u2")).value(), (OffboardSummary{4, 0, 2}));
  // Zero counts are a result too: a reply with nothing set is a completed removal and not an
  // error.
  EXPECT_EQ(run_op(ws_api::remove_from_workspace(*fx.state, "w1", "u3")).value(), OffboardSummary{});
  auto none = run_op(ws_api::list_workspace_members(*fx.state, "w1"));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  EXPECT_TRUE(fx.store->calls.empty());
}

// Pins which empty fields are filled in on reading. In a listed invite or a preview, a maximum of
// 0 reads as 1 and an empty text in the place where t2 has "request" reads as "join". A redemption
// has a fill-in of its own, an empty status that reads as "joined". The token and expiry of a
// minted invite pass through as they came.
TEST(InviteTokens, ReadDefaultsApplyToListsAndPreviewsOnly) {
  CoreFixture fx;
  proto::InviteList list;
  // t1 has both gaps and t2 has neither, while the -2 of t3 must not be taken for a gap.
  list.invites = {proto::Invite{"t1", "w1", "u1", 5, false, false, 0, 0, ""},
                  proto::Invite{"t2", "w1", "u1", 6, true, true, 3, 2, "request"},
                  proto::Invite{"t3", "", "u1", 7, false, false, -2, 0, ""}};
  fx.transport->on_send({frame_of(list)});
  fx.transport->on_send({frame_of(proto::InvitePreview{"w1", "Acme", "i", 8, "", "", "", 0, 0})});
  fx.transport->on_send({frame_of(proto::InviteRedeemed{})});
  fx.transport->on_send({frame_of(proto::InviteRedeemed{"w2", "", "pending", 41})});
  fx.transport->on_send({frame_of(proto::InviteMinted{"secret", -1, "", 5, "request"})});
  fx.transport->on_send({frame_of(proto::InviteList{})});

  auto invites = run_op(ws_api::list_invites(*fx.state, "w1"));
  ASSERT_TRUE(invites);
  ASSERT_EQ(invites->size(), 3u);
  EXPECT_EQ((*invites)[0], (proto::Invite{"t1", "w1", "u1", 5, false, false, 1, 0, "join"}));
  EXPECT_EQ((*invites)[1], list.invites[1]);
  EXPECT_EQ((*invites)[2].max_uses, -2) << "only 0 reads as one use";
  EXPECT_EQ(run_op(ws_api::preview_invite(*fx.state, "t1")).value(),
            (InvitePreviewView{"w1", "Acme", "i", 8, "", "join", 1, 0}))
      << "an empty preview status stays empty";
  // The workspace id stays empty while the status becomes joined, so a reply with neither status
  // nor error counts as a completed join.
  EXPECT_EQ(run_op(ws_api::redeem_invite(*fx.state, "t1")).value(), (JoinRequestStatus{"", "joined", 0}));
  EXPECT_EQ(run_op(ws_api::redeem_invite(*fx.state, "t2")).value(), (JoinRequestStatus{"w2", "pending", 41}));
  // The token and the -1 are handed on; the 5 and "request" in the reply do not reach the caller.
  EXPECT_EQ(run_op(ws_api::mint_invite(*fx.state, "w1", 60, 5, "request")).value(), (InviteToken{"secret", -1}));
  // An empty list has no entry that names a workspace, so it answers the request for w1 and comes
  // back as an empty result.
  auto empty = run_op(ws_api::list_invites(*fx.state, "w1"));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  EXPECT_TRUE(fx.store->calls.empty());
}

// redeem_invite takes nothing but the token, so a diagnostic line that repeated it would pass the
// invite on to whoever reads the line. The operations fail in three ways, by refusal, by error
// field and by the end of the link, and the lines of the three runs are searched together.
TEST(InviteTokens, NoTokenReachesADiagnosticLine) {
  CoreFixture fx;
  std::vector<std::string> lines;
  // The hook gets a string_view, so the text is copied into lines and does not depend on how long
  // the caller's buffer lives. It has to be set before the first operation runs.
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  fx.transport->on_send({frame_of(proto::RequestRejected{})});
  fx.transport->on_send({frame_of(proto::InvitePreview{.error = "bad"})});
  fx.transport->on_send({end_of_stream()});
  EXPECT_FALSE(run_op(ws_api::redeem_invite(*fx.state, "tok-secret-1")));
  EXPECT_FALSE(run_op(ws_api::preview_invite(*fx.state, "tok-secret-1")));
  EXPECT_FALSE(run_op(ws_api::revoke_invite(*fx.state, "tok-secret-1")));
  for (const auto& line : lines) EXPECT_EQ(line.find("tok-secret-1"), std::string::npos) << line;
}

// Unlike the invite lists, these replies get no fill-ins: empty texts and zeros come back as they
// are.
TEST(JoinRequestsAndInvitations, RepliesPassThroughUnchanged) {
  CoreFixture fx;
  proto::JoinRequestList requests;
  // The first row has an empty text where the second has "approved", and it must come back empty
  // and not as some default word.
  requests.requests = {proto::JoinRequest{7, "u1", "w1", "hi", "", 100, "", 0},
                       proto::JoinRequest{8, "u2", "w1", "", "approved", 101, "u9", 202}};
  proto::JoinableWorkspaceList joinable;
  joinable.workspaces = {proto::JoinableWorkspace{"w3", "s", "S", "", 4, "", true}};
  proto::MyInvitationList mine;
  mine.invitations = {proto::WorkspaceInvitation{5, "w4", "Four", "i", "me", "u1", "", "", "", 9, 0}};
  // Eight scripts for eight calls, in call order: request_join takes the first, and the second
  // call of list_joinable_workspaces takes the last.
  fx.transport->on_send({frame_of(proto::JoinRequestQueued{})});
  fx.transport->on_send({frame_of(requests)});
  fx.transport->on_send({frame_of(joinable)});
  fx.transport->on_send({frame_of(proto::WorkspaceInvitationSent{})});
  fx.transport->on_send({frame_of(mine)});
  fx.transport->on_send({frame_of(proto::InvitationResponded{})});
  fx.transport->on_send({frame_of(proto::InvitationResponded{"w4", ""})});
  fx.transport->on_send({frame_of(proto::JoinableWorkspaceList{})});

  EXPECT_EQ(run_op(ws_api::request_join(*fx.state, "acme", "")).value(), 0u) << "no id and no error reads 0";
  EXPECT_EQ(run_op(ws_api::list_join_requests(*fx.state, "w1")).value(), requests.requests);
  EXPECT_EQ(run_op(ws_api::list_joinable_workspaces(*fx.state)).value(), joinable.workspaces);
  // As with request_join, an id of 0 is a value and does not mean failure; a failure would arrive
  // as an error instead.
  EXPECT_EQ(run_op(ws_api::invite_user_to_workspace(*fx.state, "w1", "u1", "", "")).value(), 0u);
  EXPECT_EQ(run_op(ws_api::list_my_invitations(*fx.state)).value(), mine.invitations);
  EXPECT_EQ(run_op(ws_api::respond_to_invitation(*fx.state, 5, false)).value(), "")
      << "an empty workspace id is a result, not an error";
  EXPECT_EQ(run_op(ws_api::respond_to_invitation(*fx.state, 5, true)).value(), "w4");
  auto none = run_op(ws_api::list_joinable_workspaces(*fx.state));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST(WorkspaceAdminReplies, FirstReplyOfItsKindAnswersWhenItNamesNoTarget) {
  // A decision, a revocation and a redemption name nothing the request named but their own ids and
  // tokens, which the server does not echo consistently: the first reply of the kind is the answer.
  CoreFixture fx;
  // Frame 1 lies in the stash before the operation starts and is of another kind, so it has to be
  // passed over and kept.
  put_back_frames(*fx.state, {frame_of(proto::TypingNotice{}, "dev-1", 1)});
  // Frame 2 is of another kind and joins the stash. Frame 3 is the first JoinRequestDecided and
  // ends the wait, although it names 99 and not 7. Holding out for a matching id would lead to
  // frame 4 and its error "late".
  fx.transport->on_send({frame_of(proto::WorkspaceRoleSet{}, "dev-1", 2),
                         frame_of(proto::JoinRequestDecided{99, ""}, "dev-1", 3),
                         frame_of(proto::JoinRequestDecided{7, "late"}, "dev-1", 4)});
  EXPECT_EQ(outcome(run_op(ws_api::decide_join_request(*fx.state, 7, true))), "");
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2})) << "earlier frames first, the reply consumed";
  EXPECT_EQ(fx.transport->queued(), 1u) << "the later frame is left unread";
}

// The workspace_id of the entries tells whose list has arrived. A list for w2 that comes in while
// w1 is awaited is put back and not dropped, and the wait goes on to the next frame.
TEST(WorkspaceAdminReplies, ListsOfAnotherWorkspaceStayInTheStash) {
  struct Case {
    const char* name;
    Operation run;
    // Both frames are of the awaited kind and differ in workspace and sequence number alone, so
    // the kind cannot tell them apart.
    InboundFrame other;
    InboundFrame mine;
  };
  const std::vector<Case> cases = {
      {"invites", op([](CoreState& s) { return ws_api::list_invites(s, "w1"); }),
       frame_of(proto::InviteList{{proto::Invite{.token = "t", .workspace_id = "w2"}}}, "dev-1", 2),
       frame_of(proto::InviteList{{proto::Invite{.token = "t", .workspace_id = "w1"}}}, "dev-1", 3)},
      {"join requests", op([](CoreState& s) { return ws_api::list_join_requests(s, "w1"); }),
       frame_of(proto::JoinRequestList{{proto::JoinRequest{.id = 1, .workspace_id = "w2"}}}, "dev-1", 2),
       frame_of(proto::JoinRequestList{{proto::JoinRequest{.id = 1, .workspace_id = "w1"}}}, "dev-1", 3)},
      {"invitations", op([](CoreState& s) { return ws_api::list_workspace_invitations(s, "w1"); }),
       frame_of(proto::WorkspaceInvitationList{{proto::WorkspaceInvitation{.id = 1, .workspace_id = "w2"}}}, "dev-1",
                2),
       frame_of(proto::WorkspaceInvitationList{{proto::WorkspaceInvitation{.id = 1, .workspace_id = "w1"}}}, "dev-1",
                3)},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    // The typing notice with number 1 makes the order visible: the w2 list with number 2 has to
    // stand after it.
    put_back_frames(*fx.state, {frame_of(proto::TypingNotice{}, "dev-1", 1)});
    fx.transport->on_send({c.other, c.mine});
    // Success does not show which list was taken; the stash does, as number 3 is missing from it.
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2}))
        << c.name << ": the other workspace's list is back in its place";
  }
  // A list whose entries name no workspace, or a request that named none, takes the first list.
  CoreFixture fx;
  // The entry's workspace id is empty, so there is nothing to hold against w1 and the list is
  // accepted.
  fx.transport->on_send({frame_of(proto::InviteList{{proto::Invite{.token = "t"}}})});
  // This list names w2, but the request it answers names no workspace, so there is nothing to
  // compare it with.
  fx.transport->on_send({frame_of(proto::InviteList{{proto::Invite{.token = "u", .workspace_id = "w2"}}})});
  EXPECT_EQ(run_op(ws_api::list_invites(*fx.state, "w1")).value().at(0).token, "t");
  EXPECT_EQ(run_op(ws_api::list_invites(*fx.state, "")).value().at(0).token, "u");
}

}  // namespace
}  // namespace velnor
