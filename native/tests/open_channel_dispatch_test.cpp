// The open-channel arms: each carries its payload into its request, in the payload's order, and its
// operation's result (or error text) into its reply.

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
using Strings = std::vector<string>;

// Looks up the i-th sent request and returns it as the type the caller expects, so that a test can
// compare it field by field. Indexes count from 0 in sending order; at() throws when i is past the
// last frame.
template <class Request>
const Request& sent_as(const CoreFixture& f, std::size_t i) {
  const auto* r = f.transport->sent_frames().at(i).request->get_if<Request>();
  // EXPECT rather than ASSERT, because ASSERT returns without a value and so compiles only in a
  // void function. For a request compared with its own default, such as ListOpenChannelsRequest{},
  // this type check is what catches a wrong request.
  EXPECT_NE(r, nullptr) << "request " << i;
  // After a mismatch the caller still gets a valid reference: the static outlives the call, so the
  // comparison there runs on a default request instead of through a null pointer.
  static const Request none{};
  return r != nullptr ? *r : none;
}

TEST(OpenChannelArms, AdministrationAndModeration) {
  CoreFixture f;
  // One reply is scripted although the join sends two requests, the join itself (index 0) and the
  // listing (index 1).
  f.transport->on_send({frame_of(proto::OpenChannelList{})});  // the listing the join reads its record from
  EXPECT_TRUE(serve<commands::JoinOpenChannel>(*f.state, string("open:a")));
  // The reply's name differs from the one asked for, so "Confirmed" below can only have come from
  // the reply, while request 2 must still hold "asked".
  f.transport->on_send({frame_of(proto::ChannelRenamed{"open:a", "Confirmed", ""})});
  EXPECT_EQ(serve<commands::RenameChannel>(*f.state, string("open:a"), string("asked")).value(), "Confirmed");
  // The two lists hold different ids, so a result that swapped dropped and invited would fail.
  f.transport->on_send({frame_of(proto::OpenChannelTransferred{"open:a", "w2", {"d"}, {"i"}, ""})});
  auto transferred = serve<commands::TransferOpenChannel>(*f.state, string("open:a"), string("w2"), string("keep"));
  EXPECT_EQ(transferred.value().dropped, Strings{"d"});
  EXPECT_EQ(transferred.value().invited, Strings{"i"});
  // The closing text makes this reply a failure, even though the flag before it is true.
  f.transport->on_send({frame_of(proto::MemberMuted{"open:a", "u1", true, 0, "", "not a member"})});
  EXPECT_EQ(serve<commands::MuteMember>(*f.state, string("open:a"), string("u1"), std::uint32_t{60}, string("spam"))
                .error(),
            "not a member");
  f.transport->on_send({frame_of(proto::ChannelModeSet{"open:a", true, false, true, ""})});
  EXPECT_TRUE(serve<commands::SetChannelMode>(*f.state, string("open:a"), true, false, true));
  f.transport->on_send({frame_of(proto::BlockedOpenMembers{"open:a", {"u2", "u3"}, ""})});
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments; a
  // one-element list such as Strings{"d"} does without them.
  EXPECT_EQ(serve<commands::ListBlockedOpenMembers>(*f.state, string("open:a")).value(), (Strings{"u2", "u3"}));
  // Both users are in the reply: "u2", who was asked for, and "u1", which is the one the operation
  // answers with.
  f.transport->on_send({frame_of(proto::ChannelOwnershipTransferred{"open:a", "u2", "u1", "admin", ""})});
  EXPECT_EQ(
      serve<commands::TransferChannelOwnership>(*f.state, string("open:a"), string("u2"), string("admin")).value(),
      "u1");
  // A bare rejection has no text of its own here, so the expected error is built from the
  // operation's description in parentheses.
  f.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(serve<commands::SetOpenChannelAutoJoin>(*f.state, string("open:a"), true).error(),
            "request refused (set open channel auto-join)");

  // Two sends for the join and one for each of the seven later commands make 9. Stopping here on a
  // wrong count keeps the indexes below meaningful, since one extra send would shift all that
  // follow it.
  ASSERT_EQ(f.transport->sent_frames().size(), 9u);
  EXPECT_EQ(sent_as<proto::JoinOpenChannelRequest>(f, 0), (proto::JoinOpenChannelRequest{"open:a"}));
  EXPECT_EQ(sent_as<proto::ListOpenChannelsRequest>(f, 1), proto::ListOpenChannelsRequest{});
  EXPECT_EQ(sent_as<proto::RenameChannelRequest>(f, 2), (proto::RenameChannelRequest{"open:a", "asked"}));
  EXPECT_EQ(sent_as<proto::TransferOpenChannelRequest>(f, 3),
            (proto::TransferOpenChannelRequest{"open:a", "w2", "keep"}));
  EXPECT_EQ(sent_as<proto::MuteMemberRequest>(f, 4), (proto::MuteMemberRequest{"open:a", "u1", 60, "spam"}));
  EXPECT_EQ(sent_as<proto::SetChannelModeRequest>(f, 5), (proto::SetChannelModeRequest{"open:a", true, false, true}));
  EXPECT_EQ(sent_as<proto::TransferChannelOwnershipRequest>(f, 7),
            (proto::TransferChannelOwnershipRequest{"open:a", "u2", "admin"}));
  EXPECT_EQ(sent_as<proto::SetOpenChannelAutoJoinRequest>(f, 8),
            (proto::SetOpenChannelAutoJoinRequest{"open:a", true}));
  // The join stored the channel although the listing it read was empty, and none of the later
  // commands added or removed an entry.
  EXPECT_EQ(f.store->conversations, (Strings{"open:a"}));
}

