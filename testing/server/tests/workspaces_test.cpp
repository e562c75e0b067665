// The router's workspaces: who manages them and what everyone else is refused; members, roles, removal,
// channels and directory; invite tokens, invitations and join requests; and a rewrite that ends the
// connection in place of a reply, over each front door.

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "testing/server/tests/door_fixture.h"

namespace velnor::test_server::testing {
namespace {

// Only org_admins is filled in; the other options keep their defaults. The user is named by id
// before anyone has registered, since the door takes its options when it is made.
RouterOptions with_org_admin(std::string user) {
  RouterOptions options;
  options.org_admins = {std::move(user)};
  return options;
}

// Alice's workspace "acme" with bob and carol registered beside her; neither belongs to it yet. Alice
// administers the organisation too.
struct Acme {
  // The door and the three clients already exist when this body runs, because member initialisers
  // come first. Creating the workspace makes alice its owner, and ws keeps the id from the reply,
  // which later requests need in place of the slug.
  Acme() {
    register_as(*alice, "alice");
    register_as(*bob, "bob@b.example");
    register_as(*carol, "carol");
    alice->send(proto::CreateWorkspaceRequest{.slug = "acme", .name = "Acme", .icon = "a"});
    ws = expect_reply<proto::WorkspaceCreated>(*alice).id;
  }
  // The order of these members matters: they are initialised from top to bottom, so the door is
  // there before connect() is called on it, and destroyed from bottom to top, so the clients go
  // before their door.
  std::unique_ptr<Door> door = make_door(DoorKind::in_process, with_org_admin("alice"));
  std::unique_ptr<Client> alice = door->connect();
  std::unique_ptr<Client> bob = door->connect();
  std::unique_ptr<Client> carol = door->connect();
  std::string ws;
  // The domain in this id is used further down: a search for "example" has to match bob and
  // neither alice nor carol.
  const std::string bob_id = "bob@b.example";
};

/// Every frame that reaches `c` within a moment, those of its own stream acknowledged.
std::vector<InboundFrame> arrivals(Client& c) {
  // The loop ends at the first 200 ms without a frame, so a call takes at least that long, and
  // each new frame starts the wait again. The frames are taken off the client, so calling this and
  // dropping the result clears out what earlier steps left behind.
  std::vector<InboundFrame> out;
  while (auto f = c.next(200ms)) {
    // The cursor has to be built before the frame is moved into the result, as it copies the
    // stream id and sequence from it. A frame whose stream is not the device's own is collected
    // without an acknowledgement.
    if (f->stream_id == c.device_id) c.send(proto::StreamCursor{f->stream_id, f->seq});
    out.push_back(std::move(*f));
  }
  return out;
}

// payload_as gives a null pointer when the frame holds another type, so frames of other kinds are
// passed over and do not fail the test.
template <class T>
std::size_t count_of(const std::vector<InboundFrame>& frames) {
  std::size_t n = 0;
  for (const InboundFrame& f : frames) n += payload_as<T>(f) != nullptr ? 1 : 0;
  return n;
}

// Looks at one frame only. A push still unread on the connection would be taken for the answer and
// give "(no refusal)", so a test reads its pending pushes before it calls this. It serves the
// requests refused with RequestRejected; others are refused in the error field of their own reply
// type.
std::string rejection_of(Client& c) {
  auto f = c.next();
  const auto* r = f ? payload_as<proto::RequestRejected>(*f) : nullptr;
  return r == nullptr ? "(no refusal)" : r->reason;
}

// One run takes bob from outsider to member to admin and out again, and each block relies on the
// standing the one before gave him. Refused requests are mixed in with accepted ones, so a refusal
// that changed something would show in a later reply.
TEST(RouterWorkspaces, ManagersAdministerAndEveryoneElseIsRefused) {
  Acme a;
  Client& alice = *a.alice;
  Client& bob = *a.bob;
  Client& carol = *a.carol;

  // Outsiders change nothing and read nothing; the owner adds bob, who is told.
  bob.send(proto::SetWorkspaceSettingsRequest{.workspace_id = a.ws, .directory_enabled = true});
  EXPECT_EQ(expect_reply<proto::WorkspaceSettingsSet>(bob).error, "not_authorized");
  bob.send(proto::ListWorkspaceMembersRequest{a.ws});
  EXPECT_EQ(rejection_of(bob), "not a workspace member");
  alice.send(proto::ListWorkspaceMembersRequest{"ws-none"});
  EXPECT_EQ(rejection_of(alice), "unknown workspace");
  alice.send(proto::AddToWorkspaceRequest{a.ws, "nobody", ""});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "unknown_user");
  alice.send(proto::AddToWorkspaceRequest{a.ws, a.bob_id, "emperor"});
  // Neither refused add left a membership behind: the next add of bob succeeds, where a half-made
  // one would answer "already_member".
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "unknown_role");
  // The server's clock moves 5 ms between the making of the workspace and bob's entry, so the two
  // joined_at values below must differ by exactly 5.
  a.door->clock().advance(5);
  alice.send(proto::AddToWorkspaceRequest{a.ws, a.bob_id, ""});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "");
  const auto told = expect_push<proto::WorkspaceMembershipChanged>(bob);
  // The request left the role empty, and the push shows what it became: "member".
  EXPECT_EQ(told, (proto::WorkspaceMembershipChanged{a.ws, true, "member"}));
  alice.send(proto::AddToWorkspaceRequest{a.ws, a.bob_id, "member"});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "already_member");
  bob.send(proto::ListWorkspaceMembersRequest{a.ws});
  const auto members = expect_reply<proto::WorkspaceMemberList>(bob).members;
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].user_id, "alice");
  EXPECT_EQ(members[0].role, "owner");
  EXPECT_EQ(members[1].role, "member");
  EXPECT_EQ(members[1].joined_at, members[0].joined_at + 5);

  // A member manages nothing; an admin does, but the owner's role is nobody's to change.
  bob.send(proto::SetWorkspaceRoleRequest{a.ws, "alice", "member"});
  EXPECT_EQ(expect_reply<proto::WorkspaceRoleSet>(bob).error, "not_authorized");
  bob.send(proto::ListJoinRequestsRequest{a.ws});
  EXPECT_EQ(rejection_of(bob), "not a workspace manager");
  alice.send(proto::SetWorkspaceRoleRequest{a.ws, a.bob_id, "admin"});
  EXPECT_EQ(expect_reply<proto::WorkspaceRoleSet>(alice).error, "");
  EXPECT_EQ(expect_push<proto::WorkspaceMembershipChanged>(bob).role, "admin");
  bob.send(proto::SetWorkspaceRoleRequest{a.ws, "alice", "member"});
  // As an admin bob gets past the check that stopped him with "not_authorized" above, so the same
  // request now reaches the rule that protects the owner.
  EXPECT_EQ(expect_reply<proto::WorkspaceRoleSet>(bob).error, "cannot_change_owner");
  bob.send(proto::SetWorkspaceRoleRequest{a.ws, "carol", "member"});
  EXPECT_EQ(expect_reply<proto::WorkspaceRoleSet>(bob).error, "not_a_member");
  bob.send(proto::RemoveFromWorkspaceRequest{a.ws, "alice"});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberRemoved>(bob).error, "cannot_remove_owner");

  // Settings and join rules replace the whole set; an unknown policy changes nothing.
  bob.send(proto::SetWorkspaceSettingsRequest{a.ws, false, true, false, true, "", true, true});
  EXPECT_EQ(expect_reply<proto::WorkspaceSettingsSet>(bob).error, "");
  bob.send(proto::SetWorkspaceJoinRulesRequest{a.ws, false, {"X.example", "x.example"}, "auto", "lottery"});
  // The refused request is the same as the next one but for its last field. The policy is checked
  // before the rules are accepted, and the valid request then goes through.
  EXPECT_EQ(expect_reply<proto::WorkspaceJoinRulesSet>(bob).error, "unknown_join_policy");
  bob.send(proto::SetWorkspaceJoinRulesRequest{a.ws, false, {"X.example", "x.example"}, "auto", "invite"});
  EXPECT_EQ(expect_reply<proto::WorkspaceJoinRulesSet>(bob).error, "");
  carol.send(proto::ListAllWorkspacesRequest{});
  // The refusal is compared as a whole reply, so it also proves that no workspace is listed beside
  // the error. Organisation admin is a right apart from the workspace roles; here only alice was
  // given it, through the router's options.
  EXPECT_EQ(expect_reply<proto::OrgWorkspaceList>(carol), (proto::OrgWorkspaceList{{}, "not_org_admin"}));
  alice.send(proto::ListAllWorkspacesRequest{});
  const auto all = expect_reply<proto::OrgWorkspaceList>(alice).workspaces;
  ASSERT_EQ(all.size(), 1u);
  // The member count of 2 is alice and bob. The two spellings of the domain come back as they were
  // sent, neither folded to one case nor merged.
  EXPECT_EQ(all[0], (proto::OrgWorkspace{a.ws, "acme", "Acme", "", 2, false, false, {"X.example", "x.example"}, "auto",
                                         "invite"}));

  // Channels: the open ones and the asker's secure ones; removal leaves the open one, counts the secure one
  // still pending and the channel bob owns.
  alice.send(proto::CreateConversationRequest{.id = "open:1", .kind = "open", .name = "news", .workspace_id = a.ws,
                                              .members = {a.bob_id}});
  alice.send(proto::CreateConversationRequest{.id = "ch:1", .kind = "channel", .workspace_id = a.ws,
                                              .members = {a.bob_id}});
  bob.send(proto::CreateConversationRequest{.id = "open:2", .kind = "open", .workspace_id = a.ws});
  alice.send(proto::CreateConversationRequest{.id = "ch:2", .kind = "channel", .workspace_id = a.ws});
  bob.send(proto::ListWorkspaceChannelsRequest{a.ws});
  const auto channels = expect_reply<proto::WorkspaceChannelList>(bob).channels;
  // Four channels exist in the workspace. Bob sees the open ones, open:1 and open:2, and ch:1,
  // which he belongs to; ch:2 has alice alone in it.
  ASSERT_EQ(channels.size(), 3u) << "not alice's secure channel without him";
  EXPECT_EQ(channels[0], (proto::WorkspaceChannel{"ch:1", "channel", "", "", 2, false, false}));
  EXPECT_EQ(channels[1].id, "open:1");
  alice.send(proto::RemoveFromWorkspaceRequest{a.ws, a.bob_id});
  const auto removed = expect_reply<proto::WorkspaceMemberRemoved>(alice);
  // Bob was in three channels, yet the counts add up to four, because open:2 counts twice: with
  // open:1 it makes the 2 open ones, and it is also the 1 he owns. The remaining 1 is the secure
  // channel ch:1.
  EXPECT_EQ(removed, (proto::WorkspaceMemberRemoved{"", 2, 1, 1}));
  // This push must be read before the next refusal is checked, since rejection_of takes whichever
  // frame comes first.
  EXPECT_FALSE(expect_push<proto::WorkspaceMembershipChanged>(bob).is_member);
  bob.send(proto::ListWorkspaceChannelsRequest{a.ws});
  EXPECT_EQ(rejection_of(bob), "not a workspace member");
  alice.send(proto::RemoveFromWorkspaceRequest{a.ws, a.bob_id});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberRemoved>(alice).error, "not_a_member");
}

