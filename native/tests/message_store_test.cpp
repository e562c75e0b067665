// Stored messages, conversation timers, scheduled sends and forgetting a conversation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "base/gcc_false_alarm.h"
#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

using testing::await_op;
using testing::exec_sql;
using testing::query_int;
using ::testing::UnorderedElementsAre;

// The sender is fixed and the body follows from the id, so two calls with the same arguments give
// equal records. The tests rely on this: they build the expected record anew instead of keeping
// the inserted one.
WireMessage msg(const std::string& id, std::int64_t sent_at = 0) {
  return testing::make_message(id, "dev:1", "body of " + id, sent_at);
}

std::vector<std::string> ids_of(const std::vector<WireMessage>& msgs) {
  std::vector<std::string> out;
  for (const WireMessage& m : msgs) out.push_back(m.id);
  return out;
}

// Each helper waits for its operation through await_op, so a test reads what its earlier calls
// have already finished writing. The tests count on starting with empty tables: the first insert
// into "c:1" is expected at index 0.
class MessageStoreTest : public testing::SharedDbTest {
 protected:
  // ASSERT_TRUE leaves only this helper when it fails. The calling test runs on, so later failures
  // in the same test may merely follow from this one.
  void insert(const std::string& conv, const WireMessage& m) {
    CoreResult<void> r = await_op(db().insert_message(conv, m));
    ASSERT_TRUE(r) << r.error().text;
  }
  // A limit of 0 lists the whole conversation. On failure the answer is a marker instead of an
  // empty list, so a failed listing can't pass for an empty conversation.
  std::vector<std::string> list_ids(const std::string& conv, std::uint32_t limit = 0) {
    CoreResult<std::vector<WireMessage>> r = await_op(db().list_messages(conv, limit));
    EXPECT_TRUE(r) << r.error().text;
    return r ? ids_of(*r) : std::vector<std::string>{"<error>"};
  }
  // Ask only for a conversation that holds a record, since MAX over no rows is NULL. The id is
  // pasted into the SQL text, so it must hold no single quote.
  std::int64_t max_idx(const std::string& conv) {
    return query_int(db(), "SELECT MAX(idx) FROM message WHERE conv = '" + conv + "'");
  }
};

TEST_F(MessageStoreTest, IndexesFollowInsertionNotSendTime) {
  // "a" is sent at 500 and "b" at 100, yet "a" keeps index 0 and is listed first: the order of
  // arrival counts, whatever the senders' clocks say.
  insert("c:1", msg("a", 500));
  EXPECT_EQ(max_idx("c:1"), 0);
  insert("c:1", msg("b", 100));
  insert("c:2", msg("x"));
  EXPECT_EQ(max_idx("c:1"), 1);
  EXPECT_EQ(max_idx("c:2"), 0);
  EXPECT_EQ(list_ids("c:1"), (std::vector<std::string>{"a", "b"}));

  // Removing the newest lets the next insert follow the largest remaining index; an emptied conversation
  // starts again at 0.
  WireMessage expiring = msg("gone");
  // "gone" takes index 2 and expires at 10, the very time given to the sweep. With it removed the
  // largest index left is 1, so "c" gets 2 again.
  expiring.expire_at = 10;
  insert("c:1", expiring);
  ASSERT_TRUE(await_op(db().sweep_expired(10)));
  insert("c:1", msg("c"));
  EXPECT_EQ(max_idx("c:1"), 2);
  ASSERT_TRUE(await_op(db().replace_conversation_messages("c:1", {})));
  insert("c:1", msg("d"));
  EXPECT_EQ(max_idx("c:1"), 0);

  // "x" held index 0 of "c:2". The replacement drops it and numbers its own records from 0, so p,
  // q and r take 0 to 2 and "s" follows at 3.
  ASSERT_TRUE(await_op(db().replace_conversation_messages("c:2", {msg("p"), msg("q"), msg("r")})));
  insert("c:2", msg("s"));
  EXPECT_EQ(max_idx("c:2"), 3);
  EXPECT_EQ(list_ids("c:2"), (std::vector<std::string>{"p", "q", "r", "s"}));
}

