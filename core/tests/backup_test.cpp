// The message backup against the scripted server: the key, the four exchanges with the merge of the
// server's copy, the full run, the switch, the status, the hook of a conversation that is gone, the
// restore, and the background step of the poll through the real upload.

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/api/backup.h"
#include "core/api/backup_exchange.h"
#include "core/api/core_services_impl.h"
#include "core/api/local_state.h"
#include "core/api/settings_ops.h"
#include "core/events/event_poll.h"
#include "core/keys/backup_blob.h"
#include "core/tests/lifecycle_fixture.h"
#include "core/tests/op_test_support.h"
#include "proto/client_frame.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::end_of_stream;
using testing::frame_of;
using testing::run_op;
namespace backup = api::backup;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int64_t kNow = 5000;  // the fixture's clock

using testing::err;
using testing::outcome;

// The id decides the content, so a server copy and a local copy with the same id are equal apart
// from any expire_at.
WireMessage msg(std::string id, std::optional<std::int64_t> expire_at = std::nullopt) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = "d9";
  m.body = "text of " + m.id;
  m.sent_at = 100;
  m.expire_at = expire_at;
  return m;
}

// Keeps the stored order, so the comparisons below check where a merge puts messages as well as
// which ones it keeps.
std::vector<std::string> ids_of(const std::vector<WireMessage>& ms) {
  std::vector<std::string> out;
  for (const auto& m : ms) out.push_back(m.id);
  return out;
}

struct BackupFixture : testing::LifecycleFixture {
  BackupFixture() {
    registered();
    store->identity_secret = Bytes{'a', 'c', 'c', 't'};
  }
  MessageBackupKey key() {
    // EXPECT, not ASSERT, because a failing ASSERT returns without a value and so does not compile
    // in a function that returns one; the failure is recorded and a default key goes back.
    auto k = run_op(backup::message_backup_key(*state));
    EXPECT_TRUE(k) << err(k.error());
    return k ? *k : MessageBackupKey{};
  }
  /// A blob of `conv` under the account's key holding `text`.
  Bytes blob_of(const std::string& conv, const std::string& text) {
    const MessageBackupKey k = key();
    auto sealed = seal_backup_blob(std::span<const std::uint8_t, 32>(k.data(), 32),
                                   std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(conv.data()),
                                                                 conv.size()),
                                   text);
    EXPECT_TRUE(sealed);
    return *sealed;
  }
  // `named` puts another conversation in the JSON than the one the blob is sealed for, which gives
  // a blob that opens but does not belong there; left empty, both are `conv`.
  Bytes bundle_blob(const std::string& conv, std::vector<WireMessage> messages, std::string named = {}) {
    return blob_of(conv, backup_bundle_to_json(HistoryBundle{named.empty() ? conv : named, std::move(messages)}));
  }
  /// The history a put request carried.
  HistoryBundle uploaded(std::size_t i) {
    // `i` counts all sent frames, not just puts: after a fetch and an upload, the upload is at 1.
    const auto* put = sent<proto::MessageBackupPutRequest>(i);
    EXPECT_TRUE(put);
    if (!put) return {};
    auto bundle = backup::open_backup_bundle(key(), put->conv, put->blob);
    EXPECT_TRUE(bundle) << err(bundle.error());
    return bundle ? *bundle : HistoryBundle{};
  }
  void backup_on(bool on = true) {
    state->user_settings.with([&](UserSettings& u) { u.message_backup.value = on; });
  }
};

/// One background backup step at the time of the core's clock.
void backup_step(CoreState& state) {
  // The state is a parameter rather than a capture, so the coroutine frame holds the reference
  // itself and does not rely on the lambda object.
  auto step = [](CoreState& s) -> boost::asio::awaitable<bool> {
    co_await run_message_backup(s, static_cast<std::int64_t>(core_now_ms(s)));
    co_return true;
  };
  run_op(step(state));
}

