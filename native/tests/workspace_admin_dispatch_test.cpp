// The workspace administration arms: each carries its payload into its request and its operation's result
// (or error text) into its reply.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::frame_of;
using testing::serve;
using std::string;

// Every step scripts the server's reply with on_send before serving the command. The requests are
// compared only at the end, by their position in sent_frames(), so adding, removing or reordering
// a command here shifts the indexes below.
TEST(WorkspaceAdminArms, MembersProfilesAndTheirRequests) {
  CoreFixture f;
  f.transport->on_send({frame_of(proto::WorkspaceMemberList{{{"u1", "admin", 3}}})});
  EXPECT_EQ(serve<commands::ListWorkspaceMembers>(*f.state, string("w1")).value(),
            (std::vector<proto::WorkspaceMember>{{"u1", "admin", 3}}));
  // A default-constructed reply carries no error text, and the command then reports plain success.
  f.transport->on_send({frame_of(proto::WorkspaceMemberAdded{})});
  EXPECT_TRUE(serve<commands::AddToWorkspace>(*f.state, string("w1"), string("u2"), string("member")));
  // The empty first field is the error text. With it empty, the three counts that follow become
  // the OffboardSummary in the same order, and the distinct values 1, 2 and 3 would expose a swap.
  f.transport->on_send({frame_of(proto::WorkspaceMemberRemoved{"", 1, 2, 3})});
  EXPECT_EQ(serve<commands::RemoveFromWorkspace>(*f.state, string("w1"), string("u2")).value(),
            (OffboardSummary{1, 2, 3}));
  // Here the reply's text is filled in, so the same kind of reply turns into the command's error,
  // word for word.
  f.transport->on_send({frame_of(proto::WorkspaceRoleSet{"last admin"})});
  EXPECT_EQ(serve<commands::SetWorkspaceRole>(*f.state, string("w1"), string("u1"), string("member")).error(),
            "last admin");
  f.transport->on_send({frame_of(proto::DisplayNameSet{})});
  EXPECT_TRUE(serve<commands::SetDisplayName>(*f.state, string("Ann")));
  f.transport->on_send({frame_of(proto::ProfileSet{})});
  // The strings all differ and the one false flag sits between true ones, so a string in the wrong
  // place, or the false flag moved, fails the comparison with sent[5].
  EXPECT_TRUE(serve<commands::SetProfile>(*f.state, string("e"), string("s"), string("tz"), string("p"), true,
                                          string("a"), true, false, true, string("t"), true));
  f.transport->on_send({frame_of(proto::WorkspaceProfileSet{})});
  // An empty optional stands for no profile: the request compared at sent[6] holds the workspace
  // id and nothing else.
  EXPECT_TRUE(serve<commands::SetWorkspaceProfile>(*f.state, string("w1"), std::optional<proto::WorkspaceProfile>()));

  const auto& sent = f.transport->sent_frames();
  // One frame is expected for each of the seven commands. This is an ASSERT because the lines
  // below index into the list and must not run on a shorter one.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(*sent[1].request->get_if<proto::AddToWorkspaceRequest>(),
            (proto::AddToWorkspaceRequest{"w1", "u2", "member"}));
  EXPECT_EQ(*sent[3].request->get_if<proto::SetWorkspaceRoleRequest>(),
            (proto::SetWorkspaceRoleRequest{"w1", "u1", "member"}));
  EXPECT_EQ(*sent[5].request->get_if<proto::SetProfileRequest>(),
            (proto::SetProfileRequest{proto::UserProfile{"e", "s", "tz", "p", true, "a", true, false, true, "t", true}}));
  EXPECT_EQ(*sent[6].request->get_if<proto::SetWorkspaceProfileRequest>(), (proto::SetWorkspaceProfileRequest{"w1"}));
}