// Two separate switches keep a member out of the directory: a manager hides bob, and carol opts
// out in her own profile. The test sets one on each of them, then compares the listing a manager
// gets with the one a member gets.
TEST(RouterWorkspaces, TheDirectoryShowsManagersEveryoneAndOthersTheVisible) {
  Acme a;
  Client& alice = *a.alice;
  Client& bob = *a.bob;
  // Each turn reads both alice's reply and the new member's push, so no membership notice is left
  // over for the checks that follow.
  for (Client* added : {a.bob.get(), a.carol.get()}) {
    alice.send(proto::AddToWorkspaceRequest{a.ws, added == a.bob.get() ? a.bob_id : "carol", "member"});
    EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "");
    EXPECT_TRUE(expect_push<proto::WorkspaceMembershipChanged>(*added).is_member);
  }
  a.carol->send(proto::SetProfileRequest{.profile = proto::UserProfile{.not_in_directory = true}});
  (void)expect_reply<proto::ProfileSet>(*a.carol);
  a.carol->send(proto::SetDisplayNameRequest{"Carol C"});
  (void)expect_reply<proto::DisplayNameSet>(*a.carol);
  bob.send(proto::ListWorkspaceDirectoryRequest{a.ws});
  // No settings have been sent for this workspace yet, so this also fixes the starting state: the
  // directory is off until a manager turns it on.
  EXPECT_EQ(expect_reply<proto::WorkspaceDirectory>(bob).error, "directory_disabled");
  alice.send(proto::SetWorkspaceSettingsRequest{.workspace_id = a.ws, .directory_enabled = true});
  EXPECT_EQ(expect_reply<proto::WorkspaceSettingsSet>(alice).error, "");
  bob.send(proto::SetDirectoryHiddenRequest{a.ws, "alice", true});
  EXPECT_EQ(expect_reply<proto::DirectoryHiddenSet>(bob).error, "not_authorized");
  alice.send(proto::SetDirectoryHiddenRequest{a.ws, "dave", true});
  EXPECT_EQ(expect_reply<proto::DirectoryHiddenSet>(alice).error, "not_a_member");
  alice.send(proto::SetDirectoryHiddenRequest{a.ws, a.bob_id, true});
  EXPECT_EQ(expect_reply<proto::DirectoryHiddenSet>(alice).error, "");

  alice.send(proto::ListWorkspaceDirectoryRequest{a.ws});
  const auto managed = expect_reply<proto::WorkspaceDirectory>(alice);
  EXPECT_TRUE(managed.can_manage);
  // The manager's listing leaves nobody out. It marks bob and carol with the reason others may not
  // see them, so a manager can find a hidden member and unhide them.
  ASSERT_EQ(managed.entries.size(), 3u);
  EXPECT_EQ(managed.entries[0].user_id, "alice");
  // Alice never set a profile, and the entry says so with an empty optional instead of a blank
  // profile.
  EXPECT_FALSE(managed.entries[0].profile.has_value());
  EXPECT_TRUE(managed.entries[1].hidden_by_admin);
  EXPECT_EQ(managed.entries[2].display_name, "Carol C");
  EXPECT_TRUE(managed.entries[2].opted_out);
  bob.send(proto::ListWorkspaceDirectoryRequest{a.ws});
  const auto seen = expect_reply<proto::WorkspaceDirectory>(bob);
  EXPECT_FALSE(seen.can_manage);
  ASSERT_EQ(seen.entries.size(), 2u) << "carol opted out; bob sees himself though hidden";
  EXPECT_EQ(seen.entries[1].user_id, a.bob_id);

  // Where the workspace restricts opting out, carol shows; unhiding shows bob again.
  alice.send(proto::SetWorkspaceSettingsRequest{.workspace_id = a.ws, .directory_enabled = true,
                                                .restrict_directory_opt_out = true});
  EXPECT_EQ(expect_reply<proto::WorkspaceSettingsSet>(alice).error, "");
  alice.send(proto::SetDirectoryHiddenRequest{a.ws, a.bob_id, false});
  EXPECT_EQ(expect_reply<proto::DirectoryHiddenSet>(alice).error, "");
  a.carol->send(proto::ListWorkspaceDirectoryRequest{a.ws});
  const auto restricted = expect_reply<proto::WorkspaceDirectory>(*a.carol);
  EXPECT_TRUE(restricted.restrict_opt_out);
  ASSERT_EQ(restricted.entries.size(), 3u);
  // Carol's profile still holds her opt-out, but while the restriction is on the entry reports it
  // as false. The listing gives the effect of the setting, not the stored wish.
  EXPECT_FALSE(restricted.entries[2].opted_out);

  // The search: a workspace's members for a member, every registered user without one.
  bob.send(proto::SearchUsersRequest{a.ws, "CAROL"});
  // The query is in capitals and the id and name are not, so the match ignores case.
  const auto found = expect_reply<proto::UserSearchResult>(bob).matches;
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], (proto::UserMatch{"carol", "Carol C", ""}));
  alice.send(proto::RemoveFromWorkspaceRequest{a.ws, "carol"});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberRemoved>(alice).error, "");
  EXPECT_FALSE(expect_push<proto::WorkspaceMembershipChanged>(*a.carol).is_member);
  a.carol->send(proto::SearchUsersRequest{a.ws, ""});
  EXPECT_EQ(expect_reply<proto::UserSearchResult>(*a.carol).error, "not_a_member");
  a.carol->send(proto::SearchUsersRequest{"", "example"});
  // With no workspace id the search needs no membership, so carol may still ask after her removal.
  // Of the three registered users only bob has "example" in his id.
  EXPECT_EQ(expect_reply<proto::UserSearchResult>(*a.carol).matches.size(), 1u);
}

