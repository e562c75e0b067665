// The router's open-channel administration: who may change a channel's members and settings, and that a
// refused change leaves the channel as it was.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testing/server/tests/door_fixture.h"

namespace velnor::test_server::testing {
namespace {

const std::string kTown = "open:town";

/// The error text of the reply of kind `Reply` that `c` gets next.
template <class Reply>
std::string error_of(Client& c) {
  return expect_reply<Reply>(c).error;
}

/// The channel `conv` as the router lists it to `c`.
proto::ConversationMeta listed(Client& c, const std::string& conv) {
  c.send(proto::ListOpenChannelsRequest{});
  for (const proto::ConversationMeta& m : expect_reply<proto::OpenChannelList>(c).channels) {
    if (m.id == conv) return m;
  }
  ADD_FAILURE() << conv << " is not listed";
  return {};
}

// Alice owns the channel, Bob moderates it, Carol and Dave are members; Carol has a workspace of her own.
struct Town {
  Town() {
    register_as(*alice, "alice");
    register_as(*bob, "bob");
    register_as(*carol, "carol");
    register_as(*dave, "dave");
    alice->send(proto::CreateConversationRequest{.id = kTown, .kind = "open", .members = {"bob", "carol", "dave"}});
    alice->send(proto::SetChannelRoleRequest{kTown, "bob", "moderator"});
    EXPECT_EQ(error_of<proto::ChannelRoleSet>(*alice), "");
    for (Client* told : {bob.get(), carol.get(), dave.get()}) expect_push<proto::ChannelRoleSet>(*told);
    carol->send(proto::CreateWorkspaceRequest{.slug = "quay", .name = "Quay", .icon = "q"});
    quay = expect_reply<proto::WorkspaceCreated>(*carol).id;
  }
  std::unique_ptr<Door> door = make_door(DoorKind::in_process);
  std::unique_ptr<Client> alice = door->connect();
  std::unique_ptr<Client> bob = door->connect();
  std::unique_ptr<Client> carol = door->connect();
  std::unique_ptr<Client> dave = door->connect();
  std::string quay;
};

TEST(RouterOpenChannelAdmin, EachChangeNeedsItsRightAndARefusedOneChangesNothing) {
  Town t;
  const proto::ConversationMeta before = listed(*t.alice, kTown);
  using Answer = std::function<std::string(Client&)>;
  const Answer removed = error_of<proto::OpenMemberRemoved>;
  const Answer blocked = error_of<proto::OpenMemberBlocked>;
  struct Case {
    const char* what;
    Client* asker;
    proto::Request request;
    Answer answer;
  };
  // Every change a member tries, and the settings a moderator tries, are refused.
  const std::vector<Case> refused = {
      {"a member adds", t.carol.get(), proto::AddOpenMemberRequest{kTown, "dave"}, error_of<proto::OpenMemberAdded>},
      {"a member removes another", t.carol.get(), proto::RemoveOpenMemberRequest{kTown, "dave"}, removed},
      {"a member removes the owner", t.carol.get(), proto::RemoveOpenMemberRequest{kTown, "alice"}, removed},
      {"a member blocks the owner", t.carol.get(), proto::BlockOpenMemberRequest{kTown, "alice"}, blocked},
      {"a member unblocks", t.carol.get(), proto::UnblockOpenMemberRequest{kTown, "dave"}, blocked},
      {"a member lists the blocked", t.carol.get(), proto::ListBlockedOpenMembersRequest{kTown},
       error_of<proto::BlockedOpenMembers>},
      {"a member archives", t.carol.get(), proto::SetOpenChannelArchivedRequest{kTown, true},
       error_of<proto::OpenChannelArchivedSet>},
      {"a member sets the admission", t.carol.get(), proto::SetOpenChannelAdmissionRequest{kTown, "invite"},
       error_of<proto::OpenChannelAdmissionSet>},
      {"a member sets auto-join", t.carol.get(), proto::SetOpenChannelAutoJoinRequest{kTown, true},
       error_of<proto::OpenChannelAutoJoinSet>},
      {"a member moves it into her workspace", t.carol.get(), proto::TransferOpenChannelRequest{kTown, t.quay, "drop"},
       error_of<proto::OpenChannelTransferred>},
      {"a moderator archives", t.bob.get(), proto::SetOpenChannelArchivedRequest{kTown, true},
       error_of<proto::OpenChannelArchivedSet>},
      {"a moderator moves it", t.bob.get(), proto::TransferOpenChannelRequest{kTown, t.quay, "drop"},
       error_of<proto::OpenChannelTransferred>},
  };
  for (const Case& c : refused) {
    c.asker->send(c.request);
    EXPECT_EQ(c.answer(*c.asker), "not_authorized") << c.what;
  }
  // Nobody takes the owner out.
  t.bob->send(proto::RemoveOpenMemberRequest{kTown, "alice"});
  EXPECT_EQ(removed(*t.bob), "cannot_remove_owner");
  t.bob->send(proto::BlockOpenMemberRequest{kTown, "alice"});
  EXPECT_EQ(blocked(*t.bob), "cannot_block_owner");
  EXPECT_EQ(listed(*t.alice, kTown), before) << "a refused change changes nothing";

  // A moderator manages the members; the owner the settings; a member takes only herself out.
  t.bob->send(proto::BlockOpenMemberRequest{kTown, "dave"});
  EXPECT_EQ(blocked(*t.bob), "");
  t.bob->send(proto::UnblockOpenMemberRequest{kTown, "dave"});
  EXPECT_EQ(blocked(*t.bob), "");
  t.bob->send(proto::AddOpenMemberRequest{kTown, "dave"});
  EXPECT_EQ(error_of<proto::OpenMemberAdded>(*t.bob), "");
  t.alice->send(proto::SetOpenChannelArchivedRequest{kTown, true});
  EXPECT_EQ(error_of<proto::OpenChannelArchivedSet>(*t.alice), "");
  t.carol->send(proto::RemoveOpenMemberRequest{kTown, "carol"});
  EXPECT_EQ(removed(*t.carol), "");
  const proto::ConversationMeta after = listed(*t.alice, kTown);
  EXPECT_EQ(after.member_users, (std::vector<std::string>{"alice", "bob", "dave"}));
  EXPECT_TRUE(after.archived);
}

}  // namespace
}  // namespace velnor::test_server::testing
