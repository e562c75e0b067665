// Stream cursors, the conversation order, device records and the fixed meta values.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

using testing::await_op;
using testing::exec_sql;
using testing::make_conv_meta;
using testing::make_workspace;
using testing::query_int;
using ::testing::UnorderedElementsAre;

// Adds nothing to SharedDbTest, which supplies db(). Several tests begin by expecting empty lists
// or nullopt, so they rely on starting without records left by another test.
class ProfileRecordsTest : public testing::SharedDbTest {};

TEST_F(ProfileRecordsTest, StreamCursorIsReplacedUnchanged) {
  // The star unwraps the CoreResult, so what is compared is the optional inside it: nullopt means
  // the call succeeded and found no cursor.
  EXPECT_EQ(*await_op(db().get_stream_cursor("dev:1")), std::nullopt);
  // Zero is a stored position and must not be confused with a cursor that was never set.
  ASSERT_TRUE(await_op(db().set_stream_cursor("dev:1", 0)));
  EXPECT_EQ(*await_op(db().get_stream_cursor("dev:1")), 0);
  ASSERT_TRUE(await_op(db().set_stream_cursor("dev:1", 42)));
  // The smaller 7 wins over 42: the last write counts, not the highest value, so a cursor can move
  // back.
  ASSERT_TRUE(await_op(db().set_stream_cursor("dev:1", 7)));
  EXPECT_EQ(*await_op(db().get_stream_cursor("dev:1")), 7);
}

// A commit in flight keeps every byte and device of it, the full epoch range included; one per group,
// replaced when written again, gone once deleted.
TEST_F(ProfileRecordsTest, CommitsInFlightAreKeptWholeByGroup) {
  using Commits = std::vector<std::pair<std::string, CommitInFlight>>;
  EXPECT_EQ(*await_op(db().list_commits_in_flight()), Commits{});
  // The largest uint64 does not fit SQLite's signed 64-bit integer, so it shows whether the epoch
  // is converted without loss. The 0x00 and 0xff bytes would suffer if handled as text, and the
  // line break in a device id would split a list joined by line breaks.
  const CommitInFlight add{std::numeric_limits<std::uint64_t>::max(), {0x00, 0x43, 0xff}, {"dev-2", "dév\n3"}, {}, {0x57}, false};
  const CommitInFlight removal{7, {0x43}, {}, {"dev-4"}, {}, false};
  ASSERT_TRUE(await_op(db().put_commit_in_flight("ch:b", add)));
  // Written after ch:b yet expected first below, so the listing goes by group id and not by time
  // of writing.
  ASSERT_TRUE(await_op(db().put_commit_in_flight("ch:a", removal)));
  EXPECT_EQ(*await_op(db().list_commits_in_flight()), (Commits{{"ch:a", removal}, {"ch:b", add}}));
  CommitInFlight merged = add;
  merged.merged = true;
  // The group id is the key: this second put for ch:b overwrites the first, and the final listing
  // holds one entry with merged set.
  ASSERT_TRUE(await_op(db().put_commit_in_flight("ch:b", merged)));
  ASSERT_TRUE(await_op(db().delete_commit_in_flight("ch:a")));
  // Deleting a group that has no record succeeds and leaves the others alone.
  ASSERT_TRUE(await_op(db().delete_commit_in_flight("ch:none")));
  EXPECT_EQ(*await_op(db().list_commits_in_flight()), (Commits{{"ch:b", merged}}));
}

