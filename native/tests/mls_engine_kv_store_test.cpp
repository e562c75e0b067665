/*
 * Pins the stored form of the MLS state records byte by byte, then runs the storage class on a
 * real SQLite file. A row's key is a label, a JSON text of its id and a two-byte tail; its value
 * is binary behind a mark byte, or a JSON byte array in older rows. A proposal queue spans several
 * rows: one list row per group with the references in order, and a body row for each distinct
 * reference. The fixture's tests either write through the typed calls and inspect the raw row, or
 * plant a raw row and read it through the typed calls.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "native/mls_engine/mls_kv_store.h"
#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

using testing::TempDir;

KvBytes bytes_of(std::string_view s) { return KvBytes(s.begin(), s.end()); }
// Every expected key ends in the bytes 00 01. They are added here so that the table of cases can
// show the readable part alone.
KvBytes with_tail(std::string_view s) {
  KvBytes out = bytes_of(s);
  out.push_back(0x00);
  out.push_back(0x01);
  return out;
}

const KvBytes kKvGroup = {1, 2};
// References and keys are arbitrary bytes, not text. 255 and 0 are included to show that each byte
// becomes a plain decimal number in the JSON.
const KvBytes kRef = {9, 255};
const KvBytes kKey = {0, 7};

// Every label with the key form it takes, for a group id {1,2}, reference {9,255}, public key {0,7},
// epoch 3 and leaf 4.
TEST(MlsKvKeys, EveryLabelHasItsExactKeyBytes) {
  const std::string g = R"({"value":{"vec":[1,2]}})";
  const std::string r = R"({"value":{"vec":[9,255]}})";
  // key_form is what the helper under test returns, while expected is written out by hand, without
  // the two-byte tail.
  struct Case {
    std::string_view label;
    std::string key_form;
    std::string expected;
  };
  // Label and key form are joined without a separator, as in Tree{"value":{"vec":[1,2]}}. The
  // wrapping differs by kind of id: a signature key has a bare array under "value", an encryption
  // key sits under "key", and a PSK id is the array alone.
  const std::vector<Case> cases = {
      {mls_label::kTree, key_form_group_id(kKvGroup), "Tree" + g},
      {mls_label::kGroupState, key_form_group_id(kKvGroup), "GroupState" + g},
      {mls_label::kKeyPackage, key_form_hash_ref(kRef), "KeyPackage" + r},
      {mls_label::kGroupContext, key_form_group_id(kKvGroup), "GroupContext" + g},
      {mls_label::kOwnLeafNodeIndex, key_form_group_id(kKvGroup), "OwnLeafNodeIndex" + g},
      {mls_label::kOwnLeafNodes, key_form_group_id(kKvGroup), "OwnLeafNodes" + g},
      {mls_label::kQueuedProposal, key_form_group_proposal(kKvGroup, kRef),
       "QueuedProposal[" + g + "," + r + "]"},
      {mls_label::kProposalQueueRefs, key_form_group_id(kKvGroup), "ProposalQueueRefs" + g},
      {mls_label::kMessageSecrets, key_form_group_id(kKvGroup), "MessageSecrets" + g},
      {mls_label::kConfirmationTag, key_form_group_id(kKvGroup), "ConfirmationTag" + g},
      {mls_label::kSignatureKeyPair, key_form_signature_key(kKey), R"(SignatureKeyPair{"value":[0,7]})"},
      {mls_label::kEncryptionKeyPair, key_form_encryption_key(kKey),
       R"(EncryptionKeyPair{"key":{"vec":[0,7]}})"},
      {mls_label::kEpochSecrets, key_form_group_id(kKvGroup), "EpochSecrets" + g},
      {mls_label::kResumptionPsk, key_form_group_id(kKvGroup), "ResumptionPsk" + g},
      {mls_label::kMlsGroupJoinConfig, key_form_group_id(kKvGroup), "MlsGroupJoinConfig" + g},
      {mls_label::kInterimTranscriptHash, key_form_group_id(kKvGroup), "InterimTranscriptHash" + g},
      {mls_label::kEpochKeyPairs, key_form_group_epoch_leaf(kKvGroup, 3, 4), "EpochKeyPairs" + g + "34"},
      {mls_label::kPsk, key_form_psk_id(kKey), "Psk[0,7]"},
  };
  // Guards the table itself: a case dropped by mistake would otherwise go unnoticed.
  ASSERT_EQ(cases.size(), 18u);
  for (const auto& c : cases) {
    EXPECT_EQ(storage_key(c.label, c.key_form), with_tail(c.expected)) << c.label;
  }
}

TEST(MlsKvKeys, ProposalQueueRefsKeyOfTheExampleGroup) {
  const KvBytes key = storage_key(mls_label::kProposalQueueRefs, key_form_group_id(kKvGroup));
  // The label has 17 characters, the JSON text of the group id 23, and the tail adds 2, which
  // makes 42.
  ASSERT_EQ(key.size(), 42u);
  EXPECT_EQ(KvBytes(key.end() - 4, key.end()), (KvBytes{0x7D, 0x7D, 0x00, 0x01}));
  // An empty group id still gives a well-formed key, with an empty array.
  EXPECT_EQ(key_form_group_id({}), R"({"value":{"vec":[]}})");
}

TEST(MlsKvKeys, EpochAndLeafDigitsRunTogether) {
  // The stored form has no separator: (1,23) and (12,3) share one key.
  EXPECT_EQ(key_form_group_epoch_leaf(kKvGroup, 1, 23), key_form_group_epoch_leaf(kKvGroup, 12, 3));
  // The largest epoch and leaf are written out in full, 20 digits and then 10, with no sign,
  // exponent or rounding.
  EXPECT_EQ(key_form_group_epoch_leaf(kKvGroup, 18446744073709551615ull, 4294967295u),
            R"({"value":{"vec":[1,2]}})"
            "184467440737095516154294967295");
}

TEST(MlsKvErrors, TextForms) {
  EXPECT_EQ(mls_kv_error_text(MlsKvError::sql("database is locked")), R"(Sql("database is locked"))");
  EXPECT_EQ(mls_kv_error_text(MlsKvError::serialization()), "Serialization");
  EXPECT_EQ(mls_kv_error_text(MlsKvError::inconsistent(std::string(kQueuedProposalMissing))),
            R"(Inconsistent("queued proposal listed but its body is missing"))");
  // Quotes, backslashes and newlines are escaped in the quoted text, so an error stays on one
  // line. The expected raw string holds a backslash and an n, not a line break.
  EXPECT_EQ(mls_kv_error_text(MlsKvError::sql("a \"b\" \\ c\nd")), R"(Sql("a \"b\" \\ c\nd"))");
}

// A record's value is 0x00 and its bytes; the JSON byte array that earlier versions wrote reads as the same
// bytes, and so does a binary value that happens to look like JSON after its mark.
TEST(MlsKvJson, RecordValuesAreBinaryAndEarlierJsonOnesStillRead) {
  // JSON text can't start with a zero byte, so the first byte is enough to tell the binary form
  // from the older one.
  EXPECT_EQ(record_value(KvBytes{1, 255}), (KvBytes{0x00, 1, 255}));
  EXPECT_EQ(record_value(KvBytes{}), KvBytes{0x00});
  // A row of just the mark is an empty value, while a row with no bytes at all is unreadable. The
  // text "[1] x" reads back as itself behind the mark, but without the mark it is taken as JSON
  // and refused for what follows the array.
  const struct {
    KvBytes row;
    std::optional<KvBytes> read;
  } cases[] = {
      {KvBytes{0x00, 1, 255}, KvBytes{1, 255}},
      {KvBytes{0x00}, KvBytes{}},
      {bytes_of("[1,255]"), KvBytes{1, 255}},
      {bytes_of(" [ 7 ] "), KvBytes{7}},
      {record_value(bytes_of("[1] x")), bytes_of("[1] x")},
      {bytes_of("[1] x"), std::nullopt},
      {KvBytes{}, std::nullopt},
      {KvBytes{0x01, 2}, std::nullopt},
  };
  // The row is printed as numbers because its bytes need not be printable.
  for (const auto& c : cases) EXPECT_EQ(read_record_value(c.row), c.read) << ::testing::PrintToString(c.row);
}

TEST(MlsKvJson, ByteArrays) {
  EXPECT_EQ(json_byte_array(KvBytes{1, 255}), "[1,255]");
  EXPECT_EQ(json_byte_array(KvBytes{}), "[]");
  // White space is accepted around the array and between its parts.
  EXPECT_EQ(read_json_byte_array(bytes_of(" [ 0 , 255 ] \n")), (KvBytes{0, 255}));
  EXPECT_EQ(read_json_byte_array(bytes_of("[]")), KvBytes{});
  // Refused are numbers that are no byte (256, -1, 1.5), text after the array, a trailing comma,
  // empty input, and anything but a flat array of numbers. Nothing is cut down to fit.
  for (std::string_view bad : {"[256]", "[-1]", "[1.5]", "[1] x", "[1,]", "{}", "", "[[1]]", "[\"1\"]"}) {
    EXPECT_FALSE(read_json_byte_array(bytes_of(bad))) << bad;
  }
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own directory
// and database file, and row counts begin at zero.
class MlsKvStore : public ::testing::Test {
 protected:
  void SetUp() override {
    auto db = open_database(dir_.path() / "velnor.db", std::nullopt);
    ASSERT_TRUE(db) << core_error_text(db.error());
    kv_.emplace(*db);
  }
  // Counts the whole table, whatever the label or group, so that a test also notices rows left
  // behind or written in excess.
  std::size_t rows() {
    return kv_->db()->with_connection([](sqlite3* c) {
      sqlite3_stmt* st = nullptr;
      sqlite3_prepare_v2(c, "SELECT count(*) FROM mls_kv", -1, &st, nullptr);
      sqlite3_step(st);
      const auto n = static_cast<std::size_t>(sqlite3_column_int64(st, 0));
      sqlite3_finalize(st);
      return n;
    });
  }
  KvBytes refs_key() { return storage_key(mls_label::kProposalQueueRefs, key_form_group_id(kKvGroup)); }

  // Members are destroyed in reverse order, so the storage goes before the directory that holds
  // its file. Keep this one declared first.
  TempDir dir_;
  std::optional<MlsKvStorage> kv_;
};

TEST_F(MlsKvStore, AbsentRecordsReadAsNothing) {
  // There are two layers to check: the result says whether the read worked, the optional within it
  // whether there is a record.
  auto rec = kv_->read(mls_label::kTree, key_form_group_id(kKvGroup));
  ASSERT_TRUE(rec);
  EXPECT_FALSE(*rec);
  // A missing list reads as an empty one, so callers need not tell a queue never used from one
  // that was emptied.
  for (auto label : {mls_label::kOwnLeafNodes, mls_label::kProposalQueueRefs}) {
    auto list = kv_->read_list(label, kKvGroup);
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->empty());
  }
  auto queue = kv_->list_proposals(kKvGroup);
  ASSERT_TRUE(queue);
  EXPECT_TRUE(queue->empty());
  // Removing what is not there succeeds, for a single record as for a whole queue.
  EXPECT_TRUE(kv_->erase(mls_label::kTree, key_form_group_id(kKvGroup)));
  EXPECT_TRUE(kv_->clear_proposals(kKvGroup));
}

TEST_F(MlsKvStore, WritingTwiceKeepsOneRowWithTheSecondValue) {
  ASSERT_TRUE(kv_->write(mls_label::kTree, key_form_group_id(kKvGroup), KvBytes{1}));
  ASSERT_TRUE(kv_->write(mls_label::kTree, key_form_group_id(kKvGroup), KvBytes{2, 3}));
  EXPECT_EQ(rows(), 1u);
  EXPECT_EQ(*kv_->read(mls_label::kTree, key_form_group_id(kKvGroup)).value(), (KvBytes{2, 3}));
  auto raw = kv_->kv_get(storage_key(mls_label::kTree, key_form_group_id(kKvGroup)));
  // kv_get returns the row as stored, so the mark byte that read() strips is visible here.
  EXPECT_EQ(**raw, (KvBytes{0x00, 2, 3}));
  // An empty value is still a record: it reads back as present with no bytes, not as absent.
  ASSERT_TRUE(kv_->write(mls_label::kTree, key_form_group_id(kKvGroup), KvBytes{}));
  EXPECT_EQ(*kv_->read(mls_label::kTree, key_form_group_id(kKvGroup)).value(), KvBytes{});
}

TEST_F(MlsKvStore, ValueThatIsNoJsonIsSerializationAndStays) {
  const KvBytes key = storage_key(mls_label::kTree, key_form_group_id(kKvGroup));
  // kv_put stores the bytes as given, without the mark, which makes it the way to plant a row in
  // the older form or a broken one.
  ASSERT_TRUE(kv_->kv_put(key, bytes_of("[1,2] trailing")));
  auto rec = kv_->read(mls_label::kTree, key_form_group_id(kKvGroup));
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error(), MlsKvError::serialization());
  // The failed read neither removes nor rewrites the row.
  EXPECT_EQ(**kv_->kv_get(key), bytes_of("[1,2] trailing"));
}

TEST_F(MlsKvStore, QueueKeepsOrderAndDuplicates) {
  ASSERT_TRUE(kv_->queue_proposal(kKvGroup, kRef, KvBytes{10}));
  ASSERT_TRUE(kv_->queue_proposal(kKvGroup, KvBytes{3}, KvBytes{30}));
  // Queuing kRef again overwrites its body row, 10 becoming 11, but still appends to the list.
  // That leaves three list entries over two bodies.
  ASSERT_TRUE(kv_->queue_proposal(kKvGroup, kRef, KvBytes{11}));
  auto queue = kv_->list_proposals(kKvGroup);
  ASSERT_TRUE(queue);
  ASSERT_EQ(queue->size(), 3u);
  // The reference queued twice is listed twice, both times with the body written last.
  EXPECT_EQ((*queue)[0], std::make_pair(kRef, KvBytes{11}));
  EXPECT_EQ((*queue)[1], std::make_pair(KvBytes{3}, KvBytes{30}));
  EXPECT_EQ((*queue)[2], std::make_pair(kRef, KvBytes{11}));
  // The list row: byte arrays of the references' JSON texts.
  const std::string one = json_byte_array(bytes_of(key_form_hash_ref(kRef)));
  const std::string two = json_byte_array(bytes_of(key_form_hash_ref(KvBytes{3})));
  EXPECT_EQ(**kv_->kv_get(refs_key()), bytes_of("[" + one + "," + two + "," + one + "]"));
}

TEST_F(MlsKvStore, ListRowOfTheExample) {
  ASSERT_TRUE(kv_->queue_proposal(kKvGroup, kKvGroup, KvBytes{1}));
  // The row is spelled out as a literal, without the encoding helpers, so a change in them can't
  // shift both sides of the comparison together.
  EXPECT_EQ(**kv_->kv_get(refs_key()),
            bytes_of("[[123,34,118,97,108,117,101,34,58,123,34,118,101,99,34,58,91,49,44,50,93,125,125]]"));
}

TEST_F(MlsKvStore, ClearingRemovesEveryRowOfTheQueue) {
  ASSERT_TRUE(kv_->write(mls_label::kTree, key_form_group_id(kKvGroup), KvBytes{1}));
  for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(kv_->queue_proposal(kKvGroup, KvBytes{i}, KvBytes{i}));
  // One tree row, one list row and three bodies make five.
  ASSERT_EQ(rows(), 5u);
  ASSERT_TRUE(kv_->clear_proposals(kKvGroup));
  EXPECT_EQ(rows(), 1u);  // only the tree is left
}

TEST_F(MlsKvStore, ListedProposalWithoutBodyIsInconsistent) {
  ASSERT_TRUE(kv_->queue_proposal(kKvGroup, kRef, KvBytes{1}));
  // Only the body row is erased, so the list still names the reference.
  ASSERT_TRUE(kv_->erase(mls_label::kQueuedProposal, key_form_group_proposal(kKvGroup, kRef)));
  auto queue = kv_->list_proposals(kKvGroup);
  // The whole listing fails; the entry is not skipped, since a shorter queue would hide the loss.
  ASSERT_FALSE(queue);
  EXPECT_EQ(queue.error(), MlsKvError::inconsistent(std::string(kQueuedProposalMissing)));
}

TEST_F(MlsKvStore, MalformedListRowFailsEveryQueueOperationAndStays) {
  // In turn: entries that are numbers instead of arrays, an object instead of a list, a number too
  // large for a byte, and text after a complete list.
  for (std::string_view bad : {"[1,2]", "{}", "[[300]]", "[[1]] x"}) {
    ASSERT_TRUE(kv_->kv_put(refs_key(), bytes_of(bad)));
    EXPECT_EQ(kv_->list_proposals(kKvGroup).error(), MlsKvError::serialization()) << bad;
    // Queuing has to extend the existing list, so it fails as well and does not start a new list
    // over the unreadable one.
    EXPECT_EQ(kv_->queue_proposal(kKvGroup, kRef, KvBytes{1}).error(), MlsKvError::serialization()) << bad;
    EXPECT_EQ(kv_->clear_proposals(kKvGroup).error(), MlsKvError::serialization()) << bad;
    // Checked after all three operations: none of them may replace or delete the row.
    EXPECT_EQ(**kv_->kv_get(refs_key()), bytes_of(bad));
  }
}

TEST_F(MlsKvStore, SqlFailureCarriesSqliteText) {
  // Dropping the table beneath the open storage makes the next read fail within SQLite itself.
  kv_->db()->with_connection([](sqlite3* c) { sqlite3_exec(c, "DROP TABLE mls_kv", nullptr, nullptr, nullptr); });
  auto rec = kv_->read(mls_label::kTree, key_form_group_id(kKvGroup));
  ASSERT_FALSE(rec);
  EXPECT_EQ(rec.error().kind, MlsKvError::Kind::Sql);
  // Looks only for the part of SQLite's message that matters here, so the rest of its wording is
  // not fixed.
  EXPECT_NE(rec.error().text.find("no such table"), std::string::npos);
}

}  // namespace
}  // namespace velnor::native
