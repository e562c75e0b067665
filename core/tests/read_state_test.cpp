// The server-kept read state (drafts, bookmarks, read cursors and receipts, archive) and message reports
// against the scripted transport: the writes send and read nothing, the listings wait for their list, and
// a report carries what the profile stores of the reported message.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/api/message_reports.h"
#include "core/api/read_state.h"
#include "core/api/request.h"
#include "core/tests/op_test_support.h"
#include "crypto/tests/test_hex.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
using testing::Operation;
using testing::op;
using testing::outcome;
using testing::stash_seqs;
namespace rs = api::notifications;
namespace ws_api = api::workspace;
using crypto::testing::hex;

TEST(ReadStateWrites, SendExactBytesAndReadNothing) {
  struct Case {
    const char* name;
    Operation run;
    std::string bytes;
  };
  // Fields equal to their default are left out one by one, so an archive at time 0 carries only
  // the conversation and the flag, and an unarchive at time 9 only the conversation and the time.
  // The draft with text adds up to 6 + 4 + 4 + 2 = 16 bytes, length 0x10. A time of -1 takes ten
  // varint bytes, which with its tag makes 0x0b.
  const std::vector<Case> cases = {
      {"empty draft: empty body", op([](CoreState& s) { return rs::save_draft(s, "", "", "", 0); }), "c202 00"},
      {"draft without text or reply: conversation and time",
       op([](CoreState& s) { return rs::save_draft(s, "dm:a", "", "", 9); }), "c202 08 0a04646d3a61 2009"},
      {"draft", op([](CoreState& s) { return rs::save_draft(s, "dm:a", "hi", "m1", 9); }),
       "c202 10 0a04646d3a61 12026869 1a026d31 2009"},
      {"clear bookmark: field 3 left out",
       op([](CoreState& s) { return rs::set_bookmark(s, "dm:a", "m1", false, 9, ""); }),
       "da05 0c 0a04646d3a61 12026d31 2009"},
      {"bookmark with note", op([](CoreState& s) { return rs::set_bookmark(s, "dm:a", "m1", true, 9, "n"); }),
       "da05 11 0a04646d3a61 12026d31 1801 2009 2a016e"},
      {"read cursor", op([](CoreState& s) { return rs::set_read_cursor(s, "dm:a", 5); }), "b202 08 0a04646d3a61 1005"},
      {"negative read time as a plain varint", op([](CoreState& s) { return rs::set_read_cursor(s, "", -1); }),
       "b202 0b 10ffffffffffffffffff01"},
      {"unarchive: field 2 left out, the time kept",
       op([](CoreState& s) { return rs::set_conversation_archived(s, "dm:a", false, 9); }), "e206 08 0a04646d3a61 1809"},
      {"archive", op([](CoreState& s) { return rs::set_conversation_archived(s, "dm:a", true, 0); }),
       "e206 08 0a04646d3a61 1001"},
  };
  for (const Case& c : cases) {
    CoreFixture fx;
    // Queued before the write runs, so an operation that wrongly waited for a reply would consume
    // it and the count at the end would drop to 0.
    fx.transport->deliver(frame_of(proto::DraftList{}));  // whatever the server says stays unread
    EXPECT_EQ(c.run(*fx.state), "") << c.name;
    ASSERT_EQ(fx.transport->sent_bytes().size(), 1u) << c.name;
    std::string want = c.bytes;
    std::erase(want, ' ');
    EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), want) << c.name;
    EXPECT_EQ(fx.transport->recv_calls(), 0u) << c.name;
    EXPECT_EQ(fx.transport->queued(), 1u) << c.name;
  }
}

TEST(ReadStateWrites, AFailedSendIsTheOutcome) {
  CoreFixture fx;
  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(rs::save_draft(*fx.state, "dm:a", "x", "", 1))), "transport error: not connected");
  EXPECT_EQ(outcome(run_op(rs::set_bookmark(*fx.state, "dm:a", "m", true, 1, ""))), "transport error: not connected");
  EXPECT_EQ(outcome(run_op(rs::set_read_cursor(*fx.state, "dm:a", 1))), "transport error: not connected");
  EXPECT_EQ(outcome(run_op(rs::set_conversation_archived(*fx.state, "dm:a", true, 1))),
            "transport error: not connected");
  // A listing normally waits for its list, so it is included to show that a failed send ends it
  // before the first read.
  EXPECT_EQ(outcome(run_op(rs::list_drafts(*fx.state))), "transport error: not connected");
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
}