// The messages waiting for the server's confirmation keep their order, every field (the full epoch range
// included) and their place when written again; a withdrawn send takes its record and the sender's copy
// together, and the search no longer finds it.
TEST_F(ProfileRecordsTest, WaitingSendsKeepTheirOrderAndAWithdrawnOneTakesItsCopy) {
  using Waiting = std::vector<WaitingSend>;
  EXPECT_EQ(*await_op(db().list_waiting_sends()), Waiting{});
  const WaitingSend first{"tag:b", "ch:1", "msg:1", R"({"id":"msg:1","text":"h\u00e9"})",
                          std::numeric_limits<std::uint64_t>::max(), {"dev-1", "dév\n2"}, std::nullopt};
  // Covers the other values of the same fields: no devices, and a negative number where the first
  // send has nullopt.
  const WaitingSend second{"tag:a", "dm:1", "msg:2", "{}", 3, {}, -5};
  ASSERT_TRUE(await_op(db().put_waiting_send(first)));
  ASSERT_TRUE(await_op(db().put_waiting_send(second)));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{first, second}));
  WaitingSend again = first;
  // Only the epoch changes, under the same tag. A rewrite that deleted the row and gave it a fresh
  // position would list it after second.
  again.epoch = 4;
  ASSERT_TRUE(await_op(db().put_waiting_send(again)));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{again, second}));
  ASSERT_TRUE(await_op(db().delete_waiting_send("tag:none")));

  // msg:0 has no waiting record; it is there to show that withdrawing msg:1 leaves its neighbour
  // in the same conversation.
  ASSERT_TRUE(await_op(db().insert_message("ch:1", testing::make_message("msg:0", "dev-1", "kept words"))));
  ASSERT_TRUE(await_op(db().insert_message("ch:1", testing::make_message("msg:1", "dev-1", "withdrawn words"))));
  // Both messages must be found first, otherwise the empty search after the withdrawal would prove
  // nothing.
  ASSERT_EQ(await_op(db().search_messages({"ch:1"}, "words", 10))->size(), 2u);
  // The message is named by conversation and id, the waiting record by its tag; one call has to
  // clear both.
  ASSERT_TRUE(await_op(db().withdraw_send("ch:1", "msg:1", "tag:b")));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{second}));
  auto left = await_op(db().list_messages("ch:1", 0));
  ASSERT_EQ(left->size(), 1u);
  EXPECT_EQ(left->at(0).id, "msg:0");
  EXPECT_EQ(await_op(db().search_messages({"ch:1"}, "withdrawn", 10))->size(), 0u);
  ASSERT_TRUE(await_op(db().delete_waiting_send("tag:a")));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), Waiting{});
}

// A waiting message replaced by an edit is listed no more and goes with the edit's record; an edit taken
// back lists it again in its place.
TEST_F(ProfileRecordsTest, AReplacedWaitingSendGoesWithItsEditOrComesBackInItsPlace) {
  using Waiting = std::vector<WaitingSend>;
  const WaitingSend target{"tag:1", "dm:1", "msg:1", "{}", 1, {}, std::nullopt};
  const WaitingSend later{"tag:2", "dm:1", "msg:2", "{}", 1, {}, std::nullopt};
  const WaitingSend edit{"tag:3", "dm:1", "msg:3", "{}", 1, {}, std::nullopt};
  for (const WaitingSend& w : {target, later, edit}) ASSERT_TRUE(await_op(db().put_waiting_send(w)));
  // The replaced send's tag comes first, then the tag of the edit. The row is only hidden from the
  // listing, since the withdrawal below has to bring it back.
  ASSERT_TRUE(await_op(db().mark_waiting_replaced("tag:1", "tag:3")));
  // Marking an unknown tag succeeds and links nothing: the edit still lists msg:1 alone.
  ASSERT_TRUE(await_op(db().mark_waiting_replaced("tag:none", "tag:3")));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{later, edit}));
  // Asked by the edit's tag, but answers with message ids, not with tags.
  EXPECT_EQ(*await_op(db().list_replaced_waiting("tag:3")), std::vector<std::string>{"msg:1"});
  EXPECT_EQ(*await_op(db().list_replaced_waiting("tag:2")), std::vector<std::string>{});
  // Taking the edit back frees tag:1, which returns ahead of tag:2 because it kept its position.
  // No message msg:3 was ever inserted, so the call also works without a stored copy.
  ASSERT_TRUE(await_op(db().withdraw_send("dm:1", "msg:3", "tag:3")));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{target, later}));

  // The withdrawal removed the edit's record and its link to tag:1, so both are set up again for
  // the other outcome.
  ASSERT_TRUE(await_op(db().put_waiting_send(edit)));
  ASSERT_TRUE(await_op(db().mark_waiting_replaced("tag:1", "tag:3")));
  // Deleting the edit's record, unlike withdrawing it, takes the replaced target along.
  ASSERT_TRUE(await_op(db().delete_waiting_send("tag:3")));
  EXPECT_EQ(*await_op(db().list_waiting_sends()), (Waiting{later}));
  // Counts the table itself, because the listing leaves out replaced rows and would look the same
  // if tag:1 were still there, merely hidden.
  EXPECT_EQ(testing::query_int(db(), "SELECT count(*) FROM waiting_send"), 1);
}