// Bob and carol start outside and try the ways in one after another: a token that admits at once,
// a token that queues a request, a request by slug, and an addressed invitation. Ids and tokens
// from earlier replies are used again later, so the blocks cannot be reordered.
TEST(RouterWorkspaces, TokensInvitationsAndJoinRequestsLetPeopleIn) {
  Acme a;
  Client& alice = *a.alice;
  Client& bob = *a.bob;
  Client& carol = *a.carol;

  // A token of one use: previewed by anyone, redeemed once, then used up; an outsider mints none.
  bob.send(proto::MintInviteRequest{a.ws, 60, 0, ""});
  EXPECT_EQ(expect_reply<proto::InviteMinted>(bob).error, "not_authorized");
  alice.send(proto::MintInviteRequest{a.ws, 60, 0, "maybe"});
  EXPECT_EQ(expect_reply<proto::InviteMinted>(alice).error, "unknown_admit_mode");
  alice.send(proto::MintInviteRequest{a.ws, 60, 0, ""});
  const auto minted = expect_reply<proto::InviteMinted>(alice);
  // The lifetime is given in seconds and the expiry in milliseconds: 60 becomes now + 60000. The
  // zero uses and the empty mode of the request come back as their defaults, 1 and "join".
  EXPECT_EQ(minted.expires_at, a.door->clock().now_ms() + 60000);
  EXPECT_EQ(minted.max_uses, 1);
  EXPECT_EQ(minted.admit_mode, "join");
  carol.send(proto::PreviewInviteRequest{minted.token});
  const auto preview = expect_reply<proto::InvitePreview>(carol);
  EXPECT_EQ(preview.workspace_name, "Acme");
  EXPECT_EQ(preview.status, "active");
  bob.send(proto::RedeemInviteRequest{minted.token});
  EXPECT_EQ(expect_reply<proto::InviteRedeemed>(bob), (proto::InviteRedeemed{a.ws, "", "joined", 0}));
  carol.send(proto::RedeemInviteRequest{minted.token});
  EXPECT_EQ(expect_reply<proto::InviteRedeemed>(carol).error, "used_up");

  // A member mints while the workspace lets members invite; a token for asking queues a join request;
  // tokens expire and can be revoked by their maker.
  bob.send(proto::MintInviteRequest{a.ws, 0, -1, "request"});
  const auto asking = expect_reply<proto::InviteMinted>(bob);
  EXPECT_EQ(asking.error, "");
  // A limit of -1 is kept as it is, unlike 0, which became 1 above. The lifetime of 0 does not
  // mean expired at once either, as carol redeems this token right after.
  EXPECT_EQ(asking.max_uses, -1);
  carol.send(proto::RedeemInviteRequest{asking.token});
  const auto pending = expect_reply<proto::InviteRedeemed>(carol);
  EXPECT_EQ(pending.status, "pending");
  EXPECT_NE(pending.request_id, 0u);
  carol.send(proto::RedeemInviteRequest{asking.token});
  EXPECT_EQ(expect_reply<proto::InviteRedeemed>(carol).error, "already_requested");
  alice.send(proto::MintInviteRequest{a.ws, 1, 5, "join"});
  const auto brief = expect_reply<proto::InviteMinted>(alice);
  // The token lives 1 second and the clock moves exactly 1000 ms, so this tests the edge: a token
  // is already expired at the millisecond of its expiry. The uses it has left do not help.
  a.door->clock().advance(1000);
  carol.send(proto::RedeemInviteRequest{brief.token});
  EXPECT_EQ(expect_reply<proto::InviteRedeemed>(carol).error, "expired");
  carol.send(proto::RevokeInviteRequest{asking.token});
  EXPECT_EQ(expect_reply<proto::InviteRevoked>(carol).error, "not_authorized");
  // Bob is a plain member here, so it is having minted the token that lets him revoke it; carol,
  // who only redeemed it, was refused.
  bob.send(proto::RevokeInviteRequest{asking.token});
  EXPECT_EQ(expect_reply<proto::InviteRevoked>(bob).error, "");
  alice.send(proto::ListInvitesRequest{a.ws});
  const auto tokens = expect_reply<proto::InviteList>(alice).invites;
  // Five mints were tried so far and two were refused, which leaves three tokens, listed in the
  // order they were minted: the used one, the revoked one and the expired one. Expired and revoked
  // tokens stay in the list.
  ASSERT_EQ(tokens.size(), 3u);
  EXPECT_TRUE(tokens[0].redeemed);
  EXPECT_EQ(tokens[0].uses, 1);
  EXPECT_TRUE(tokens[1].revoked);
  bob.send(proto::ListInvitesRequest{a.ws});
  EXPECT_EQ(rejection_of(bob), "not a workspace manager");
  alice.send(proto::SetWorkspaceSettingsRequest{.workspace_id = a.ws, .restrict_invite_member = true});
  EXPECT_EQ(expect_reply<proto::WorkspaceSettingsSet>(alice).error, "");
  bob.send(proto::MintInviteRequest{a.ws, 0, 0, ""});
  EXPECT_EQ(expect_reply<proto::InviteMinted>(bob).error, "not_authorized");

  // Join requests: alice decides carol's once; a second decision is refused.
  alice.send(proto::ListJoinRequestsRequest{a.ws});
  const auto requests = expect_reply<proto::JoinRequestList>(alice).requests;
  // Carol redeemed the asking token twice, but the second try was refused and added no request.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].user_id, "carol");
  EXPECT_EQ(requests[0].status, "pending");
  bob.send(proto::DecideJoinRequestRequest{pending.request_id, true});
  EXPECT_EQ(expect_reply<proto::JoinRequestDecided>(bob).error, "not_authorized");
  alice.send(proto::DecideJoinRequestRequest{pending.request_id, false});
  EXPECT_EQ(expect_reply<proto::JoinRequestDecided>(alice).error, "");
  // The second decision is the opposite of the first, so accepting it would have let carol in
  // after she was turned down.
  alice.send(proto::DecideJoinRequestRequest{pending.request_id, true});
  EXPECT_EQ(expect_reply<proto::JoinRequestDecided>(alice).error, "already_decided");
  carol.send(proto::RequestJoinRequest{"acme", "please"});
  EXPECT_EQ(expect_reply<proto::JoinRequestQueued>(carol).error, "not_joinable") << "by invitation only";
  alice.send(proto::SetWorkspaceJoinRulesRequest{a.ws, false, {}, "", "request"});
  EXPECT_EQ(expect_reply<proto::WorkspaceJoinRulesSet>(alice).error, "");
  carol.send(proto::ListJoinableWorkspacesRequest{});
  EXPECT_EQ(expect_reply<proto::JoinableWorkspaceList>(carol).workspaces,
            (std::vector<proto::JoinableWorkspace>{{a.ws, "acme", "Acme", "", 2, "request", false}}));
  carol.send(proto::RequestJoinRequest{"acme", "please"});
  const auto queued = expect_reply<proto::JoinRequestQueued>(carol);
  // The request declined earlier does not bar carol from asking again once the join policy allows
  // it.
  EXPECT_EQ(queued.error, "");
  alice.send(proto::DecideJoinRequestRequest{queued.request_id, true});
  EXPECT_EQ(expect_reply<proto::JoinRequestDecided>(alice).error, "");
  EXPECT_EQ(expect_push<proto::WorkspaceMembershipChanged>(carol).role, "member");
  carol.send(proto::ListJoinableWorkspacesRequest{});
  EXPECT_TRUE(expect_reply<proto::JoinableWorkspaceList>(carol).workspaces.empty());

  // Invitations: addressed to one user, answered by that user alone, once.
  alice.send(proto::RemoveFromWorkspaceRequest{a.ws, a.bob_id});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberRemoved>(alice).error, "");
  (void)expect_push<proto::WorkspaceMembershipChanged>(bob);
  alice.send(proto::InviteUserToWorkspaceRequest{a.ws, "carol", "", ""});
  EXPECT_EQ(expect_reply<proto::WorkspaceInvitationSent>(alice).error, "already_member");
  alice.send(proto::InviteUserToWorkspaceRequest{a.ws, a.bob_id, "guest", "come back"});
  const std::uint64_t invitation = expect_reply<proto::WorkspaceInvitationSent>(alice).invitation_id;
  alice.send(proto::InviteUserToWorkspaceRequest{a.ws, a.bob_id, "guest", "again"});
  // An open invitation blocks a second one to the same user. Bob's list below still has the first
  // message, "come back", so the refused one did not overwrite it.
  EXPECT_EQ(expect_reply<proto::WorkspaceInvitationSent>(alice).error, "already_invited");
  carol.send(proto::RespondToInvitationRequest{invitation, true});
  EXPECT_EQ(expect_reply<proto::InvitationResponded>(carol).error, "not_invitee");
  bob.send(proto::ListMyInvitationsRequest{});
  const auto mine = expect_reply<proto::MyInvitationList>(bob).invitations;
  ASSERT_EQ(mine.size(), 1u);
  EXPECT_EQ(mine[0].invited_by, "alice");
  EXPECT_EQ(mine[0].message, "come back");
  bob.send(proto::RespondToInvitationRequest{invitation, true});
  EXPECT_EQ(expect_reply<proto::InvitationResponded>(bob), (proto::InvitationResponded{a.ws, ""}));
  // The second answer is a refusal of what bob has accepted. It changes nothing: the invitation is
  // listed as "accepted" and he is still a member below.
  bob.send(proto::RespondToInvitationRequest{invitation, false});
  EXPECT_EQ(expect_reply<proto::InvitationResponded>(bob).error, "already_decided");
  alice.send(proto::RevokeWorkspaceInvitationRequest{invitation});
  EXPECT_EQ(expect_reply<proto::WorkspaceInvitationRevoked>(alice).error, "already_decided");
  alice.send(proto::ListWorkspaceInvitationsRequest{a.ws});
  const auto sent = expect_reply<proto::WorkspaceInvitationList>(alice).invitations;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].status, "accepted");
  bob.send(proto::ListWorkspacesRequest{});
  // The role comes from the invitation, not from the default "member".
  EXPECT_EQ(expect_reply<proto::WorkspaceList>(bob).workspaces.at(0).your_role, "guest");
}