TEST(ReadStateListings, RequestsRepliesAndLabels) {
  CoreFixture fx;
  // The drafts cover an empty reply, an empty text and a negative time, and all of them must come
  // back unchanged.
  proto::DraftList drafts{{proto::Draft{"dm:a", "hi", "", 3}, proto::Draft{"ch:b", "", "m1", -1}}};
  proto::BookmarkList bookmarks{{proto::Bookmark{"dm:a", "m1", 4, "n"}}};
  proto::ReadCursorList cursors{{proto::ReadCursor{"dm:a", 8}}};
  // The second entry has its archived flag off. The view returned to the caller has no such flag,
  // only conversation and time, so both entries look alike there.
  proto::ArchivedConversationList archived{
      {proto::ArchivedConversation{"dm:a", true, 5}, proto::ArchivedConversation{"dm:b", false, 6}}};
  fx.transport->on_send({frame_of(drafts)});
  fx.transport->on_send({frame_of(bookmarks)});
  fx.transport->on_send({frame_of(cursors)});
  fx.transport->on_send({frame_of(archived)});
  // Answers the second draft listing further down: an empty list from the server is a success with
  // no entries, not an error.
  fx.transport->on_send({frame_of(proto::DraftList{})});

  EXPECT_EQ(run_op(rs::list_drafts(*fx.state)).value(), drafts.drafts);
  EXPECT_EQ(run_op(rs::list_bookmarks(*fx.state)).value(), bookmarks.bookmarks);
  EXPECT_EQ(run_op(rs::list_read_cursors(*fx.state)).value(), cursors.cursors);
  EXPECT_EQ(run_op(rs::list_archived_conversations(*fx.state)).value(),
            (std::vector<ArchivedConversationView>{{"dm:a", 5}, {"dm:b", 6}}))
      << "an entry no longer archived is still listed";
  EXPECT_TRUE(run_op(rs::list_drafts(*fx.state)).value().empty());
  std::vector<std::string> sent;
  for (const auto& b : fx.transport->sent_bytes()) sent.push_back(hex(b));
  // A listing without arguments is just its tag and a zero length. The order follows the calls
  // above, with the draft request appearing twice.
  EXPECT_EQ(sent, (std::vector<std::string>{"ca0200", "e20500", "ba0200", "ea0600", "ca0200"}));

  // Each text contains the label of the operation that was waiting when the stream closed, so the
  // labels are part of what is checked.
  const std::vector<std::pair<Operation, std::string>> ends = {
      {op([](CoreState& s) { return rs::list_bookmarks(s); }), "transport error: closed awaiting list bookmarks"},
      {op([](CoreState& s) { return rs::list_read_receipts(s, "dm:a"); }),
       "transport error: closed awaiting list read receipts"},
      {op([](CoreState& s) { return rs::list_archived_conversations(s); }),
       "transport error: closed awaiting list archived conversations"},
  };
  for (const auto& [run, text] : ends) {
    CoreFixture f;
    f.transport->on_send({end_of_stream()});
    EXPECT_EQ(run(*f.state), text);
  }
  CoreFixture refused;
  // A refusal without a reason ends the wait as well, and the text again falls back to the
  // operation's label.
  refused.transport->on_send({frame_of(proto::RequestRejected{})});
  EXPECT_EQ(outcome(run_op(rs::list_read_cursors(*refused.state))), "request refused (list read cursors)");
}

TEST(ReadStateListings, ReceiptsOfAnotherConversationStayInTheStash) {
  CoreFixture fx;
  // Puts a frame in the stash before the request, to show that frames already waiting there keep
  // their place ahead of those put aside later.
  put_back_frames(*fx.state, {frame_of(proto::TypingNotice{}, "dev-1", 1)});
  // The answer is chosen by the conversation of the list as a whole, "dm:a". The entry for "dm:x"
  // inside it does not disqualify the list and is not filtered out.
  proto::ReadReceiptList mine{"dm:a", {proto::ReadReceipt{"dm:a", "u1", 7}, proto::ReadReceipt{"dm:x", "u2", 8}}};
  // The first frame is of the right kind but for "dm:b", so it is put aside like the typing
  // notice. Only the frame with seq 4 matches, which leaves 1, 2 and 3 in the stash in order.
  fx.transport->on_send({frame_of(proto::ReadReceiptList{"dm:b", {proto::ReadReceipt{"dm:b", "u3", 1}}}, "dev-1", 2),
                         frame_of(proto::TypingNotice{}, "dev-1", 3), frame_of(mine, "dev-1", 4)});
  auto receipts = run_op(rs::list_read_receipts(*fx.state, "dm:a"));
  ASSERT_TRUE(receipts);
  EXPECT_EQ(*receipts, mine.receipts) << "each entry keeps its own conversation";
  EXPECT_EQ(stash_seqs(*fx.state), (std::vector<std::uint64_t>{1, 2, 3}));
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "b205060a04646d3a61");
}

// The device goes into `sender` and the user into `sender_user`. Reports may name either of them,
// so the tests set both separately.
WireMessage stored(std::string id, std::string device, std::string user, std::string body, std::int64_t sent_at) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = std::move(device);
  m.sender_user = std::move(user);
  m.body = std::move(body);
  m.sent_at = sent_at;
  return m;
}
// An edit is a row of its own that points at the original through `edit_target`. Edits of one
// target share the id "e-" + target and the time 99, so only their position in the rows tells them
// apart.
WireMessage edit_of(std::string target, std::string device, std::string user, std::string body) {
  WireMessage m = stored("e-" + target, std::move(device), std::move(user), std::move(body), 99);
  m.edit_target = std::move(target);
  return m;
}