// The reply names its conversation because a fetch takes just the answer that matches its own;
// GetListAndDelete shows another one being stashed.
InboundFrame found(std::string conv, Bytes blob) {
  return frame_of(proto::MessageBackup{std::move(conv), std::move(blob), true, 7}, "control");
}
InboundFrame not_found(std::string conv) { return frame_of(proto::MessageBackup{std::move(conv), {}, false, 0}, "control"); }
InboundFrame put_ok() { return frame_of(proto::MessageBackupPutResult{}, "control"); }

TEST(MessageBackupKey, ComesFromTheAccountIdentityOnly) {
  // One row per source of the secret: `derived_from` is the secret the key must come from, and
  // `error` is empty exactly when it is set.
  struct Case {
    const char* name;
    std::optional<Bytes> stored;
    bool first_device;
    std::optional<CoreError> store_failure;
    std::optional<CoreError> engine_failure;
    std::optional<Bytes> derived_from;  // none: the error below
    std::string error;
  };
  const Bytes engine_secret = {'{', '}'};
  const std::vector<Case> cases = {
      {"stored secret", Bytes{'s'}, false, {}, {}, Bytes{'s'}, ""},
      {"stored secret wins on the first device", Bytes{'s'}, true, {}, {}, Bytes{'s'}, ""},
      {"first device without one: its own identity", std::nullopt, true, {}, {}, engine_secret, ""},
      // A device approved before the identity reached it must not seal under its own key.
      {"later device without one", std::nullopt, false, {}, {}, std::nullopt, "no account identity on this device"},
      {"empty stored secret", Bytes{}, false, {}, {}, std::nullopt, "no account identity on this device"},
      {"store failure", Bytes{'s'}, false, CoreError::storage("disk"), {}, std::nullopt, "storage error: disk"},
      {"engine failure", std::nullopt, true, {}, CoreError::crypto("engine"), std::nullopt, "crypto error: engine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LifecycleFixture fx;
    fx.store->identity_secret = c.stored;
    fx.state->first_device = c.first_device;
    // The row still has a stored secret, so a failed read must be reported and not taken for a
    // missing identity.
    if (c.store_failure) fx.store->failures.emplace("get_identity_secret", *c.store_failure);
    if (c.engine_failure) fx.engine->failures.emplace("identity_secret", *c.engine_failure);
    auto key = run_op(backup::message_backup_key(*fx.state));
    EXPECT_EQ(outcome(key), c.error);
    if (c.derived_from && key) {
      const auto derived = *derive_backup_key(*c.derived_from);
      EXPECT_EQ(*key, MessageBackupKey(derived.begin(), derived.end()));
    }
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
}

TEST(MessageBackupPut, MergesTheServerCopyOnceThenUploadsTheUnion) {
  BackupFixture fx;
  fx.store->messages["dm:1"] = {msg("m1"), msg("m2")};
  fx.state->backup_state.with([](BackupState& b) { b.pending_backup = {"dm:1", "dm:2"}; });
  // The server holds m0, a copy of m1 and an expired message.
  fx.transport->on_send({found("dm:1", fx.bundle_blob("dm:1", {msg("m0"), msg("m1"), msg("old", kNow)}))});
  fx.transport->on_send({put_ok()});
  auto put = run_op(backup::message_backup_put(*fx.state, fx.key(), "dm:1"));
  ASSERT_TRUE(put) << err(put.error());
  // 133 is the fetch and 131 the upload. The order matters: uploading first would send a history
  // without m0, which is only on the server.
  ASSERT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{133, 131}));
  // Request 133: field 1 the conversation.
  EXPECT_EQ(fx.transport->sent_bytes().at(0), (Bytes{0xaa, 0x08, 0x06, 0x0a, 0x04, 'd', 'm', ':', '1'}));
  // Local messages keep their order and the server's extra one goes last: m1, m2, then m0. m1 is
  // not doubled, and `old` is dropped because a message expiring at 5000 counts as expired at
  // 5000.
  EXPECT_EQ(ids_of(fx.store->messages["dm:1"]), (std::vector<std::string>{"m1", "m2", "m0"}));
  EXPECT_EQ(ids_of(fx.uploaded(1).messages), (std::vector<std::string>{"m1", "m2", "m0"}));
  EXPECT_EQ(fx.uploaded(1).conv, "dm:1");
  // The reported size is that of the sealed blob, not of the JSON inside.
  EXPECT_EQ(*put, (backup::BackupPutOutcome{true, fx.sent<proto::MessageBackupPutRequest>(1)->blob.size()}));
  const BackupState b = fx.state->backup_state.get();
  EXPECT_EQ(b.pending_backup, std::set<std::string>{"dm:2"});
  // This set is what lets the next put skip the fetch.
  EXPECT_EQ(b.put_conversations, std::set<std::string>{"dm:1"});
  // A merge from the backup does not make the conversation pending again.
  EXPECT_FALSE(b.pending_backup.contains("dm:1"));

  // The second put of the run uploads at once.
  fx.transport->on_send({put_ok()});
  ASSERT_TRUE(run_op(backup::message_backup_put(*fx.state, fx.key(), "dm:1")));
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{133, 131, 131}));
}

