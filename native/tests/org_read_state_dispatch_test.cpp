// The organisation, directory, report and read-state arms: each carries its payload into its request and
// its operation's result (or error text) into its reply.

#include <gtest/gtest.h>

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

TEST(OrgAdminArms, SettingsAdminsDevicesAndDirectory) {
  CoreFixture f;
  // Settings and text arrive together here, and the settings win: the text is not turned into an
  // error.
  f.transport->on_send({frame_of(proto::OrgSettingsResult{proto::OrgSettings{.giphy_keyed = true}, "ignored"})});
  EXPECT_TRUE(serve<commands::GetOrgSettings>(*f.state).value().giphy_keyed);
  // Only the retention is set in the reply, so the 7 read from the result is the reply's value;
  // what the command sent is compared separately at index 1.
  f.transport->on_send({frame_of(proto::OrgSettingsResult{proto::OrgSettings{.blob_retention_days = 7}, ""})});
  EXPECT_EQ(serve<commands::SetOrgSettings>(*f.state, true, false, std::uint32_t{7}, true, false, true, false, true,
                                            string("audit"), true)
                .value()
                .blob_retention_days,
            7u);
  // The counterpart of the first reply: without settings, the text becomes the error.
  f.transport->on_send({frame_of(proto::OrgSettingsResult{std::nullopt, "bad key"})});
  EXPECT_EQ(serve<commands::SetGiphyKey>(*f.state, string("k")).error(), "bad key");
  // The text sits between the two lists in the reply, and the view keeps just the lists.
  f.transport->on_send({frame_of(proto::OrgAdminList{{"u1"}, "", {"u1"}})});
  EXPECT_EQ(serve<commands::ListOrgAdmins>(*f.state).value(), (OrgAdminsView{{"u1"}, {"u1"}}));
  // A default reply has no error text, which is enough for the command to succeed.
  f.transport->on_send({frame_of(proto::OrgAdminSet{})});
  EXPECT_TRUE(serve<commands::SetOrgAdmin>(*f.state, string("u2"), true));
  f.transport->on_send({frame_of(proto::OrgUserDetail{.user_id = "u2", .display_name = "B"})});
  EXPECT_EQ(serve<commands::GetOrgUser>(*f.state, string("u2")).value().display_name, "B");
  f.transport->on_send({frame_of(proto::OrgDeviceList{{proto::OrgUser{"u2", {}}}, ""})});
  EXPECT_EQ(serve<commands::ListOrgDevices>(*f.state).value().at(0).user_id, "u2");
  f.transport->on_send({frame_of(proto::OrgDeviceActionDone{})});
  EXPECT_TRUE(serve<commands::OrgDeviceAction>(*f.state, string("d1"), string("revoke")));
  // The operation answers with the bare count from the reply.
  f.transport->on_send({frame_of(proto::RevokedDevicesPurged{2, ""})});
  EXPECT_EQ(serve<commands::PurgeRevokedDevices>(*f.state, string("u2")).value(), 2u);
  f.transport->on_send({frame_of(proto::UserSearchResult{{proto::UserMatch{"u2", "B", ""}}, ""})});
  EXPECT_EQ(serve<commands::SearchUsers>(*f.state, string("w1"), string("b")).value().at(0).user_id, "u2");
  f.transport->on_send({frame_of(proto::CustomEmojiList{{proto::CustomEmoji{.name = "p"}}})});
  EXPECT_EQ(serve<commands::ListCustomEmojis>(*f.state, string("w1")).value().at(0).name, "p");
  f.transport->on_send({frame_of(proto::CustomEmojiSet{})});
  EXPECT_TRUE(serve<commands::SetCustomEmoji>(*f.state, string("w1"), string("p"), string("img")));
  // Setting and deleting an emoji are answered by the same reply type. Text in its second field
  // makes it a failure; the default reply above, with that field empty, was a success.
  f.transport->on_send({frame_of(proto::CustomEmojiSet{"p", "not found", ""})});
  EXPECT_EQ(serve<commands::DeleteCustomEmoji>(*f.state, string("w1"), string("p")).error(), "not found");
  // The view takes over the workspace, the entries and both flags, and leaves out the closing
  // text.
  f.transport->on_send({frame_of(proto::WorkspaceDirectory{"w1", {}, true, true, ""})});
  EXPECT_EQ(serve<commands::ListWorkspaceDirectory>(*f.state, string("w1")).value(),
            (WorkspaceDirectoryView{"w1", {}, true, true}));
  f.transport->on_send({frame_of(proto::DirectoryHiddenSet{})});
  EXPECT_TRUE(serve<commands::SetDirectoryHidden>(*f.state, string("w1"), string("u2"), true));
  // No reply is scripted for the report, and it still succeeds.
  EXPECT_TRUE(serve<commands::ReportMessage>(*f.state, string("dm:a"), string("m1"), string("u2"), string("b"),
                                             string("spam"), std::uint64_t{5}));

  const auto& sent = f.transport->sent_frames();
  // Sixteen commands with one send each, so an index below is the command's position in the test,
  // counted from 0. The get_if results are dereferenced directly, so an index has to match the
  // request type named beside it; a command added in the middle shifts those after it.
  ASSERT_EQ(sent.size(), 16u);
  // The settings hold three flags before the 7 where the command passes two, so one false here
  // comes from no argument. The alternating values after the 7 show up a neighbouring pair that
  // has been swapped.
  EXPECT_EQ(*sent[1].request->get_if<proto::SetOrgSettingsRequest>(),
            (proto::SetOrgSettingsRequest{proto::OrgSettings{true, false, false, 7, true, false, true, false, true,
                                                             "audit", true}}));
  EXPECT_EQ(*sent[2].request->get_if<proto::SetGiphyKeyRequest>(), (proto::SetGiphyKeyRequest{"k"}));
  EXPECT_EQ(*sent[4].request->get_if<proto::SetOrgAdminRequest>(), (proto::SetOrgAdminRequest{"u2", true}));
  EXPECT_EQ(*sent[7].request->get_if<proto::OrgDeviceActionRequest>(), (proto::OrgDeviceActionRequest{"d1", "revoke"}));
  EXPECT_EQ(*sent[9].request->get_if<proto::SearchUsersRequest>(), (proto::SearchUsersRequest{"w1", "b"}));
  EXPECT_EQ(*sent[11].request->get_if<proto::SetCustomEmojiRequest>(), (proto::SetCustomEmojiRequest{"w1", "p", "img"}));
  EXPECT_EQ(*sent[14].request->get_if<proto::SetDirectoryHiddenRequest>(),
            (proto::SetDirectoryHiddenRequest{"w1", "u2", true}));
  // The last command sits at the last index; its six arguments keep their order, ending with the
  // number 5.
  EXPECT_EQ(*sent[15].request->get_if<proto::ReportMessageRequest>(),
            (proto::ReportMessageRequest{"dm:a", "m1", "u2", "b", "spam", 5}));
}