// The messages told as not delivered keep their order and their place when given up again.
TEST_F(ProfileRecordsTest, NotDeliveredNoticesKeepTheirOrderUntilRemoved) {
  using Notices = std::vector<NotDeliveredEntry>;
  EXPECT_EQ(*await_op(db().list_not_delivered()), Notices{});
  const NotDeliveredEntry first{"ch:1", "msg:1", "members_changed"};
  const NotDeliveredEntry second{"ch:1", "msg:2", "send_gate"};
  ASSERT_TRUE(await_op(db().put_not_delivered(first)));
  ASSERT_TRUE(await_op(db().put_not_delivered(second)));
  // Same conversation and message as first with a new reason: the reason is overwritten and the
  // entry stays ahead of second.
  const NotDeliveredEntry again{"ch:1", "msg:1", "not_a_member"};
  ASSERT_TRUE(await_op(db().put_not_delivered(again)));
  EXPECT_EQ(*await_op(db().list_not_delivered()), (Notices{again, second}));
  // Both parts of the key must match, so msg:1 under ch:2 deletes nothing and the entry of ch:1
  // survives until the next call.
  ASSERT_TRUE(await_op(db().delete_not_delivered("ch:2", "msg:1")));
  ASSERT_TRUE(await_op(db().delete_not_delivered("ch:1", "msg:1")));
  EXPECT_EQ(*await_op(db().list_not_delivered()), (Notices{second}));
}

// The group changes a device keeps for later: commits kept for a Welcome in the order they came, each let
// go by its place; leaves by group and leaf, put again in place; both go when their conversation is
// forgotten.
TEST_F(ProfileRecordsTest, KeptGroupChangesKeepTheirOrderAndGoWithTheirConversation) {
  // The leading 0 is not the place that gets stored: keep_early_handshake returns the assigned
  // one, and the listing carries that number.
  const EarlyHandshake first{0, "ch:1", 2, {0x01, 0x02}};
  const EarlyHandshake second{0, "ch:2", 3, {0x03}};
  const std::int64_t at_first = *await_op(db().keep_early_handshake(first));
  const std::int64_t at_second = *await_op(db().keep_early_handshake(second));
  // Only growth is required, not particular numbers, as the order of arrival is read from it.
  EXPECT_LT(at_first, at_second);
  std::vector<EarlyHandshake> kept = *await_op(db().list_early_handshakes());
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0], (EarlyHandshake{at_first, "ch:1", 2, {0x01, 0x02}}));
  EXPECT_EQ(kept[1], (EarlyHandshake{at_second, "ch:2", 3, {0x03}}));
  ASSERT_TRUE(await_op(db().delete_early_handshake(at_first)));
  // Letting go of the same place twice succeeds and does not touch the second handshake.
  ASSERT_TRUE(await_op(db().delete_early_handshake(at_first)));
  EXPECT_EQ(await_op(db().list_early_handshakes())->size(), 1u);

  using Leaves = std::vector<std::pair<std::string, PendingLeave>>;
  const PendingLeave leaf2{2, {0x0b}, "dev-2", 7};
  const PendingLeave leaf5{5, {0x0c}, "dev-5", 7};
  ASSERT_TRUE(await_op(db().put_pending_leave("ch:1", leaf2)));
  ASSERT_TRUE(await_op(db().put_pending_leave("ch:2", leaf5)));
  const PendingLeave again{2, {0x0b}, "dev-2", 9};
  // Same group and leaf as leaf2 with 9 in place of 7: the row is replaced, and the listing still
  // has one entry for ch:1.
  ASSERT_TRUE(await_op(db().put_pending_leave("ch:1", again)));
  EXPECT_EQ(*await_op(db().list_pending_leaves()), (Leaves{{"ch:1", again}, {"ch:2", leaf5}}));
  ASSERT_TRUE(await_op(db().delete_pending_leave("ch:1", 5)));
  EXPECT_EQ(await_op(db().list_pending_leaves())->size(), 2u) << "leaf 5 is ch:2's";

  // Takes the remaining handshake and leaf 5, both of ch:2, and spares the leave of ch:1. Neither
  // id was passed to add_conversation, so the cleanup must work from the id alone.
  ASSERT_TRUE(await_op(db().forget_conversation("ch:2")));
  EXPECT_TRUE(await_op(db().list_early_handshakes())->empty());
  EXPECT_EQ(*await_op(db().list_pending_leaves()), (Leaves{{"ch:1", again}}));
}