TEST(MessageBackupPut, ServerCopiesThatAreNoHistoryOfTheConversation) {
  struct Case {
    const char* name;
    // A function, because the blob needs the key of the fixture made for the row.
    std::function<Bytes(BackupFixture&)> server_copy;
    std::string error;  // empty: ignored, the put goes on
  };
  // The dividing line is the seal: a copy that opens but is unusable is ignored and the upload
  // goes on, while one that does not open stops the put with its error.
  const std::vector<Case> cases = {
      {"not a bundle", [](BackupFixture& fx) { return fx.blob_of("dm:1", "[1,2"); }, ""},
      {"a bundle of another conversation",
       [](BackupFixture& fx) { return fx.bundle_blob("dm:1", {msg("x")}, "dm:other"); }, ""},
      {"sealed for another conversation",
       [](BackupFixture& fx) { return fx.bundle_blob("dm:other", {msg("x")}); },
       "crypto error: backup open failed (wrong key or tampered)"},
      {"too short", [](BackupFixture&) { return Bytes(28, 1); }, "backup blob too short"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupFixture fx;
    fx.store->messages["dm:1"] = {msg("m1")};
    fx.transport->on_send({found("dm:1", c.server_copy(fx))});
    fx.transport->on_send({put_ok()});
    auto put = run_op(backup::message_backup_put(*fx.state, fx.key(), "dm:1"));
    EXPECT_EQ(outcome(put), c.error);
    EXPECT_EQ(ids_of(fx.store->messages["dm:1"]), std::vector<std::string>{"m1"});
    // After a failure the conversation stays unmarked, so the next put fetches again rather than
    // uploading over a copy it could not read.
    EXPECT_EQ(fx.state->backup_state.get().put_conversations.contains("dm:1"), c.error.empty());
    // Two frames are fetch and upload; with one, the put stopped after the fetch and the scripted
    // put_ok is left over.
    EXPECT_EQ(fx.sent_tags().size(), c.error.empty() ? 2u : 1u);
  }
}

TEST(MessageBackupPut, NothingStoredUploadsNothing) {
  BackupFixture fx;
  // The store is empty and the one message on the server has expired, so the merge adds nothing
  // and there is no history to send.
  fx.transport->on_send({found("dm:1", fx.bundle_blob("dm:1", {msg("old", kNow)}))});
  auto put = run_op(backup::message_backup_put(*fx.state, fx.key(), "dm:1"));
  ASSERT_TRUE(put) << err(put.error());
  EXPECT_FALSE(put->uploaded);
  EXPECT_EQ(fx.sent_tags(), std::vector<std::uint32_t>{133});
}

TEST(MessageBackupPut, Refusals) {
  struct Case {
    const char* name;
    testing::ScriptItem reply;
    std::string error;
  };
  // A reason from the server is passed on unchanged, from a result's error field or from a
  // rejection; without one the text names the exchange.
  const std::vector<Case> cases = {
      {"error field", frame_of(proto::MessageBackupPutResult{"quota_exceeded"}, "control"), "quota_exceeded"},
      {"refused", frame_of(proto::RequestRejected{"too big"}, "control"), "too big"},
      {"refused without a reason", frame_of(proto::RequestRejected{}, "control"),
       "request refused (message backup put)"},
      {"link ends", end_of_stream(), "transport error: closed awaiting message backup put"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BackupFixture fx;
    fx.store->messages["dm:1"] = {msg("m1")};
    // Marked as already fetched, so the first frame sent is the upload and the scripted reply
    // answers it.
    fx.state->backup_state.with([](BackupState& b) { b.put_conversations = {"dm:1"}; });
    fx.transport->on_send({c.reply});
    EXPECT_EQ(outcome(run_op(backup::message_backup_put(*fx.state, fx.key(), "dm:1"))), c.error);
  }
}

TEST(MessageBackupExchanges, GetListAndDelete) {
  BackupFixture fx;
  // A backup of another conversation is no answer: it stays stashed; found with no bytes is nothing.
  fx.transport->on_send({frame_of(proto::MessageBackup{"dm:2", {1, 2}, true, 1}, "control", 4),
                         frame_of(proto::MessageBackup{"dm:1", {}, true, 1}, "control", 5)});
  auto got = run_op(backup::message_backup_get(*fx.state, "dm:1"));
  ASSERT_TRUE(got) << err(got.error());
  EXPECT_FALSE(*got);
  EXPECT_EQ(fx.stash_seqs(), std::vector<std::uint64_t>{4});

  proto::MessageBackupList list{{{"dm:1", 10, 3}, {"ch:2", 20, 9}}, true, 1000, 100};
  fx.transport->on_send({frame_of(list, "control")});
  auto listed = run_op(backup::message_backup_list(*fx.state));
  ASSERT_TRUE(listed) << err(listed.error());
  EXPECT_EQ(*listed, list);

  // Delete all: an empty body; nothing removed is no error.
  fx.transport->on_send({frame_of(proto::MessageBackupDeleted{0}, "control")});
  auto all = run_op(backup::message_backup_delete(*fx.state, std::nullopt));
  ASSERT_TRUE(all) << err(all.error());
  EXPECT_FALSE(*all);
  fx.transport->on_send({frame_of(proto::MessageBackupDeleted{1}, "control")});
  auto one = run_op(backup::message_backup_delete(*fx.state, std::string("dm:1")));
  ASSERT_TRUE(one && *one);
  // Index 2 because the fetch and the list went first. 0xb2 0x08 is the varint 1074 = 134 * 8 + 2,
  // a length-delimited field 134, and 0x00 is its length: no conversation named means all of them.
  EXPECT_EQ(fx.transport->sent_bytes().at(2), (Bytes{0xb2, 0x08, 0x00}));
  EXPECT_EQ(fx.sent<proto::MessageBackupDeleteRequest>(3)->conv, "dm:1");
}

TEST(BackupRuns, AFullRunCoversEveryEligibleConversationAndStopsAtAFailure) {
  BackupFixture fx;
  fx.state->self_group_id.set(std::string("ch:self"));
  // Four of the eight are left out: self:x, open:b and udm:c by prefix, and ch:self because it is
  // the self group, although its prefix is eligible. dm:a, gdm:e, ch:d and ch:f remain.
  fx.store->conversations = {"self:x", "dm:a", "open:b", "ch:self", "udm:c", "gdm:e", "ch:d", "ch:f"};
  fx.store->messages["dm:a"] = {msg("1")};
  fx.store->messages["ch:d"] = {msg("2")};
  fx.store->messages["ch:f"] = {msg("3")};
  fx.transport->on_send({not_found("dm:a")});
  fx.transport->on_send({put_ok()});
  fx.transport->on_send({not_found("gdm:e")});  // nothing stored: not uploaded
  fx.transport->on_send({not_found("ch:d")});
  fx.transport->on_send({frame_of(proto::MessageBackupPutResult{"quota_exceeded"}, "control")});
  auto run = run_op(backup::backup_messages_now(*fx.state));
  EXPECT_EQ(outcome(run), "quota_exceeded");
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{133, 131, 133, 133, 131}));  // ch:f is not reached
  BackupState b = fx.state->backup_state.get();
  EXPECT_EQ(b.last_error, "quota_exceeded");
  // The failed conversation waits for the background step.
  EXPECT_EQ(b.pending_backup, std::set<std::string>{"ch:d"});
  // A run that stops early is not recorded as a run; the complete one below sets the time.
  EXPECT_EQ(b.last_run_ms, 0u);

  // A complete run counts the uploads and clears the error.
  fx.transport->on_send({put_ok()});
  // This answers ch:d, which uploads without a new fetch: its copy was already fetched in the
  // failed run, although the upload was then refused. gdm:e sends nothing at all, being already
  // fetched and empty.
  fx.transport->on_send({put_ok()});
  fx.transport->on_send({not_found("ch:f")});
  fx.transport->on_send({put_ok()});
  run = run_op(backup::backup_messages_now(*fx.state));
  ASSERT_TRUE(run) << err(run.error());
  EXPECT_EQ(run->conversations, 3u);
  std::uint64_t bytes = 0;
  // Frames 0 to 4 belong to the failed run. In this one 5 is dm:a, 6 is ch:d, 7 the fetch of ch:f
  // and 8 its upload.
  for (std::size_t i : {5u, 6u, 8u}) bytes += fx.sent<proto::MessageBackupPutRequest>(i)->blob.size();
  EXPECT_EQ(run->bytes, bytes);
  b = fx.state->backup_state.get();
  EXPECT_EQ(b.last_error, "");
  EXPECT_EQ(b.last_run_ms, static_cast<std::uint64_t>(kNow));
  EXPECT_TRUE(b.pending_backup.empty());

  // Without the account identity the run fails before anything is sent.
  fx.store->identity_secret.reset();
  EXPECT_EQ(outcome(run_op(backup::backup_messages_now(*fx.state))), "no account identity on this device");
  EXPECT_EQ(fx.sent_tags().size(), 9u);
}