// Same pattern as the test above, over fourteen commands: script a reply, serve the command, check
// its result, and compare selected requests by index at the end.
TEST(WorkspaceAdminArms, InvitesJoinRequestsAndInvitations) {
  CoreFixture f;
  // Only the token and the 9 reach the InviteToken; the reply's remaining fields are empty or zero
  // here.
  f.transport->on_send({frame_of(proto::InviteMinted{"tok", 9, "", 0, ""})});
  EXPECT_EQ(serve<commands::MintInvite>(*f.state, string("w1"), std::int64_t{60}, std::int32_t{-1}, string("join"))
                .value(),
            (InviteToken{"tok", 9}));
  // No field of this reply says "joined": the status is derived from a reply that names the
  // workspace and leaves the rest empty or zero.
  f.transport->on_send({frame_of(proto::InviteRedeemed{"w1", "", "", 0})});
  EXPECT_EQ(serve<commands::RedeemInvite>(*f.state, string("tok")).value(), (JoinRequestStatus{"w1", "joined", 0}));
  // The reply leaves admit_mode unset, so the "join" expected below is a default.
  f.transport->on_send({frame_of(proto::InvitePreview{.workspace_id = "w1", .workspace_name = "A"})});
  EXPECT_EQ(serve<commands::PreviewInvite>(*f.state, string("tok")).value().admit_mode, "join");
  // max_uses is not set either; the expected 1 is its default.
  f.transport->on_send({frame_of(proto::InviteList{{proto::Invite{.token = "tok"}}})});
  EXPECT_EQ(serve<commands::ListInvites>(*f.state, string("w1")).value().at(0).max_uses, 1);
  // A general rejection carries no text of its own, so the error is a fixed phrase naming the
  // refused operation.
  f.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(serve<commands::RevokeInvite>(*f.state, string("tok")).error(), "request refused (revoke invite)");
  f.transport->on_send({frame_of(proto::JoinRequestQueued{12, ""})});
  EXPECT_EQ(serve<commands::RequestJoinWorkspace>(*f.state, string("acme"), string("hi")).value(), 12u);
  f.transport->on_send({frame_of(proto::JoinRequestList{{proto::JoinRequest{.id = 12}}})});
  EXPECT_EQ(serve<commands::ListJoinRequests>(*f.state, string("w1")).value().at(0).id, 12u);
  f.transport->on_send({frame_of(proto::JoinRequestDecided{})});
  EXPECT_TRUE(serve<commands::DecideJoinRequest>(*f.state, std::uint64_t{12}, true));
  // An empty list is a successful result with no entries, not an error.
  f.transport->on_send({frame_of(proto::JoinableWorkspaceList{})});
  EXPECT_TRUE(serve<commands::ListJoinableWorkspaces>(*f.state).value().empty());
  f.transport->on_send({frame_of(proto::WorkspaceInvitationSent{77, ""})});
  EXPECT_EQ(serve<commands::InviteUserToWorkspace>(*f.state, string("w1"), string("u1"), string("r"), string("m"))
                .value(),
            77u);
  f.transport->on_send({frame_of(proto::MyInvitationList{{proto::WorkspaceInvitation{.id = 77}}})});
  EXPECT_EQ(serve<commands::ListMyInvitations>(*f.state).value().at(0).id, 77u);
  // The value handed back is the workspace id from the reply, not the id of the invitation.
  f.transport->on_send({frame_of(proto::InvitationResponded{"w1", ""})});
  EXPECT_EQ(serve<commands::RespondToInvitation>(*f.state, std::uint64_t{77}, true).value(), "w1");
  f.transport->on_send({frame_of(proto::WorkspaceInvitationList{})});
  EXPECT_TRUE(serve<commands::ListWorkspaceInvitations>(*f.state, string("w1")).value().empty());
  f.transport->on_send({frame_of(proto::WorkspaceInvitationRevoked{"gone"})});
  EXPECT_EQ(serve<commands::RevokeWorkspaceInvitation>(*f.state, std::uint64_t{77}).error(), "gone");

  const auto& sent = f.transport->sent_frames();
  // The count guards the indexing below, which reaches up to sent[13].
  ASSERT_EQ(sent.size(), 14u);
  EXPECT_EQ(*sent[0].request->get_if<proto::MintInviteRequest>(), (proto::MintInviteRequest{"w1", 60, -1, "join"}));
  // Index 5 is the sixth command, after mint, redeem, preview, list and revoke.
  EXPECT_EQ(*sent[5].request->get_if<proto::RequestJoinRequest>(), (proto::RequestJoinRequest{"acme", "hi"}));
  EXPECT_EQ(*sent[7].request->get_if<proto::DecideJoinRequestRequest>(), (proto::DecideJoinRequestRequest{12, true}));
  EXPECT_EQ(*sent[9].request->get_if<proto::InviteUserToWorkspaceRequest>(),
            (proto::InviteUserToWorkspaceRequest{"w1", "u1", "r", "m"}));
  EXPECT_EQ(*sent[11].request->get_if<proto::RespondToInvitationRequest>(),
            (proto::RespondToInvitationRequest{77, true}));
  EXPECT_EQ(*sent[13].request->get_if<proto::RevokeWorkspaceInvitationRequest>(),
            (proto::RevokeWorkspaceInvitationRequest{77}));
}

}  // namespace
}  // namespace velnor