TEST(OpenChannelArms, CreateAndList) {
  CoreFixture f;
  // Creating a channel makes three sends: create, join, listing. The first two get no frames back,
  // so the reply for the listing has to be scripted third.
  f.transport->on_send({});
  f.transport->on_send({});
  f.transport->on_send({frame_of(proto::OpenChannelList{})});  // read by the join
  const auto id = serve<commands::CreateOpenChannel>(*f.state, string("general"), string("w1"));
  // The assertion ends the test before *id is read from a failed result; the error text is
  // evaluated only in that case.
  ASSERT_TRUE(id) << id.error();
  // No reply carried an id, so it was made on this side; request 0 below must hold the same one.
  EXPECT_TRUE(id->starts_with("open:"));
  EXPECT_EQ(f.store->conversations, Strings{*id});
  proto::ConversationMeta listed;
  listed.id = "open:b";
  listed.name = "B";
  // Set only so that the check below can show it being dropped: the listing passes on id and name
  // but returns this field empty.
  listed.unsecured_invitee = "u9";
  f.transport->on_send({frame_of(proto::OpenChannelList{{listed}})});
  const auto channels = serve<commands::ListOpenChannels>(*f.state);
  ASSERT_TRUE(channels) << channels.error();
  ASSERT_EQ(channels->size(), 1u);
  EXPECT_EQ(channels->at(0).id, "open:b");
  EXPECT_EQ(channels->at(0).name, "B");
  EXPECT_EQ(channels->at(0).unsecured_invitee, "");
  f.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(serve<commands::ListOpenChannels>(*f.state).error(), "request refused (open channels)");

  // Three sends from the creation, then one for the successful listing and one for the refused
  // one.
  ASSERT_EQ(f.transport->sent_frames().size(), 5u);
  // The name lands in the third field and "w1" in the sixth; the fields between them, which the
  // command has no arguments for, stay empty.
  EXPECT_EQ(sent_as<proto::CreateConversationRequest>(f, 0),
            (proto::CreateConversationRequest{*id, "open", "general", "", "", "w1", {}}));
  EXPECT_EQ(sent_as<proto::JoinOpenChannelRequest>(f, 1), (proto::JoinOpenChannelRequest{*id}));
  EXPECT_EQ(sent_as<proto::ListOpenChannelsRequest>(f, 2), proto::ListOpenChannelsRequest{});
  EXPECT_EQ(sent_as<proto::ListOpenChannelsRequest>(f, 3), proto::ListOpenChannelsRequest{});
}