TEST(BackupRuns, SwitchingOnRunsAFullRunAndOffDeletesEveryBackup) {
  BackupFixture fx;
  fx.store->conversations = {"dm:a"};
  fx.store->messages["dm:a"] = {msg("1")};
  // dm:b is pending but not in the store's conversation list, so the full run passes it by and its
  // entry outlives the run.
  fx.state->backup_state.with([](BackupState& b) {
    b.pending_backup = {"dm:a", "dm:b"};
    b.last_error = "earlier";
  });
  fx.transport->on_send({not_found("dm:a")});
  fx.transport->on_send({put_ok()});
  auto on = run_op(backup::set_message_backup(*fx.state, true));
  ASSERT_TRUE(on) << err(on.error());
  EXPECT_TRUE(core_is_message_backup_enabled(*fx.state));
  EXPECT_EQ(*on, core_export_user_settings(*fx.state));
  const UserSettings doc = fx.state->user_settings.get();
  EXPECT_EQ(doc.message_backup.ts, kNow);
  EXPECT_EQ(doc.message_backup.device, "d1");
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, std::set<std::string>{"dm:b"});

  // Off: a refused delete fails with the setting already off and the bookkeeping kept.
  fx.transport->on_send({frame_of(proto::RequestRejected{}, "control")});
  // The setting is written before the delete is answered, so a failed delete leaves backup off
  // while the server may still hold copies; calling again with false repeats the delete.
  EXPECT_EQ(outcome(run_op(backup::set_message_backup(*fx.state, false))), "request refused (message backup delete)");
  EXPECT_FALSE(core_is_message_backup_enabled(*fx.state));
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, std::set<std::string>{"dm:b"});

  fx.transport->on_send({frame_of(proto::MessageBackupDeleted{1}, "control")});
  auto off = run_op(backup::set_message_backup(*fx.state, false));
  ASSERT_TRUE(off) << err(off.error());
  // Index 3 follows the fetch, the upload and the refused delete; an empty conversation asks for
  // all backups to go.
  EXPECT_EQ(fx.sent<proto::MessageBackupDeleteRequest>(3)->conv, "");
  const BackupState b = fx.state->backup_state.get();
  EXPECT_TRUE(b.pending_backup.empty());
  EXPECT_EQ(b.last_error, "");
  // The fetched marks survive the delete, so a later put of dm:a uploads without fetching.
  EXPECT_EQ(b.put_conversations, std::set<std::string>{"dm:a"});
}