TEST_F(ProfileRecordsTest, MetaTextsAreAbsentEmptyOrStored) {
  using Set = StoreOp<void> (ProfileDb::*)(const std::string&);
  using Get = StoreOp<std::optional<std::string>> (ProfileDb::*)();
  // The key must name the meta row that the setter writes, because the raw UPDATE statements below
  // find the row by it. A new text value with the same rules needs just one more entry here.
  const struct {
    const char* key;
    Set set;
    Get get;
  } cases[] = {
      {"device_id", &ProfileDb::set_device_id, &ProfileDb::get_device_id},
      {"self_user", &ProfileDb::set_self_user, &ProfileDb::get_self_user},
      {"self_group", &ProfileDb::set_self_group, &ProfileDb::get_self_group},
      {"trust_doc", &ProfileDb::set_trust_doc, &ProfileDb::get_trust_doc},
      {"user_settings", &ProfileDb::set_user_settings, &ProfileDb::get_user_settings},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(*await_op((db().*c.get)()), std::nullopt);
    // An empty string is a stored value and reads back as such, not as nullopt.
    ASSERT_TRUE(await_op((db().*c.set)("")));
    EXPECT_EQ(*await_op((db().*c.get)()), std::string());
    ASSERT_TRUE(await_op((db().*c.set)("välue")));
    EXPECT_EQ(*await_op((db().*c.get)()), "välue");
    // Bytes that are not UTF-8 read back with U+FFFD; a value stored as TEXT by another tool fails.
    exec_sql(db(), std::string("UPDATE meta SET v = x'61ff62' WHERE k = '") + c.key + "'");
    // The single byte 0xff becomes one U+FFFD, which is EF BF BD in UTF-8. The literal is split
    // because a hex escape takes in every hex digit that follows, so the b would join \xBD.
    EXPECT_EQ(*await_op((db().*c.get)()), "a\xEF\xBF\xBD" "b");
    exec_sql(db(), std::string("UPDATE meta SET v = 'text' WHERE k = '") + c.key + "'");
    CoreResult<std::optional<std::string>> typed = await_op((db().*c.get)());
    ASSERT_FALSE(typed);
    // The whole error text is compared, so changing the column's position or name in the getter's
    // query breaks this test.
    EXPECT_EQ(typed.error(), CoreError::storage("Invalid column type Text at index: 0, name: v"));
  }
}