TEST_F(MessageStoreTest, ListsTheNewestWindowOldestFirst) {
  for (const char* id : {"a", "b", "c", "d", "e"}) insert("c:1", msg(id));
  // The limit counts from the newest end, while the result still runs oldest first: 2 of these
  // five gives d, e and not e, d.
  EXPECT_EQ(list_ids("c:1", 2), (std::vector<std::string>{"d", "e"}));
  EXPECT_EQ(list_ids("c:1", 0), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // A limit above the number of records gives what there is.
  EXPECT_EQ(list_ids("c:1", 10), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  // An unknown conversation lists as empty and is no error; a failed listing would show the
  // "<error>" marker here.
  EXPECT_EQ(list_ids("c:none"), std::vector<std::string>{});
}

// A field left at its default would seem to survive even if the store dropped it. A field added to
// WireMessage therefore needs a distinct value in this record to be checked at all.
TEST_F(MessageStoreTest, EveryFieldRoundTripsAndAbsentDiffersFromEmpty) {
  WireMessage full;
  full.id = "m:1";
  full.sender = "dev:é";
  full.sender_user = "u:1";
  full.body = "line\nwith 'quotes' and \"doubles\"";
  full.reply_to = "m:0";
  full.react_target = "m:2";
  full.react_remove = true;
  full.edit_target = "m:3";
  full.delete_target = "m:4";
  full.attachment = R"({"name":"a.png"})";
  full.meeting = "{}";
  full.link_preview = R"({"url":"https://x"})";
  full.is_action = true;
  full.forwarded_from = R"({"from":"c:9"})";
  full.system_action = "joined";
  full.system_actor = "u:2";
  full.reroute = "{}";
  full.focus = "{}";
  // A negative time and a zero timer are values like others: they must come back as set, neither
  // clamped nor taken for absent.
  full.expire_at = -5;
  full.expire_timer_ms = 0;
  full.decorations = "[]";
  full.poll = R"({"k":"open"})";
  full.note = "{}";
  full.artifact = "{}";
  full.imported = "{}";
  full.sent_at = 1'700'000'000'000;
  full.unverified = true;

  // Here decorations is set but empty, while in the plain msg("m:3") it is not set at all.
  // Comparing whole records below shows that the store keeps the two apart.
  WireMessage empties = msg("m:2");
  empties.sender_user = "";
  empties.reply_to = "";
  empties.decorations = "";
  empties.body = "";

  insert("c:1", full);
  insert("c:1", empties);
  insert("c:1", msg("m:3"));
  CoreResult<std::vector<WireMessage>> got = await_op(db().list_messages("c:1", 0));
  ASSERT_TRUE(got) << got.error().text;
  ASSERT_EQ(got->size(), 3u);
  EXPECT_EQ((*got)[0], full);
  EXPECT_EQ((*got)[1], empties);
  EXPECT_EQ((*got)[2], msg("m:3"));
}

// Ids need not be unique within a conversation: both inserts of "dup" into "c:1" are kept as
// records of their own.
TEST_F(MessageStoreTest, DecorationsChangeEveryRecordWithTheId) {
  insert("c:1", msg("dup", 1));
  insert("c:1", msg("dup", 2));
  insert("c:2", msg("dup", 3));
  EXPECT_EQ(list_ids("c:1"), (std::vector<std::string>{"dup", "dup"}));

  // The answer carries a single record although two were changed, so the listing that follows is
  // what shows that both got the new value.
  CoreResult<std::optional<WireMessage>> set = await_op(db().set_message_decorations("c:1", "dup", "[1]"));
  ASSERT_TRUE(set) << set.error().text;
  ASSERT_TRUE(set->has_value());
  EXPECT_EQ((*set)->decorations, "[1]");
  const std::vector<WireMessage> both = *await_op(db().list_messages("c:1", 0));
  for (const WireMessage& m : both) EXPECT_EQ(m.decorations, "[1]");
  // The record with the same id in "c:2" is untouched: the change is bound to the conversation as
  // well as the id.
  EXPECT_EQ((*await_op(db().list_messages("c:2", 0)))[0].decorations, std::nullopt);

  // Passing nullopt takes the decorations away, which is not the same as storing an empty string.
  CoreResult<std::optional<WireMessage>> cleared =
      await_op(db().set_message_decorations("c:1", "dup", std::nullopt));
  ASSERT_TRUE(cleared && cleared->has_value());
  EXPECT_EQ((*cleared)->decorations, std::nullopt);

  // An unknown id is a success with nothing in it. Callers have to check twice: the outer result
  // for a storage failure, the inner optional for whether a record was there.
  CoreResult<std::optional<WireMessage>> unknown = await_op(db().set_message_decorations("c:1", "nope", "[]"));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(unknown->has_value());
}

TEST_F(MessageStoreTest, LookupsFindOneMessageAndItsEditsByIndex) {
  insert("c:1", msg("a", 1));
  insert("c:1", msg("dup", 2));
  WireMessage edit = msg("e1", 3);
  edit.edit_target = "dup";
  insert("c:1", edit);
  insert("c:1", msg("dup", 4));
  insert("c:2", msg("dup", 5));
  WireMessage elsewhere = msg("e2", 6);
  elsewhere.edit_target = "dup";
  insert("c:2", elsewhere);

  // "c:1" now holds a, dup, e1 and dup at indexes 0 to 3, so the matches are 1 and 3. The edit e1
  // only targets "dup" and is not among them, nor is the "dup" of "c:2".
  CoreResult<std::vector<StoredMessage>> found = await_op(db().find_messages("c:1", "dup"));
  ASSERT_TRUE(found) << found.error().text;
  ASSERT_EQ(found->size(), 2u);
  EXPECT_EQ((*found)[0], (StoredMessage{1, msg("dup", 2)}));  // oldest first, whole records with their idx
  EXPECT_EQ((*found)[1], (StoredMessage{3, msg("dup", 4)}));
  EXPECT_EQ(await_op(db().find_messages("c:1", "nope"))->size(), 0u);
  EXPECT_EQ(await_op(db().find_messages("c:3", "dup"))->size(), 0u);
  // Edits are matched by their target within one conversation: e2 also targets "dup" but is stored
  // in "c:2".
  EXPECT_EQ(ids_of(*await_op(db().find_edits("c:1", "dup"))), std::vector<std::string>{"e1"});
  EXPECT_EQ(await_op(db().find_edits("c:1", "a"))->size(), 0u);
}

TEST_F(MessageStoreTest, LookupsReadAFewPagesWhateverTheHistory) {
  std::vector<WireMessage> history;
  for (int i = 0; i < 3000; ++i) history.push_back(msg("m:" + std::to_string(i), i));
  // One edit in the middle of the history gives the edit lookup exactly one match among 3,000
  // records.
  history[1500].edit_target = "m:7";
  ASSERT_TRUE(await_op(db().replace_conversation_messages("c:1", history)));
  // The pages a call reads, from the page cache or the file: the lookups go through their indexes.
  const auto pages_read = [&](const auto& call) { return testing::pages_read(db(), call); };
  // "m:2999" is the newest record, so a scan from the oldest would pass through the whole history
  // before reaching it. The expectation inside the counted call makes sure that the few pages
  // belong to a lookup that did find its record.
  EXPECT_LT(pages_read([&] { EXPECT_EQ(await_op(db().find_messages("c:1", "m:2999"))->size(), 1u); }), 12);
  EXPECT_LT(pages_read([&] { EXPECT_EQ(await_op(db().find_edits("c:1", "m:7"))->size(), 1u); }), 12);
  EXPECT_GT(pages_read([&] { EXPECT_EQ(await_op(db().list_messages("c:1", 0))->size(), 3000u); }), 50)
      << "the listing reads the history, so the count measures something";
}

TEST_F(MessageStoreTest, AttributingAnUnverifiedDeviceChangesOnlyItsMarkedRecordsOfThatConversation) {
  // Each of the other records differs from this one in a single respect that must protect it:
  // another sending device, no unverified mark, or another conversation.
  WireMessage marked = msg("a");
  marked.unverified = true;
  WireMessage other_device = marked;
  other_device.id = "b";
  other_device.sender = "dev:2";
  WireMessage verified = msg("c");
  verified.sender_user = "carol";
  insert("c:1", marked);
  insert("c:1", other_device);
  insert("c:1", verified);
  insert("c:2", marked);
  // Attribution does two things to a matching record: it fills in the user and clears the
  // unverified mark.
  ASSERT_TRUE(await_op(db().attribute_unverified("c:1", "dev:1", "bob")));
  const WireMessage got = (*await_op(db().list_messages("c:1", 0)))[0];
  EXPECT_EQ(got.sender_user, "bob");
  EXPECT_FALSE(got.unverified);
  const std::vector<WireMessage> rest = *await_op(db().list_messages("c:1", 0));
  EXPECT_EQ(rest[1], other_device);
  EXPECT_EQ(rest[2], verified);
  EXPECT_EQ((*await_op(db().list_messages("c:2", 0)))[0], marked);  // another conversation's stays marked
}

TEST_F(MessageStoreTest, FailedReplaceLeavesTheConversationAsItWas) {
  insert("c:1", msg("old1"));
  insert("c:1", msg("old2"));
  // RAISE(ABORT) undoes only the statement that failed and leaves an open transaction open. By the
  // time "bad" is refused, n1 and n2 have gone in, so the old records can only return if the store
  // rolls the whole replacement back itself.
  exec_sql(db(),
           "CREATE TRIGGER fail_insert BEFORE INSERT ON message WHEN NEW.id = 'bad' "
           "BEGIN SELECT RAISE(ABORT, 'refused by test trigger'); END");

  CoreResult<void> r = await_op(db().replace_conversation_messages("c:1", {msg("n1"), msg("n2"), msg("bad")}));
  ASSERT_FALSE(r);
  // The trigger's own text arrives unchanged in the storage error.
  EXPECT_EQ(r.error(), CoreError::storage("refused by test trigger"));
  EXPECT_EQ(list_ids("c:1"), (std::vector<std::string>{"old1", "old2"}));

  // The connection is usable afterwards: no transaction was left open.
  EXPECT_FALSE(await_op(db().insert_message("c:1", msg("bad"))));
  EXPECT_EQ(list_ids("c:1"), (std::vector<std::string>{"old1", "old2"}));
  ASSERT_TRUE(await_op(db().replace_conversation_messages("c:1", {msg("n1")})));
  EXPECT_EQ(list_ids("c:1"), std::vector<std::string>{"n1"});
}

TEST_F(MessageStoreTest, SweepRemovesExactlyTheExpired) {
  auto expiring = [](std::string id, std::optional<std::int64_t> at) {
    WireMessage m = msg(std::move(id));
    m.expire_at = at;
    return m;
  };
  // With a sweep at 1000, the record expiring at 1000 goes and the one at 1001 stays. The record
  // without an expiry stays whatever the time, and -1 counts as long past.
  insert("c:1", expiring("at-T", 1000));
  insert("c:1", expiring("after-T", 1001));
  insert("c:1", expiring("never", std::nullopt));
  insert("c:2", expiring("early", -1));
  // The waiting messages written with the copies expire with them.
  const WaitingSend waiting_at_t{"tag:1", "c:1", "at-T", "{}", 1, {}, 1000};
  // The waiting rows carry an expiry of their own, equal to that of the message they belong to, so
  // the same boundary decides for both.
  const WaitingSend waiting_after{"tag:2", "c:1", "after-T", "{}", 1, {}, 1001};
  const WaitingSend waiting_never{"tag:3", "c:1", "never", "{}", 1, {}, std::nullopt};
  for (const WaitingSend& w : {waiting_at_t, waiting_after, waiting_never}) ASSERT_TRUE(await_op(db().put_waiting_send(w)));

  // The earliest expiry is -1, so a sweep at -2 finds nothing and answers with an empty list
  // instead of an error.
  CoreResult<std::vector<ExpiredMessage>> none = await_op(db().sweep_expired(-2));
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  CoreResult<std::vector<ExpiredMessage>> removed = await_op(db().sweep_expired(1000));
  ASSERT_TRUE(removed) << removed.error().text;
  // The order of the answer is left open. It names only messages: the waiting row of "at-T" is
  // removed too, but that shows only in the list of waiting sends.
  EXPECT_THAT(*removed, UnorderedElementsAre(ExpiredMessage{"c:1", "at-T"}, ExpiredMessage{"c:2", "early"}));
  EXPECT_EQ(list_ids("c:1"), (std::vector<std::string>{"after-T", "never"}));
  EXPECT_EQ(list_ids("c:2"), std::vector<std::string>{});
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (std::vector<WaitingSend>{waiting_after, waiting_never}));
}

TEST_F(MessageStoreTest, ScheduledRowsAreKeyedOrderedAndTakenOnce) {
  const ScheduledRow later{"sched:a", "c:1", "later", "", 200, 1, std::nullopt};
  const ScheduledRow tie_b{"sched:b", "c:1", "b", "m:1", 100, 1, 60'000};
  ScheduledRow tie_a{"sched:A", "c:2", "first", "", 100, 1, std::nullopt};
  // The latest row goes in first, so a list in order of insertion would fail the check below.
  for (const ScheduledRow& r : {later, tie_b, tie_a}) ASSERT_TRUE(await_op(db().put_scheduled(r)));
  tie_a.text = "replaced";
  // A second put under the same id replaces the row, so the list has three rows and not four.
  ASSERT_TRUE(await_op(db().put_scheduled(tie_a)));

  // "sched:a" and "sched:A" differ only in case and must remain two rows. Rows are ordered by time
  // first, the two at 100 before the one at 200, and the id decides between equal times.
  CoreResult<std::vector<ScheduledRow>> all = await_op(db().list_scheduled());
  ASSERT_TRUE(all) << all.error().text;
  EXPECT_EQ(*all, (std::vector<ScheduledRow>{tie_a, tie_b, later}));  // "sched:A" < "sched:b" bytewise

  EXPECT_EQ(*await_op(db().take_scheduled("sched:none")), std::nullopt);
  // Taking returns the row and removes it in one call, so a second take of the same id gets
  // nothing and a scheduled message can't be handed out twice.
  EXPECT_EQ(*await_op(db().take_scheduled("sched:b")), tie_b);
  EXPECT_EQ(*await_op(db().take_scheduled("sched:b")), std::nullopt);
  EXPECT_EQ(await_op(db().list_scheduled())->size(), 2u);
}

TEST_F(MessageStoreTest, ConversationTimerDistinguishesZeroFromUnset) {
  // The first star opens the result, and what is compared is the optional within: nullopt means no
  // timer was ever set, while a stored 0 must come back as 0.
  EXPECT_EQ(*await_op(db().get_conversation_expiry("c:1")), std::nullopt);
  ASSERT_TRUE(await_op(db().set_conversation_expiry("c:1", 0)));
  EXPECT_EQ(*await_op(db().get_conversation_expiry("c:1")), 0);
  ASSERT_TRUE(await_op(db().set_conversation_expiry("c:1", 86'400'000)));
  EXPECT_EQ(*await_op(db().get_conversation_expiry("c:1")), 86'400'000);
}

TEST_F(MessageStoreTest, ForgetRemovesOnlyTheConversationsOwnData) {
  // Forgetting a conversation that has no data at all succeeds.
  ASSERT_TRUE(await_op(db().forget_conversation("c:empty")));

  // Both conversations get the same set of rows, with the conversation's name worked into the
  // scheduled ids and the tags so that neither row replaces the other's.
  for (const char* conv : {"c:1", "c:2"}) {
    insert(conv, msg("m"));
    ASSERT_TRUE(await_op(db().add_conversation(conv)));
    ASSERT_TRUE(await_op(db().set_conversation_expiry(conv, 5)));
    ASSERT_TRUE(await_op(db().put_conv_meta(testing::make_conv_meta(conv))));
    ASSERT_TRUE(await_op(db().put_scheduled(ScheduledRow{std::string("sched:") + conv, conv, "t", "", 1, 1, {}})));
    ASSERT_TRUE(await_op(db().put_waiting_send(WaitingSend{std::string("tag:") + conv, conv, "m", "{}", 1, {}, {}})));
    ASSERT_TRUE(await_op(db().put_not_delivered(NotDeliveredEntry{conv, "m-lost", "send_gate"})));
  }
  // These two must outlast the forgetting. The cursor is even stored under the name "c:1", yet it
  // does not count as the conversation's own data.
  ASSERT_TRUE(await_op(db().set_stream_cursor("c:1", 9)));
  ASSERT_TRUE(await_op(db().set_verified("dev:1", "fp")));

  ASSERT_TRUE(await_op(db().forget_conversation("c:1")));
  EXPECT_EQ(list_ids("c:1"), std::vector<std::string>{});
  EXPECT_EQ(*await_op(db().list_conversations()), std::vector<std::string>{"c:2"});
  EXPECT_EQ(*await_op(db().get_conversation_expiry("c:1")), std::nullopt);
  const std::vector<ConvMeta> metas = *await_op(db().list_conv_meta());
  ASSERT_EQ(metas.size(), 1u);
  EXPECT_EQ(metas[0].id, "c:2");
  const std::vector<ScheduledRow> sched = *await_op(db().list_scheduled());
  ASSERT_EQ(sched.size(), 1u);
  EXPECT_EQ(sched[0].conv, "c:2");

  const std::vector<WaitingSend> waiting = *await_op(db().list_waiting_sends());
  ASSERT_EQ(waiting.size(), 1u);
  EXPECT_EQ(waiting[0].conversation, "c:2");
  EXPECT_EQ(*await_op(db().list_not_delivered()), (std::vector<NotDeliveredEntry>{{"c:2", "m-lost", "send_gate"}}));

  EXPECT_EQ(list_ids("c:2"), std::vector<std::string>{"m"});
  EXPECT_EQ(*await_op(db().get_conversation_expiry("c:2")), 5);
  EXPECT_EQ(*await_op(db().get_stream_cursor("c:1")), 9);
  EXPECT_EQ(await_op(db().list_verified())->size(), 1u);

  // A step that fails takes the others back: the conversation is never left half forgotten.
  exec_sql(db(), "CREATE TRIGGER no_forget BEFORE DELETE ON not_delivered BEGIN SELECT RAISE(ABORT, 'no'); END");
  // The trigger fires per deleted row, so this needs the not-delivered row that "c:2" still has.
  // Only that one delete is refused; the rows of the other tables are still there afterwards only
  // if all the deletes share one transaction.
  EXPECT_FALSE(await_op(db().forget_conversation("c:2")));
  EXPECT_EQ(list_ids("c:2"), std::vector<std::string>{"m"});
  EXPECT_EQ(*await_op(db().list_conversations()), std::vector<std::string>{"c:2"});
  EXPECT_EQ(await_op(db().list_waiting_sends())->size(), 1u);
  EXPECT_EQ(await_op(db().list_scheduled())->size(), 1u);
}

TEST_F(MessageStoreTest, OneBadRowFailsTheWholeListing) {
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  for (int i = 0; i < 50; ++i) insert("c:1", msg("m" + std::to_string(i)));
  VELNOR_GCC_FALSE_ALARM_END
  exec_sql(db(), "UPDATE message SET sent_at = 'yesterday' WHERE id = 'm20'");
  // SQLite keeps text that it can't turn into a number even in an INTEGER column, so the update
  // succeeds and the wrong type shows only on reading. The listing then fails as a whole instead
  // of returning the other 49 records.
  CoreResult<std::vector<WireMessage>> all = await_op(db().list_messages("c:1", 0));
  ASSERT_FALSE(all);
  // The position counts from 0 and is part of the expected text, so sent_at has to remain the
  // fourth column that the listing selects.
  EXPECT_EQ(all.error(), CoreError::storage("Invalid column type Text at index: 3, name: sent_at"));
  // A window that does not reach the bad row still lists.
  EXPECT_EQ(list_ids("c:1", 2), (std::vector<std::string>{"m48", "m49"}));
}

}  // namespace
}  // namespace velnor::native