TEST(ReadStateArms, WritesAnswerOnceSentAndListingsAnswerTheList) {
  CoreFixture f;
  // Nothing is scripted for the four writes. Their numbers run 3, 4, 5, 6, so a value that ended
  // up in the wrong request would show in the comparisons at the end.
  EXPECT_TRUE(serve<commands::SaveDraft>(*f.state, string("dm:a"), string("hi"), string(""), std::int64_t{3}));
  EXPECT_TRUE(serve<commands::SetBookmark>(*f.state, string("dm:a"), string("m1"), true, std::int64_t{4}, string("n")));
  EXPECT_TRUE(serve<commands::SetReadCursor>(*f.state, string("dm:a"), std::int64_t{5}));
  EXPECT_TRUE(serve<commands::SetConversationArchived>(*f.state, string("dm:a"), true, std::int64_t{6}));
  // This has to stand before the listings, which do read replies and would raise the count.
  EXPECT_EQ(f.transport->recv_calls(), 0u) << "no write waits for an answer";

  f.transport->on_send({frame_of(proto::DraftList{{proto::Draft{"dm:a", "hi", "", 3}}})});
  EXPECT_EQ(serve<commands::ListDrafts>(*f.state).value().at(0).text, "hi");
  f.transport->on_send({frame_of(proto::BookmarkList{{proto::Bookmark{"dm:a", "m1", 4, "n"}}})});
  EXPECT_EQ(serve<commands::ListBookmarks>(*f.state).value().at(0).note, "n");
  f.transport->on_send({frame_of(proto::ReadCursorList{{proto::ReadCursor{"dm:a", 5}}})});
  EXPECT_EQ(serve<commands::ListReadCursors>(*f.state).value().at(0).last_read_ms, 5);
  // The conversation is named on the list and again in its entry; the result is checked for the
  // entry's user and time.
  f.transport->on_send({frame_of(proto::ReadReceiptList{"dm:a", {proto::ReadReceipt{"dm:a", "u1", 9}}})});
  const auto receipts = serve<commands::ListReadReceipts>(*f.state, string("dm:a")).value();
  // Stops the test before receipts[0] is read from an empty list.
  ASSERT_EQ(receipts.size(), 1u);
  EXPECT_EQ(receipts[0].user, "u1");
  EXPECT_EQ(receipts[0].last_read_ms, 9);
  // The entry's flag is false, yet the entry is still returned with its time: the listing does not
  // filter on the flag.
  f.transport->on_send({frame_of(proto::ArchivedConversationList{{proto::ArchivedConversation{"dm:a", false, 6}}})});
  EXPECT_EQ(serve<commands::ListArchivedConversations>(*f.state).value().at(0).archived_at_ms, 6);

  const auto& sent = f.transport->sent_frames();
  // Four writes and five listings. The writes were sent first, so they hold indexes 0 to 3, which
  // are the ones compared below.
  ASSERT_EQ(sent.size(), 9u);
  EXPECT_EQ(*sent[0].request->get_if<proto::SaveDraftRequest>(), (proto::SaveDraftRequest{"dm:a", "hi", "", 3}));
  // The request carries the flag between the message id and the time; the Bookmark entry listed
  // above has no such field.
  EXPECT_EQ(*sent[1].request->get_if<proto::SetBookmarkRequest>(), (proto::SetBookmarkRequest{"dm:a", "m1", true, 4, "n"}));
  EXPECT_EQ(*sent[2].request->get_if<proto::SetReadCursorRequest>(), (proto::SetReadCursorRequest{"dm:a", 5}));
  EXPECT_EQ(*sent[3].request->get_if<proto::SetConversationArchivedRequest>(),
            (proto::SetConversationArchivedRequest{"dm:a", true, 6}));
}

}  // namespace
}  // namespace velnor
