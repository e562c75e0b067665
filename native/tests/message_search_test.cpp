// The search index of the stored messages at the store: a common needle checked conversation by
// conversation, what a page and a search read whatever the history, a profile made before the index, and
// a snapshot that carries it, and no text of an expired or forgotten message left in the files. Its answers
// against the folded listing are visible_messages_test's.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "native/sqlcipher/backup.h"
#include "native/tests/store_test_support.h"

namespace velnor::native {
namespace {

using testing::await_op;
using testing::kTestKey;
using testing::query_int;
using testing::TempDir;

WireMessage msg(const std::string& id, std::string body) { return testing::make_message(id, "dev:1", std::move(body)); }

std::string hit_ids(const CoreResult<std::vector<StoredHit>>& hits) {
  if (!hits) return "<" + hits.error().text + ">";
  std::string out;
  for (const StoredHit& h : *hits) out += h.conv + "/" + h.stored.message.id + " ";
  return out;
}

class MessageSearchTest : public testing::SharedDbTest {
 protected:
  void insert_all(const std::string& conv, const std::vector<WireMessage>& history) {
    ASSERT_TRUE(await_op(db().replace_conversation_messages(conv, history)));
  }
  template <class F>
  int pages_read(const F& call) {
    return testing::pages_read(db(), call);
  }
};

TEST_F(MessageSearchTest, ACommonNeedleIsCheckedConversationByConversationInOrder) {
  // Every "ab ab" holds each piece of "ab ab ab": 2,400 candidates, more than the whole index is asked for.
  std::vector<WireMessage> one, two;
  for (int i = 0; i < 1200; ++i) {
    one.push_back(msg("one-" + std::to_string(i), i % 400 == 7 ? "AB AB AB!" : "ab ab"));
    two.push_back(msg("two-" + std::to_string(i), i == 1100 ? "x ab ab ab" : "ab ab"));
  }
  insert_all("c:1", one);
  insert_all("c:2", two);
  EXPECT_EQ(hit_ids(await_op(db().search_messages({"c:2", "c:1"}, "ab ab ab", 50))),
            "c:2/two-1100 c:1/one-7 c:1/one-407 c:1/one-807 ");
  EXPECT_EQ(hit_ids(await_op(db().search_messages({"c:2", "c:1"}, "ab ab ab", 2))), "c:2/two-1100 c:1/one-7 ");
  EXPECT_EQ(hit_ids(await_op(db().search_messages({"c:1"}, "ab ab", 3))), "c:1/one-0 c:1/one-1 c:1/one-2 ");
  EXPECT_EQ(hit_ids(await_op(db().search_messages({"c:1", "c:3"}, "b!", 50))),
            "c:1/one-7 c:1/one-407 c:1/one-807 ")
      << "two characters: every entry is read; a conversation without records finds nothing";
  EXPECT_EQ(hit_ids(await_op(db().search_messages({"c:1"}, "ab", 0))), "");
}

TEST_F(MessageSearchTest, APageAndASearchReadAsManyPagesInAHistoryTenTimesAsLong) {
  // Two conversations alike but for their length; each with one rare word in its middle.
  for (const int n : {400, 4000}) {
    std::vector<WireMessage> history;
    for (int i = 0; i < n; ++i) history.push_back(msg("m:" + std::to_string(i), "note number " + std::to_string(i)));
    history[n / 2].body = "the one with a rare word: quokka";
    insert_all("c:" + std::to_string(n), history);
    ASSERT_EQ(hit_ids(await_op(db().search_messages({"c:" + std::to_string(n)}, "quokka", 50))),
              "c:" + std::to_string(n) + "/m:" + std::to_string(n / 2) + " ");  // builds the entries
  }
  const auto reads = [&](int n) {
    const std::string conv = "c:" + std::to_string(n);
    return std::vector<int>{
        pages_read([&] { EXPECT_EQ(await_op(db().messages_before(conv, std::nullopt, 51))->size(), 51u); }),
        pages_read([&] { EXPECT_EQ(await_op(db().messages_before(conv, n / 2, 51))->size(), 51u); }),
        pages_read([&] { EXPECT_EQ(await_op(db().messages_after(conv, n / 2, 51))->size(), 51u); }),
        pages_read([&] { EXPECT_TRUE(await_op(db().find_deletions(conv, "m:5"))->empty()); }),
        pages_read([&] { EXPECT_EQ(await_op(db().search_messages({conv}, "quokka", 50))->size(), 1u); }),
        pages_read([&] { EXPECT_EQ(await_op(db().search_messages({conv}, "number 1", 50))->size(), 50u); }),
    };
  };
  const std::vector<int> short_one = reads(400), long_one = reads(4000);
  for (std::size_t i = 0; i < short_one.size(); ++i)
    EXPECT_LE(long_one[i], short_one[i] * 6 / 5 + 4) << "read " << i << ": " << short_one[i] << " pages at 400 records";
  EXPECT_GT(pages_read([&] { EXPECT_EQ(await_op(db().list_messages("c:4000", 0))->size(), 4000u); }),
            5 * pages_read([&] { EXPECT_EQ(await_op(db().list_messages("c:400", 0))->size(), 400u); }))
      << "the listing reads the history, so the counts measure something";
}

TEST(MessageSearchMigration, AProfileMadeBeforeTheIndexIsSearchedAndASnapshotCarriesIt) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "velnor.db";
  {
    // The tables as an earlier release made them, without the search index's, holding an edited message.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_key_v2(raw, "main", kTestKey, 64), SQLITE_OK);
    const char* old =
        "CREATE TABLE message (conv TEXT NOT NULL, idx INTEGER NOT NULL, sender TEXT NOT NULL, body TEXT NOT NULL,"
        "  id TEXT NOT NULL, sent_at INTEGER NOT NULL, edit_target TEXT, PRIMARY KEY (conv, idx));"
        "INSERT INTO message VALUES ('c:1', 0, 'dev:1', 'Grüße aus Köln', 'm:1', 1, NULL);"
        "INSERT INTO message VALUES ('c:1', 1, 'dev:1', 'GRÜSSE AUS BONN', 'e:1', 2, 'm:1');";
    ASSERT_EQ(sqlite3_exec(raw, old, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(raw);
    sqlite3_close_v2(raw);
  }
  CoreResult<ProfileDbHandle> db = open_profile_db(path, kTestKey);
  ASSERT_TRUE(db) << db.error().text;
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM search_conv"), 0) << "entries are made as conversations are searched";
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:1"}, "bonn", 50))), "c:1/m:1 ") << "by its edited body";
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:1"}, "köln", 50))), "");

  const std::filesystem::path snapshot = dir.path() / "snapshot.db";
  ASSERT_TRUE(vacuum_into(**db, snapshot));
  db->reset();
  CoreResult<ProfileDbHandle> copy = open_profile_db(snapshot, kTestKey);
  ASSERT_TRUE(copy) << copy.error().text;
  EXPECT_EQ(query_int(**copy, "SELECT count(*) FROM search_conv"), 1);
  EXPECT_EQ(hit_ids(await_op((*copy)->search_messages({"c:1"}, "grüsse aus", 50))), "c:1/m:1 ");
}

// On a plain file (the keyed one is the same but for its encryption, which hides that from a byte search):
// once a search has built the index, the text of what expired and of a forgotten conversation is nowhere in
// the files after the sweep's or the forgetting's commit, neither in the message table nor in the index,
// while what stays is still found.
TEST(MessageSearchFiles, NoTextOfAnExpiredOrForgottenMessageStaysInTheFiles) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "velnor.db";
  CoreResult<ProfileDbHandle> db = open_database(path, std::nullopt);
  ASSERT_TRUE(db) << db.error().text;
  const auto expiring = [](WireMessage m) {
    m.expire_at = 1000;
    return m;
  };
  WireMessage edit = expiring(msg("e:1", "an edit that disappears zebrafish"));
  edit.edit_target = "m:1";
  const std::vector<WireMessage> kept = {
      msg("m:1", "a lasting message about marmots"),
      expiring(msg("m:2", "a disappearing message about narwhals")),
      edit,
      msg("m:3", "another lasting one about marmots"),
  };
  for (const WireMessage& m : kept) ASSERT_TRUE(await_op((*db)->insert_message("c:kept", m)));
  ASSERT_TRUE(await_op((*db)->insert_message("c:gone", msg("g:1", "a forgotten word: axolotl"))));
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:kept", "c:gone"}, "about", 50))), "c:kept/m:2 c:kept/m:3 ");
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:kept", "c:gone"}, "zebrafish", 50))), "c:kept/m:1 ");
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:kept", "c:gone"}, "axolotl", 50))), "c:gone/g:1 ");
  // What will expire is found where it is stored, never entered: the trigrams a removed entry leaves in the
  // index's older segments until a merge are out of reach of the file's overwriting of freed space.
  EXPECT_EQ(query_int(**db, "SELECT count(*) FROM message_search WHERE folded LIKE '%narwhal%'"
                            " OR folded LIKE '%zebrafish%'"), 0);

  ASSERT_TRUE(await_op((*db)->sweep_expired(2000)));
  ASSERT_TRUE(await_op((*db)->forget_conversation("c:gone")));
  EXPECT_EQ(hit_ids(await_op((*db)->search_messages({"c:kept"}, "marmots", 50))), "c:kept/m:1 c:kept/m:3 ")
      << "the edit's going shows the message's own body again";
  for (const char* name : {"velnor.db", "velnor.db-wal"}) {
    const std::filesystem::path file = dir.path() / name;
    if (!std::filesystem::exists(file)) continue;
    const std::string bytes = testing::file_bytes(file);
    for (const char* gone : {"narwhal", "zebrafish", "axolotl"})
      EXPECT_EQ(bytes.find(gone), std::string::npos) << name << " holds \"" << gone << "\"";
  }
}

}  // namespace
}  // namespace velnor::native