TEST(OpenChannelArms, ThreadsDecorationsAndPages) {
  CoreFixture f;
  // The reply confirms one of the two messages asked for. The result must follow the reply, with
  // "m1" and a count of 1, while request 0 still carries both ids.
  f.transport->on_send({frame_of(proto::MessagesRerouted{"open:a", "open:b", {"m1"}, 1, "", "r"})});
  auto rerouted = serve<commands::RerouteMessages>(*f.state, string("open:a"), string("open:b"), Strings{"m1", "m2"},
                                                   string("n"), string("t"), true);
  EXPECT_EQ(rerouted.value().moved_ids, Strings{"m1"});
  EXPECT_EQ(rerouted.value().moved, 1u);
  EXPECT_EQ(rerouted.value().root_id, "r");
  // The command takes the ids before "r", whereas the reply has "r" before the ids, so the
  // operation must map them by meaning and not by position.
  f.transport->on_send({frame_of(proto::ThreadConsolidated{"open:a", "r", {"m2"}, 1, ""})});
  auto folded = serve<commands::ConsolidateThread>(*f.state, string("open:a"), Strings{"m2"}, string("r"), string(""));
  EXPECT_EQ(folded.value().root_id, "r");
  EXPECT_EQ(folded.value().folded_ids, Strings{"m2"});
  EXPECT_EQ(folded.value().folded, 1u);
  // The counts 4 and 2 differ so that moved and members_added cannot be exchanged unnoticed.
  f.transport->on_send({frame_of(proto::ChannelsMerged{"open:a", "open:b", "B", 4, 2, ""})});
  auto merged = serve<commands::MergeChannels>(*f.state, string("open:a"), string("open:b"), string("B"), string(""));
  EXPECT_EQ(merged.value().name, "B");
  EXPECT_EQ(merged.value().moved, 4u);
  EXPECT_EQ(merged.value().members_added, 2u);
  f.transport->on_send({frame_of(proto::FocusThreadReleased{"open:a", "r", 3, ""})});
  EXPECT_EQ(serve<commands::ReleaseFocusThread>(*f.state, string("open:a"), string("r")).value(), 3u);
  f.transport->on_send({frame_of(proto::PublicViewState{"open:a", true, "tok", ""})});
  EXPECT_EQ(serve<commands::SetPublicView>(*f.state, string("open:a"), true).value(), (commands::PublicView{true, "tok"}));
  f.transport->on_send({frame_of(proto::MessageDecorationsSet{"open:a", "m1", "", "me", ""})});
  EXPECT_TRUE(serve<commands::SetMessageDecorations>(*f.state, string("open:a"), string("m1"), string("")));
  proto::OpenPost post;
  post.conv = "open:a";
  post.id = "p1";
  post.text = "hello";
  // This number comes back twice: as the page's oldest_seq, and in request 7 as the point from
  // which the fold reads on.
  post.seq = 7;
  // The search, the page and the context are folded: the fold reads on from each to the newest post.
  const auto nothing_after = [&] { f.transport->on_send({frame_of(proto::OpenHistory{"open:a", {}, false})}); };
  // The search and the read after it are two sends, so two replies are scripted, in that order.
  // The page and the context below follow the same pattern.
  f.transport->on_send({frame_of(proto::OpenSearchResults{{post}})});
  nothing_after();
  auto hits = serve<commands::SearchOpen>(*f.state, string("hello"), std::optional<string>("open:a")).value();
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].conversation, "open:a");
  EXPECT_EQ(hits[0].message.body, "hello");
  // The page says true for more history and the read after it says false. has_more must keep the
  // page's own answer.
  f.transport->on_send({frame_of(proto::OpenHistory{"open:a", {post}, true})});
  nothing_after();
  auto page = serve<commands::OpenHistory>(*f.state, string("open:a"), std::uint64_t{9}, std::uint32_t{20}).value();
  EXPECT_EQ(page.oldest_seq, 7u);
  EXPECT_TRUE(page.has_more);
  // One post gives one entry of marks, and with nothing later to fold in, that entry stays at its
  // default.
  EXPECT_EQ(page.marks, std::vector<MessageMarks>{MessageMarks{}});
  // The two flags differ, so has_more_after must come from the last one; the false in the
  // following read must not overwrite it.
  f.transport->on_send({frame_of(proto::OpenContext{"open:a", {post}, "p1", false, true})});
  nothing_after();
  auto context =
      serve<commands::OpenContext>(*f.state, string("open:a"), string("p1"), std::uint32_t{5}).value();
  EXPECT_EQ(context.anchor_id, "p1");
  EXPECT_TRUE(context.has_more_after);

  // Six commands with one send each, then three folded reads with two each: 6 + 3 * 2 = 12. The
  // reads therefore start at indexes 6, 8 and 10, with their follow-ups at 7, 9 and 11.
  ASSERT_EQ(f.transport->sent_frames().size(), 12u);
  EXPECT_EQ(sent_as<proto::RerouteMessagesRequest>(f, 0),
            (proto::RerouteMessagesRequest{"open:a", "open:b", {"m1", "m2"}, "n", "t", true}));
  EXPECT_EQ(sent_as<proto::OpenSearchRequest>(f, 6), (proto::OpenSearchRequest{"hello", 0, "open:a"}));
  // The follow-up to the search: 0 and 500 stand where a caller's position and limit go, and the
  // last field is the hit's seq, 7. The caller's own page at index 8 is the reverse, with 9 and 20
  // filled in and 0 last.
  EXPECT_EQ(sent_as<proto::OpenHistoryRequest>(f, 7), (proto::OpenHistoryRequest{"open:a", 0, 500, 7}));
  EXPECT_EQ(sent_as<proto::OpenHistoryRequest>(f, 8), (proto::OpenHistoryRequest{"open:a", 9, 20, 0}));
  EXPECT_EQ(sent_as<proto::OpenContextRequest>(f, 10), (proto::OpenContextRequest{"open:a", "p1", 5}));
}

}  // namespace
}  // namespace velnor