TEST_F(ProfileRecordsTest, IdentitySecretKeepsItsBytes) {
  EXPECT_EQ(*await_op(db().get_identity_secret()), std::nullopt);
  // 0xff, 0xfe and 0x80 are not valid UTF-8 here, so the replacement applied to the meta texts
  // would alter the secret; the zero bytes at both ends catch cutting at a terminator.
  const std::vector<std::uint8_t> secret = {0x00, 0xff, 0xfe, 0x80, 0x00};
  ASSERT_TRUE(await_op(db().set_identity_secret(secret)));
  EXPECT_EQ(*await_op(db().get_identity_secret()), secret);
  // An empty secret is stored as empty bytes, distinct from the nullopt of one never set.
  ASSERT_TRUE(await_op(db().set_identity_secret({})));
  EXPECT_EQ(*await_op(db().get_identity_secret()), std::vector<std::uint8_t>{});
}

TEST_F(ProfileRecordsTest, DeviceApprovalIsAbsentOrTheLastWrite) {
  EXPECT_EQ(*await_op(db().get_device_approved()), std::nullopt);
  ASSERT_TRUE(await_op(db().set_device_approved(false)));
  EXPECT_EQ(*await_op(db().get_device_approved()), false);
  ASSERT_TRUE(await_op(db().set_device_approved(true)));
  EXPECT_EQ(*await_op(db().get_device_approved()), true);
  // A value this program never writes does not count as an approval.
  exec_sql(db(), "UPDATE meta SET v = x'02' WHERE k = 'device_approved'");
  // The row exists, so the answer is false and not nullopt, which is kept for a missing row.
  EXPECT_EQ(*await_op(db().get_device_approved()), false);
}

TEST_F(ProfileRecordsTest, ConversationOrderIsFirstAddition) {
  // The second c:b succeeds without adding a row or moving the first one.
  for (const char* c : {"c:a", "c:b", "c:c", "c:b"}) ASSERT_TRUE(await_op(db().add_conversation(c)));
  EXPECT_EQ(query_int(db(), "SELECT ord FROM conversation WHERE id = 'c:a'"), 0);
  EXPECT_EQ(*await_op(db().list_conversations()), (std::vector<std::string>{"c:a", "c:b", "c:c"}));

  ASSERT_TRUE(await_op(db().forget_conversation("c:b")));
  // Once forgotten, c:b has lost its old place and joins the end behind c:c.
  ASSERT_TRUE(await_op(db().add_conversation("c:b")));
  EXPECT_EQ(*await_op(db().list_conversations()), (std::vector<std::string>{"c:a", "c:c", "c:b"}));

  // With no rows left, numbering starts at 0 again, so the next place has to come from the rows
  // present and not from a counter that lives on.
  for (const char* c : {"c:a", "c:b", "c:c"}) ASSERT_TRUE(await_op(db().forget_conversation(c)));
  ASSERT_TRUE(await_op(db().add_conversation("c:z")));
  EXPECT_EQ(query_int(db(), "SELECT ord FROM conversation WHERE id = 'c:z'"), 0);
}