// The right to rename is tried from each side: bob as plain member, as owner and as workspace
// admin, and carol as a stranger. The error tells the cases apart, with "not_authorized" for a
// member lacking the right and "not_a_member" for someone outside.
TEST(RouterWorkspaces, AChannelIsRenamedByItsOwnerItsAdminsAndItsWorkspacesManagers) {
  Acme a;
  Client& alice = *a.alice;
  Client& bob = *a.bob;
  alice.send(proto::AddToWorkspaceRequest{a.ws, a.bob_id, "member"});
  EXPECT_EQ(expect_reply<proto::WorkspaceMemberAdded>(alice).error, "");
  (void)expect_push<proto::WorkspaceMembershipChanged>(bob);
  alice.send(proto::CreateConversationRequest{.id = "ch:1", .kind = "channel", .name = "general",
                                              .workspace_id = a.ws, .members = {a.bob_id}});
  bob.send(proto::CreateConversationRequest{.id = "open:1", .kind = "open", .name = "news"});
  bob.send(proto::CreateConversationRequest{.id = "dm:1", .kind = "dm", .peer = "alice"});

  // A member renames only what they own; a DM is no channel, and an outsider is no member.
  bob.send(proto::RenameChannelRequest{"ch:1", "mine"});
  EXPECT_EQ(expect_reply<proto::ChannelRenamed>(bob).error, "not_authorized");
  bob.send(proto::RenameChannelRequest{"open:1", "headlines"});
  EXPECT_EQ(expect_reply<proto::ChannelRenamed>(bob), (proto::ChannelRenamed{"open:1", "headlines", ""}));
  bob.send(proto::RenameChannelRequest{"dm:1", "us"});
  // Bob made this conversation himself, so the refusal comes from its kind and not from his
  // rights.
  EXPECT_EQ(expect_reply<proto::ChannelRenamed>(bob).error, "unknown_channel");
  a.carol->send(proto::RenameChannelRequest{"ch:1", "theirs"});
  EXPECT_EQ(expect_reply<proto::ChannelRenamed>(*a.carol).error, "not_a_member");

  // Made an admin of the workspace, bob renames its secure channel; the listing shows the name.
  alice.send(proto::SetWorkspaceRoleRequest{a.ws, a.bob_id, "admin"});
  EXPECT_EQ(expect_reply<proto::WorkspaceRoleSet>(alice).error, "");
  (void)expect_push<proto::WorkspaceMembershipChanged>(bob);
  bob.send(proto::RenameChannelRequest{"ch:1", "town-square"});
  EXPECT_EQ(expect_reply<proto::ChannelRenamed>(bob), (proto::ChannelRenamed{"ch:1", "town-square", ""}));
  alice.send(proto::ListWorkspaceChannelsRequest{a.ws});
  // Index 0 is enough, as ch:1 is the only channel in the workspace; open:1 was created without a
  // workspace id.
  EXPECT_EQ(expect_reply<proto::WorkspaceChannelList>(alice).channels.at(0).name, "town-square");

  // The conversation list names the organisation's admin so and everyone else a member.
  alice.send(proto::ListConversationsRequest{});
  EXPECT_EQ(expect_reply<proto::ConversationList>(alice).self_role, "admin");
  bob.send(proto::ListConversationsRequest{});
  // Bob is an admin of the workspace by now and still gets "member": self_role follows the
  // organisation's admins, not the workspace roles.
  EXPECT_EQ(expect_reply<proto::ConversationList>(bob).self_role, "member");
}