TEST(BackupRuns, StatusSumsTheServersList) {
  BackupFixture fx;
  fx.backup_on();
  fx.state->backup_state.with([](BackupState& b) {
    b.pending_backup = {"dm:a", "dm:b"};
    b.last_error = "quota_exceeded";
  });
  fx.transport->on_send({frame_of(proto::MessageBackupList{{}, true, 64, 8}, "control")});
  auto empty = run_op(backup::message_backup_status(*fx.state));
  ASSERT_TRUE(empty) << err(empty.error());
  // An empty list is a valid status: the totals are 0, while the enabled flag, the last error and
  // the 2 pending conversations come from local state.
  EXPECT_EQ(*empty, (backup::BackupStatus{true, true, 0, 0, 0, 64, "quota_exceeded", 2}));

  fx.transport->on_send(
      {frame_of(proto::MessageBackupList{{{"dm:a", 10, 30}, {"dm:c", 5, 70}, {"dm:d", 1, 50}}, false, 64, 8}, "control")});
  auto some = run_op(backup::message_backup_status(*fx.state));
  ASSERT_TRUE(some) << err(some.error());
  // Three entries: 10 + 5 + 1 = 16 for the sizes, and 70 is the largest of 30, 70 and 50, not the
  // last one listed.
  EXPECT_EQ(*some, (backup::BackupStatus{true, false, 3, 16, 70, 64, "quota_exceeded", 2}));

  fx.transport->on_send({end_of_stream()});
  EXPECT_EQ(outcome(run_op(backup::message_backup_status(*fx.state))),
            "transport error: closed awaiting message backup list");
}