TEST_F(ProfileRecordsTest, AttestedOwnerIsNeverReplacedByAnUnattestedOne) {
  const DeviceOwnerRow attested{"dev:1", "u:1", "fp1", true, false, {0x01, 0x02}};
  ASSERT_TRUE(await_op(db().put_device_owner(attested)));
  ASSERT_TRUE(await_op(db().revoke_device_owner("dev:1")));
  DeviceOwnerRow kept = attested;
  kept.revoked = true;

  // A server push (unattested) over the attested row succeeds and writes nothing.
  ASSERT_TRUE(await_op(db().put_device_owner({"dev:1", "u:evil", "fp-evil", false, false})));
  // The row is still revoked although the push carried false: an unattested write cannot lift a
  // revocation either.
  EXPECT_EQ(*await_op(db().list_device_owners()), std::vector<DeviceOwnerRow>{kept});

  // An attested row replaces it whole, its leaf key too, clearing the revocation.
  const DeviceOwnerRow reattested{"dev:1", "u:1", "fp2", true, false, {0x03}};
  ASSERT_TRUE(await_op(db().put_device_owner(reattested)));
  EXPECT_EQ(*await_op(db().list_device_owners()), std::vector<DeviceOwnerRow>{reattested});

  // Unattested rows replace each other.
  ASSERT_TRUE(await_op(db().put_device_owner({"dev:2", "u:2", "", false, true})));
  ASSERT_TRUE(await_op(db().put_device_owner({"dev:2", "u:3", "fp3", false, false})));
  EXPECT_THAT(*await_op(db().list_device_owners()),
              UnorderedElementsAre(reattested, DeviceOwnerRow{"dev:2", "u:3", "fp3", false, false}));

  // Any non-zero stored attested counts.
  exec_sql(db(), "UPDATE device_owner SET attested = 7 WHERE device_id = 'dev:2'");
  // Guards that compare attested with exactly 1 would let this write through. It reports success,
  // and the count of 0 for u:4 shows the row was kept.
  ASSERT_TRUE(await_op(db().put_device_owner({"dev:2", "u:4", "fp4", false, false})));
  EXPECT_EQ(query_int(db(), "SELECT count(*) FROM device_owner WHERE user_id = 'u:4'"), 0);

  // One device's row, as the listing holds it.
  EXPECT_EQ(*await_op(db().get_device_owner("dev:1")), reattested);
  // The stored 7 reads back as a plain true.
  EXPECT_EQ(await_op(db().get_device_owner("dev:2"))->value().attested, true);
  EXPECT_EQ(*await_op(db().get_device_owner("dev:none")), std::nullopt);
}

TEST_F(ProfileRecordsTest, RevokeTouchesOnlyAnExistingRow) {
  // Revoking an unknown device succeeds but creates no row for it.
  ASSERT_TRUE(await_op(db().revoke_device_owner("dev:none")));
  EXPECT_TRUE(await_op(db().list_device_owners())->empty());
  ASSERT_TRUE(await_op(db().put_device_owner({"dev:1", "u:1", "fp", false, false})));
  ASSERT_TRUE(await_op(db().revoke_device_owner("dev:1")));
  // Only the revoked flag changes, and an unattested row can be revoked as well.
  EXPECT_EQ(*await_op(db().list_device_owners()),
            (std::vector<DeviceOwnerRow>{DeviceOwnerRow{"dev:1", "u:1", "fp", false, true}}));
}

TEST_F(ProfileRecordsTest, VerificationMarkIsReplaced) {
  ASSERT_TRUE(await_op(db().set_verified("dev:1", "fp-old")));
  // One fingerprint is kept per device, so the newer replaces the older instead of joining it.
  ASSERT_TRUE(await_op(db().set_verified("dev:1", "fp-new")));
  ASSERT_TRUE(await_op(db().set_verified("dev:2", "fp-2")));
  EXPECT_THAT(*await_op(db().list_verified()),
              UnorderedElementsAre(VerifiedRow{"dev:1", "fp-new"}, VerifiedRow{"dev:2", "fp-2"}));
  EXPECT_EQ(*await_op(db().get_verified("dev:1")), "fp-new");
  EXPECT_EQ(*await_op(db().get_verified("dev:none")), std::nullopt);
}