class RouterEndingRewrite : public ::testing::TestWithParam<DoorKind> {};

// A rewrite that leaves a frame without payload ends the device's connection where the frame would have
// gone; the device's stream keeps what was queued, and its next connection is served again.
TEST_P(RouterEndingRewrite, EndsTheConnectionInPlaceOfTheFrame) {
  auto door = make_door(GetParam());
  auto bob = door->connect();
  register_as(*bob, "bob");
  // The rewrite is tied to the device id, not to a connection. It empties workspace lists only and
  // lets other frames through, so the conversation list asked for after the reconnect arrives
  // although the rewrite is still in place.
  door->router().rewrite_frames_to(bob->device_id, [](proto::StreamFrame& f) {
    if (f.payload && f.payload->get_if<proto::WorkspaceList>() != nullptr) f.payload.reset();
  });
  bob->send(proto::ListWorkspacesRequest{});
  EXPECT_FALSE(bob->next().has_value()) << "the link ends instead";
  // next() also comes back empty when nothing arrives in time, so the check above could pass on
  // mere silence. This one shows that the link really closed.
  EXPECT_TRUE(bob->transport->is_closed());
  auto again = door->connect();
  // The new connection takes up the old device id, which makes it the same device to the server;
  // no new registration is needed to be served as bob.
  hello(*again, bob->device_id);
  again->send(proto::ListConversationsRequest{});
  EXPECT_EQ(expect_reply<proto::ConversationList>(*again).self_user, "bob");
}