TEST(BackupRuns, AConversationThatIsGoneLosesItsServerCopyWhileBackupIsOn) {
  struct Case {
    const char* conv;
    bool on;
    bool deletes;
  };
  // The first two rows differ in the switch alone; the other three have it on, but their prefixes
  // are kinds that are not backed up.
  for (const Case& c : {Case{"dm:a", true, true}, Case{"dm:a", false, false}, Case{"open:a", true, false},
                        Case{"udm:a", true, false}, Case{"self:a", true, false}}) {
    SCOPED_TRACE(std::string(c.conv) + (c.on ? " on" : " off"));
    BackupFixture fx;
    fx.backup_on(c.on);
    fx.state->backup_state.with([&](BackupState& b) {
      b.pending_backup = {c.conv, "dm:z"};
      b.put_conversations = {c.conv};
    });
    // A refused delete is dropped.
    fx.transport->on_send({frame_of(proto::RequestRejected{"no"}, "control")});
    auto services = new_core_services();
    // Succeeds although the server refuses, so dropping a conversation does not depend on its
    // backup being deleted.
    EXPECT_TRUE(run_op(services->drop_conversation_backup(*fx.state, c.conv)));
    EXPECT_EQ(fx.sent_tags(), c.deletes ? std::vector<std::uint32_t>{134} : std::vector<std::uint32_t>{});
    if (c.deletes) {
      EXPECT_EQ(fx.sent<proto::MessageBackupDeleteRequest>(0)->conv, c.conv);
    }
    const BackupState b = fx.state->backup_state.get();
    // Local bookkeeping is cleared in each row, also where no delete is sent; dm:z shows that
    // other entries stay.
    EXPECT_EQ(b.pending_backup, std::set<std::string>{"dm:z"});
    EXPECT_TRUE(b.put_conversations.empty());
  }
}