TEST(MessageReports, UnstoredMessagesGoAsTheCallerDescribesThem) {
  CoreFixture fx;
  fx.transport->deliver(frame_of(proto::DraftList{}));
  // The store holds no such message here, so the words and the sender go out exactly as passed in.
  ASSERT_TRUE(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "u1", "hi", "", 0)));
  ASSERT_TRUE(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "u1", "hi", "spam", 1700000000000)));
  ASSERT_EQ(fx.transport->sent_bytes().size(), 2u);
  EXPECT_EQ(hex(fx.transport->sent_bytes()[0]), "9a0112" "0a04646d3a61" "12026d31" "1a027531" "22026869")
      << "an empty reason and a time of 0 are left out";
  // The reason adds 6 bytes and the time 7 to the 18 of the first report, giving 31 or 0x1f. The
  // time 1700000000000 needs six varint bytes after its tag.
  EXPECT_EQ(hex(fx.transport->sent_bytes()[1]),
            "9a011f" "0a04646d3a61" "12026d31" "1a027531" "22026869" "2a047370616d" "3080d095ffbc31");
  EXPECT_EQ(fx.transport->recv_calls(), 0u);
  EXPECT_EQ(fx.transport->queued(), 1u) << "no answer is read";

  fx.transport->fail_sends(CoreError::transport("not connected"));
  EXPECT_EQ(outcome(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "u1", "hi", "", 0))),
            "transport error: not connected");
}

TEST(MessageReports, AStoredMessageIsReportedAsStored) {
  // For "m1" the edit by mallory is skipped because its user differs from the original's. Of the
  // two by alice the later row wins, even though they come from different devices. The time stays
  // 1000, that of the original and not the edit's 99.
  const std::vector<WireMessage> rows = {
      stored("m1", "d1", "alice", "original", 1000),
      edit_of("m1", "d9", "mallory", "forged edit"),  // someone else's "edit" is not the sender's text
      edit_of("m1", "d2", "alice", "first edit"),
      edit_of("m1", "d1", "alice", "latest edit"),
      stored("m2", "d3", "", "no user known", 2000),
  };
  struct Case {
    const char* name;
    std::string msg_id;
    api::workspace::ReportedMessage claimed;
    std::string want;  // the report's sender, body and time, or the refusal's text
  };
  // Folds a report or its refusal into one string, so that both kinds of outcome fit the same
  // column of the table.
  auto text = [](const CoreResult<api::workspace::ReportedMessage>& r) {
    if (!r) return core_error_text(r.error());
    return r->sender + "|" + r->body + "|" + std::to_string(r->sent_at);
  };
  // A claimed sender is accepted if it equals the stored user or the stored device, and is then
  // reported in the form it was claimed. An empty claim takes the stored user, or the device when
  // no user is known, as with "d3". Looking up "e-m1" finds no original, so that claim is passed
  // through unchanged.
  const std::vector<Case> cases = {
      {"invented words and time are replaced", "m1", {"alice", "I quit", 5}, "alice|latest edit|1000"},
      {"the sender's device names the sender too", "m1", {"d1", "", 0}, "d1|latest edit|1000"},
      {"no sender: the stored one", "m1", {"", "x", 0}, "alice|latest edit|1000"},
      {"another sender is refused", "m1", {"mallory", "forged edit", 99}, std::string(api::workspace::kReportSenderMismatch)},
      {"a message of no known user, by its device", "m2", {"", "", 0}, "d3|no user known|2000"},
      {"an unstored message as described", "m3", {"bob", "said this", 7}, "bob|said this|7"},
      {"an edit's own id is not a stored message", "e-m1", {"zed", "z", 1}, "zed|z|1"},
  };
  for (const Case& c : cases) EXPECT_EQ(text(api::workspace::checked_report(rows, c.msg_id, c.claimed)), c.want) << c.name;
}

TEST(MessageReports, TheStoreDecidesWhatIsSentAndARefusalSendsNothing) {
  CoreFixture fx;
  fx.store->messages["dm:a"] = {stored("m1", "d1", "alice", "real words", 1000)};
  ASSERT_TRUE(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "alice", "fake words", "abuse", 0)));
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  // Body and time come from the store, replacing "fake words" and 0, while the reason "abuse" is
  // the caller's own and is kept.
  EXPECT_EQ(*fx.transport->sent_frames()[0].request->get_if<proto::ReportMessageRequest>(),
            (proto::ReportMessageRequest{"dm:a", "m1", "alice", "real words", "abuse", 1000}));

  // The body and time match the stored row here, so the wrong sender alone causes the refusal.
  EXPECT_EQ(outcome(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "bob", "real words", "abuse", 1000))),
            api::workspace::kReportSenderMismatch);
  // When the lookup fails, the report fails too and does not fall back to the caller's
  // description, as it does for a message that is simply not stored. The count of one frame below
  // covers this call and the refused one.
  fx.store->failures.emplace("find_messages", CoreError::storage("disk"));
  EXPECT_FALSE(run_op(ws_api::report_message(*fx.state, "dm:a", "m1", "alice", "x", "", 0)));
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u) << "neither a refused report nor an unchecked one is sent";
}

}  // namespace
}  // namespace velnor