TEST_F(ProfileRecordsTest, UnreadableConvMetaIsLeftOutButAWrongTypeFails) {
  ConvMeta a = make_conv_meta("c:a", "A");
  a.plugin_policies = {PluginPolicy{"polls", true, "mods", "everyone"}};
  ASSERT_TRUE(await_op(db().put_conv_meta(a)));
  ASSERT_TRUE(await_op(db().put_conv_meta(make_conv_meta("c:b"))));
  ASSERT_TRUE(await_op(db().put_conv_meta(make_conv_meta("c:bad"))));
  // A valid object followed by extra text: the reader must refuse the whole cell, not accept the
  // part that parses.
  exec_sql(db(), "UPDATE conv_meta SET meta = '{\"id\":\"c:bad\"} trailing' WHERE id = 'c:bad'");
  ASSERT_TRUE(await_op(db().put_conv_meta(make_conv_meta("c:b", "B"))));

  CoreResult<std::vector<ConvMeta>> metas = await_op(db().list_conv_meta());
  ASSERT_TRUE(metas) << metas.error().text;
  // c:bad is skipped without an error, the rewritten c:b appears once under its new name, and no
  // order is promised.
  EXPECT_THAT(*metas, UnorderedElementsAre(a, make_conv_meta("c:b", "B")));

  // The bytes spell {}, which is JSON, but they are a blob where text is expected. A wrong column
  // type fails the whole listing, while bad content costs one row.
  exec_sql(db(), "UPDATE conv_meta SET meta = x'7b7d' WHERE id = 'c:bad'");
  CoreResult<std::vector<ConvMeta>> failed = await_op(db().list_conv_meta());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), CoreError::storage("Invalid column type Blob at index: 0, name: meta"));
}

TEST_F(ProfileRecordsTest, DisplayNamesReadEmptyWhenAbsentOrUnreadable) {
  EXPECT_TRUE(await_op(db().get_display_names())->empty());
  const DisplayNames names = {{"u:1", "Ann \"A\""}, {"u:2", "Bø"}};
  ASSERT_TRUE(await_op(db().set_display_names(names)));
  EXPECT_EQ(*await_op(db().get_display_names()), names);
  // The cast keeps the column type right, so only the content is at fault: a number in place of a
  // name. The whole map then reads as empty, without an error.
  exec_sql(db(), "UPDATE meta SET v = CAST('{\"u:1\":1}' AS BLOB) WHERE k = 'display_names'");
  EXPECT_TRUE(await_op(db().get_display_names())->empty());
}

TEST_F(ProfileRecordsTest, ScheduledVarsReadEmptyWhenAbsentOrUnreadable) {
  EXPECT_TRUE(await_op(db().get_scheduled_vars())->empty());
  const ScheduledVars vars = {{"who", "everyone"}, {"{{x}}", "Bø"}};
  ASSERT_TRUE(await_op(db().set_scheduled_vars(vars)));
  EXPECT_EQ(*await_op(db().get_scheduled_vars()), vars);
  // An array where an object is expected counts as unreadable, and the result is an empty map, not
  // an error.
  exec_sql(db(), "UPDATE meta SET v = CAST('[1]' AS BLOB) WHERE k = 'scheduled_vars'");
  EXPECT_TRUE(await_op(db().get_scheduled_vars())->empty());
}

TEST_F(ProfileRecordsTest, WorkspacesReadNoneWhenAbsentOrUnreadable) {
  EXPECT_EQ(*await_op(db().get_workspaces()), std::nullopt);
  // An empty list with no id beside it is still a stored value and differs from nullopt.
  ASSERT_TRUE(await_op(db().set_workspaces({}, "")));
  EXPECT_EQ(*await_op(db().get_workspaces()), WorkspaceList{});

  WorkspaceInfo ws = make_workspace("ws:1", "Team");
  ws.enabled_plugins = {"polls"};
  ws.directory_enabled = true;
  ASSERT_TRUE(await_op(db().set_workspaces({ws, make_workspace("ws:2")}, "ws:2")));
  EXPECT_EQ(*await_op(db().get_workspaces()), (WorkspaceList{{ws, make_workspace("ws:2")}, "ws:2"}));

  // Valid JSON, but the entry has nothing except its id. The reader returns nullopt for the whole
  // value, not a partly filled workspace.
  exec_sql(db(), "UPDATE meta SET v = CAST('[{\"id\":\"ws:1\"}]' AS BLOB) WHERE k = 'workspaces'");
  EXPECT_EQ(*await_op(db().get_workspaces()), std::nullopt);
}

}  // namespace
}  // namespace velnor::native