INSTANTIATE_TEST_SUITE_P(Doors, RouterEndingRewrite, ::testing::Values(DoorKind::in_process, DoorKind::ws),
                         [](const auto& info) { return door_name(info.param); });

// An organisation whose administrators never changed its settings has read receipts, typing notices and
// link previews on, and nothing else. A reader who hides their receipts is told as a receipt to nobody,
// neither as a push nor in the listing.
TEST(RouterWorkspaces, AnUnchangedOrganisationHasReceiptsTypingAndPreviewsOnAndAHiddenReaderIsListedToNobody) {
  Acme a;
  Client& alice = *a.alice;
  Client& bob = *a.bob;
  alice.send(proto::GetOrgSettingsRequest{});
  const proto::OrgSettings fresh = expect_reply<proto::OrgSettingsResult>(alice).settings.value_or(proto::OrgSettings{});
  EXPECT_TRUE(fresh.read_receipts_enabled && fresh.typing_indicators_enabled && fresh.link_previews_enabled);
  EXPECT_FALSE(fresh.giphy_enabled || fresh.reporting_enabled || fresh.private_presence_enabled || fresh.read_only_enabled ||
               fresh.message_backup_enabled);

  alice.send(proto::AddToWorkspaceRequest{a.ws, a.bob_id, ""});
  alice.send(proto::CreateConversationRequest{.id = "ch:ops", .kind = "channel", .workspace_id = a.ws, .members = {a.bob_id}});
  // The replies and pushes from the setup are cleared on both sides, so the counts below cover
  // only what bob's cursor causes.
  arrivals(alice);
  arrivals(bob);
  bob.send(proto::SetReadCursorRequest{"ch:ops", 10});
  EXPECT_EQ(count_of<proto::ReadReceipt>(arrivals(alice)), 1u);
  alice.send(proto::ListReadReceiptsRequest{"ch:ops"});
  EXPECT_EQ(expect_reply<proto::ReadReceiptList>(alice).receipts.size(), 1u);

  bob.send(proto::SetProfileRequest{proto::UserProfile{.hide_read_receipts = true}});
  arrivals(bob);
  // The cursor moves on from 10 to 20, so there is news to tell. The missing receipt is then due
  // to the profile and not to a cursor that stood still.
  bob.send(proto::SetReadCursorRequest{"ch:ops", 20});
  EXPECT_EQ(count_of<proto::ReadReceipt>(arrivals(alice)), 0u);
  alice.send(proto::ListReadReceiptsRequest{"ch:ops"});
  // The receipt that was listed for the cursor at 10 is gone too: hiding covers what was visible
  // before, not just later reading.
  EXPECT_TRUE(expect_reply<proto::ReadReceiptList>(alice).receipts.empty()) << "a reader who hides their receipts";
}

}  // namespace
}  // namespace velnor::test_server::testing