TEST(BackupRestore, OneConversationOrEveryListedOne) {
  BackupFixture fx;
  fx.transport->on_send({not_found("dm:a")});
  auto none = run_op(backup::restore_message_backup(*fx.state, std::string("dm:a")));
  ASSERT_TRUE(none) << err(none.error());
  EXPECT_EQ(*none, (backup::RestoreOutcome{0, 0}));

  // Every listed conversation: the first restores, the second's blob does not open.
  fx.store->messages["dm:b"] = {msg("b1")};
  fx.transport->on_send({frame_of(proto::MessageBackupList{{{"dm:b", 1, 1}, {"dm:c", 1, 1}}, true, 0, 0}, "control")});
  fx.transport->on_send({found("dm:b", fx.bundle_blob("dm:b", {msg("b0"), msg("b1")}))});
  // 40 bytes of 1 pass the length check (at least 29) and the version check (first byte 1), so the
  // tag is what fails.
  fx.transport->on_send({found("dm:c", Bytes(40, 1))});
  auto failed = run_op(backup::restore_message_backup(*fx.state, std::nullopt));
  EXPECT_EQ(outcome(failed), "crypto error: backup open failed (wrong key or tampered)");
  // A conversation restored before the failure keeps its messages; nothing is rolled back. b1 was
  // stored already and is not doubled.
  EXPECT_EQ(ids_of(fx.store->messages["dm:b"]), (std::vector<std::string>{"b1", "b0"}));
  const BackupState b = fx.state->backup_state.get();
  // Restoring merges the server's copy, so it counts as the fetch for later puts; dm:c is not
  // marked because its blob did not open.
  EXPECT_EQ(b.put_conversations, std::set<std::string>{"dm:b"});
  EXPECT_TRUE(b.pending_backup.empty());

  // Blobs that open but hold no history of their conversation fail the restore.
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // message_backup_put ignores these two kinds of copy and goes on; a restore returns them as
  // errors.
  for (const Case& c :
       {Case{"not a bundle", "{}", "backup bundle: missing field `conv` at line 1 column 2"},
        Case{"another conversation", backup_bundle_to_json(HistoryBundle{"dm:x", {}}),
             "backup bundle names another conversation"}}) {
    SCOPED_TRACE(c.name);
    fx.transport->on_send({found("dm:c", fx.blob_of("dm:c", c.text))});
    EXPECT_EQ(outcome(run_op(backup::restore_message_backup(*fx.state, std::string("dm:c")))), c.error);
  }

  fx.transport->on_send({found("dm:c", fx.bundle_blob("dm:c", {msg("c0"), msg("c1")}))});
  auto one = run_op(backup::restore_message_backup(*fx.state, std::string("dm:c")));
  ASSERT_TRUE(one) << err(one.error());
  EXPECT_EQ(*one, (backup::RestoreOutcome{1, 2}));
}

TEST(BackupBackgroundStep, UploadsPendingConversationsThroughTheRealPutOnTheCoresClock) {
  BackupFixture fx;
  fx.state->services = new_core_services();
  std::uint64_t now = 1'000'000;
  // Captures `now` by reference, so adding to it below moves the core's clock.
  fx.state->clock = [&] { return now; };
  fx.backup_on();
  fx.store->messages["dm:a"] = {msg("1")};
  // Starts at 1,000,000, so the final check on last_run_ms shows that the step itself moved it to
  // 1,020,000.
  fx.state->backup_state.with([&](BackupState& b) { b.last_run_ms = now; });
  ASSERT_TRUE(mark_for_backup(*fx.state, "dm:a"));

  // Not yet quiet for long enough.
  now += 19'999;
  backup_step(*fx.state);
  EXPECT_TRUE(fx.transport->sent_frames().empty());

  // 19,999 + 1 = 20,000 ms since the mark: the wait ends at exactly 20 seconds, not after it.
  now += 1;
  fx.transport->on_send({not_found("dm:a")});
  fx.transport->on_send({put_ok()});
  backup_step(*fx.state);
  EXPECT_EQ(fx.sent_tags(), (std::vector<std::uint32_t>{133, 131}));
  EXPECT_EQ(ids_of(fx.uploaded(1).messages), std::vector<std::string>{"1"});
  const BackupState b = fx.state->backup_state.get();
  EXPECT_TRUE(b.pending_backup.empty());
  EXPECT_EQ(b.last_run_ms, now);
  EXPECT_EQ(b.last_error, "");
}

}  // namespace
}  // namespace velnor
