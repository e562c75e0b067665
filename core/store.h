#pragma once
// CoreStore: the core's only way to the profile database. The core holds one shared handle to it and
// reaches every durable value through it; the database implements it (native/sqlcipher/profile_db.h).
//
// Every operation is awaited from a core coroutine. The work is synchronous: it runs, under the
// database's connection lock, during the call itself, and the returned awaitable is already complete, so
// no operation ever suspends while holding the lock and the arguments are not referenced after the call.
// Every failure is a CoreError of the Storage kind.
//
// Threading: only the core actor thread calls the store, one operation at a time. The store's lock (lock(),
// a write batch) ranks before the engine's in the core's lock order (core/state/engine_lock.h).
//
// Write batches: between begin_batch() and the batch's end, every write the calling thread makes through
// the store, and through the group-encryption engine's storage over the same database, joins one
// transaction. commit_batch() makes them durable together; rollback_batch(), or a commit that fails,
// undoes all of them, and the engine then reads the groups it wrote in the batch from the store again.
// The core opens a batch around a frame whose work is local (StoreBatch, below), so that the frame's
// changes are stored at once or not at all before its position is acknowledged. Other threads wait for
// the database while a batch is open: nothing may wait on anything else (the server link above all) inside
// one; code that must, ends the batch first (commit_batch). The batch calls are synchronous.

#include <boost/asio/awaitable.hpp>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/conv_meta.h"
#include "core/core_error.h"
#include "core/ids.h"
#include "core/records/display_names.h"
#include "core/state/event_entries.h"
#include "core/records/workspace_info.h"
#include "core/wire_message.h"

namespace velnor {

template <class T>
using StoreOp = boost::asio::awaitable<CoreResult<T>>;

/// One locally scheduled send, keyed by `id` (local ids carry the prefix "sched:").
struct ScheduledRow {
  std::string id;
  std::string conv;
  std::string text;      // message text, or the template of a recurring send
  std::string reply_to;  // empty when the send answers nothing
  std::int64_t send_at_ms = 0;
  std::int64_t created_at_ms = 0;
  std::optional<std::int64_t> recurrence_ms;  // absent for a one-off send

  friend bool operator==(const ScheduledRow&, const ScheduledRow&) = default;
};

/// What is known about the owner of one device, keyed by `device_id`.
///
/// An attestation binds the device id to one leaf signature key (`leaf_key`): a group member whose
/// credential names the device is that device only while its leaf carries that key. Any member may make
/// a leaf whose credential names any device, so a row says nothing about a leaf of another key. A row
/// stored before the key was kept is attested with an empty key: it still names the device's user and
/// identity key, but vouches for no leaf until an attestation names the key again (the core asks the
/// conversation's attestations when such a device writes). An unattested row keeps no key.
struct DeviceOwnerRow {
  std::string device_id;
  std::string user_id;
  std::string identity_fp;  // may be empty
  bool attested = false;    // the ownership comes from a signed attestation
  bool revoked = false;
  std::vector<std::uint8_t> leaf_key;  // the leaf signature key the attestation names; empty: none known

  /// Whether the attestation vouches for a member leaf carrying `key`.
  bool attests(std::span<const std::uint8_t> key) const {
    return attested && !leaf_key.empty() && std::equal(leaf_key.begin(), leaf_key.end(), key.begin(), key.end());
  }

  friend bool operator==(const DeviceOwnerRow&, const DeviceOwnerRow&) = default;
};

/// The fingerprint the user compared and accepted for one device.
struct VerifiedRow {
  std::string device_id;
  std::string fingerprint;

  friend bool operator==(const VerifiedRow&, const VerifiedRow&) = default;
};

/// A commit of this device whose verdict has not been acted on yet (core/api/commit_exchange.h): what is
/// needed to send it again and to finish it once it holds. Stored from the moment it is staged, so that a
/// program that stops with a commit in flight resolves it when it starts again.
struct CommitInFlight {
  std::uint64_t epoch = 0;              // the group's epoch it was made in
  std::vector<std::uint8_t> commit;     // the commit message as sent
  std::vector<std::string> added;
  std::vector<std::string> removed;
  std::vector<std::uint8_t> welcome;    // for the added devices once it holds; empty: none
  bool merged = false;                  // it holds and is merged: only its Welcome is still to go

  friend bool operator==(const CommitInFlight&, const CommitInFlight&) = default;
};

/// A commit or proposal of a group that came before this device's Welcome to it (core/api/early_handshakes.h),
/// kept until the Welcome joins the group. Stored before the frame that brought it is acknowledged, so that
/// a device that stops before its Welcome comes still applies it once it joins.
struct EarlyHandshake {
  std::int64_t ord = 0;               // its place among those kept, given by the store
  std::string group_id;
  std::int32_t content_type = 0;      // a commit (2) or a proposal (3)
  std::vector<std::uint8_t> payload;  // the MLS message as it came

  friend bool operator==(const EarlyHandshake&, const EarlyHandshake&) = default;
};

/// A member leaf whose proposal of its own removal this device queued and no commit covered yet
/// (core/api/pending_leaves.h), kept with its group until a commit removes the leaf, so that a device that
/// stops first still completes the leave. Kept by the leaf and its signature key, never by the device its
/// credential names: any member can add a leaf naming another's device, and that leaf's leaving is no one
/// else's.
struct PendingLeave {
  std::uint32_t leaf = 0;
  std::vector<std::uint8_t> leaf_key;  // the leaf's signature key when it proposed: a leaf that holds another is not it
  std::string device;                  // its credential identity
  std::uint64_t proposed_at = 0;       // the group's epoch in which the proposal was queued

  friend bool operator==(const PendingLeave&, const PendingLeave&) = default;
};

/// A Secure message of this device written to the server whose MessageSent has not come yet
/// (core/api/messaging.h): what it takes to send it again, and to whom it may go. Stored in the transaction
/// that stores the sender's copy of the message, before its frame goes out, and removed in the one that
/// applies its MessageSent, so that a program that stops meanwhile sends it again when it starts.
struct WaitingSend {
  std::string client_tag;                  // "tag:…", the same at every sending
  std::string conversation;
  std::string message_id;
  std::string content;                     // the WireContent JSON as first sealed (it holds the text)
  std::uint64_t epoch = 0;                 // the group's epoch at the first sealing
  std::vector<std::string> members;        // the group's member devices at the first sealing
  std::optional<std::int64_t> expire_at;   // the sender's copy's expiry, when it has one

  friend bool operator==(const WaitingSend&, const WaitingSend&) = default;
};

/// A stored message removed by an expiry sweep.
struct ExpiredMessage {
  std::string conv;
  std::string id;

  friend bool operator==(const ExpiredMessage&, const ExpiredMessage&) = default;
};

/// A stored record with its index in its conversation (see CoreStore's messages).
struct StoredMessage {
  std::int64_t idx = 0;
  WireMessage message;

  friend bool operator==(const StoredMessage&, const StoredMessage&) = default;
};

/// A stored record found by a search, with its conversation.
struct StoredHit {
  std::string conv;
  StoredMessage stored;

  friend bool operator==(const StoredHit&, const StoredHit&) = default;
};

class CoreStore {
 public:
  virtual ~CoreStore() = default;

  /// The store's lock (a BasicLockable, re-entrant for the thread that holds it): while one thread holds
  /// it, the operations of every other thread wait, those of the holder go on. The engine's lock is taken
  /// under it (core/state/engine_lock.h). A store used by one thread only needs none: the defaults do
  /// nothing.
  virtual void lock() {}
  virtual void unlock() {}

  // Write batches (see above). Batches do not nest: opening one while the thread has one open fails.
  virtual CoreResult<void> begin_batch() = 0;
  /// Commits the calling thread's batch, if it has one; a failed commit is rolled back.
  virtual CoreResult<void> commit_batch() = 0;
  /// Begins the commit of the calling thread's batch where the caller need not wait for it, and returns:
  /// the caller may do work that needs no store meanwhile, and finish_commit() gives the outcome, which is
  /// commit_batch()'s. Nothing of the batch is durable before finish_commit() answers, and the caller
  /// writes nothing in between (a call on the store meanwhile waits for the commit). By default the commit
  /// is made in finish_commit(); the profile database makes it on a thread of its own.
  virtual void start_commit() {}
  virtual CoreResult<void> finish_commit() { return commit_batch(); }
  /// Rolls back the calling thread's batch, if it has one.
  virtual void rollback_batch() = 0;
  /// Whether the calling thread has a batch open.
  virtual bool in_batch() const = 0;
  /// Inside the calling thread's batch: marks where the next piece of work begins (a mark made before is
  /// dropped, its work kept in the batch). Outside a batch it does nothing.
  virtual CoreResult<void> mark_batch() = 0;
  /// Inside the calling thread's batch: undoes every write made since the last mark, keeping the batch and
  /// what it held before the mark (the engine reads the groups written since from the store again).
  /// Without a batch or a mark it does nothing.
  virtual void undo_to_mark() = 0;

  // Messages. Every record has an index within its conversation: the conversation's largest plus one,
  // 0 for its first; indexes order the history (insertion order) and are never renumbered.

  /// Appends `msg` to `conv` with the next index. Message ids need not be unique.
  virtual StoreOp<void> insert_message(const std::string& conv, const WireMessage& msg) = 0;
  /// The `limit` newest records of `conv` (all for 0), oldest first.
  virtual StoreOp<std::vector<WireMessage>> list_messages(const std::string& conv, std::uint32_t limit) = 0;
  /// Up to `limit` records of `conv` with an index below `before` (any index when absent), newest first.
  /// The cost is that of the records given, whatever the length of the history.
  virtual StoreOp<std::vector<StoredMessage>> messages_before(const std::string& conv,
                                                              std::optional<std::int64_t> before,
                                                              std::uint32_t limit) = 0;
  /// Up to `limit` records of `conv` with an index above `after`, oldest first; as cheap.
  virtual StoreOp<std::vector<StoredMessage>> messages_after(const std::string& conv, std::int64_t after,
                                                             std::uint32_t limit) = 0;
  /// Every record of `conv` whose id is `id`, oldest first: one indexed lookup, whatever the length of the
  /// history.
  virtual StoreOp<std::vector<StoredMessage>> find_messages(const std::string& conv, const std::string& id) = 0;
  /// Every record of `conv` that edits the message `target` (its `edit_target`), oldest first; indexed too.
  virtual StoreOp<std::vector<WireMessage>> find_edits(const std::string& conv, const std::string& target) = 0;
  /// Every record of `conv` that reacts to the message `target` (its `react_target`), added or taken back,
  /// oldest first; indexed too.
  virtual StoreOp<std::vector<WireMessage>> find_reactions(const std::string& conv, const std::string& target) = 0;
  /// Every record of `conv` that deletes the message `target` (its `delete_target`), oldest first; indexed
  /// too. Whether one of them applies is the reader's to ask (deletion_applies, core/message_authorship.h).
  virtual StoreOp<std::vector<WireMessage>> find_deletions(const std::string& conv, const std::string& target) = 0;
  /// The visible messages (is_visible_message, core/message_filters.h) of `convs`, conversation by
  /// conversation in the order given and oldest first within each, whose search text (search_text of the
  /// body the latest edit gives it) contains `needle`, a text already in that form; at most `limit`. The
  /// records are as stored (the body is the message's own). A conversation whose records cannot be read is
  /// left out. What it costs depends on what the needle matches, not on the length of the histories.
  virtual StoreOp<std::vector<StoredHit>> search_messages(const std::vector<std::string>& convs,
                                                          const std::string& needle, std::uint32_t limit) = 0;
  /// In one transaction: removes every record of `conv`, then appends `msgs` in order (indexes 0, 1, ...).
  /// On failure the conversation keeps exactly the records it had.
  virtual StoreOp<void> replace_conversation_messages(const std::string& conv,
                                                      const std::vector<WireMessage>& msgs) = 0;
  /// Sets (absent: clears) `decorations` of every record of `conv` with id `id`; gives one such record as
  /// now stored, or none (and nothing changed) when the conversation holds no such message.
  virtual StoreOp<std::optional<WireMessage>> set_message_decorations(
      const std::string& conv, const std::string& id, const std::optional<std::string>& decorations) = 0;
  /// Gives every record of `conv` from device `device_id` still marked `unverified` the user `user_id` and
  /// clears the mark.
  virtual StoreOp<void> attribute_unverified(const std::string& conv, const std::string& device_id,
                                             const std::string& user_id) = 0;

  // Scheduled sends.
  virtual StoreOp<void> put_scheduled(const ScheduledRow& row) = 0;
  /// All rows by `send_at_ms`, then `id` (byte order).
  virtual StoreOp<std::vector<ScheduledRow>> list_scheduled() = 0;
  /// Removes the row and gives it as it was; none, and nothing removed, when there is no such row.
  virtual StoreOp<std::optional<ScheduledRow>> take_scheduled(const std::string& id) = 0;

  // Disappearing messages.
  virtual StoreOp<void> set_conversation_expiry(const std::string& conv, std::int64_t expire_after_ms) = 0;
  virtual StoreOp<std::optional<std::int64_t>> get_conversation_expiry(const std::string& conv) = 0;
  /// Removes every record, of every conversation, whose `expire_at` is present and at most `now_ms`, and
  /// gives one pair per removed record, in no fixed order.
  virtual StoreOp<std::vector<ExpiredMessage>> sweep_expired(std::int64_t now_ms) = 0;

  // Stream positions.
  virtual StoreOp<void> set_stream_cursor(const std::string& stream, std::int64_t seq) = 0;
  /// None when never set.
  virtual StoreOp<std::optional<std::int64_t>> get_stream_cursor(const std::string& stream) = 0;

  virtual StoreOp<void> set_device_id(const std::string& id) = 0;
  virtual StoreOp<std::optional<std::string>> get_device_id() = 0;

  // Conversation order.
  /// Appends `conv` to the order; an id already present keeps its place.
  virtual StoreOp<void> add_conversation(const std::string& conv) = 0;
  /// Every id in the order of addition.
  virtual StoreOp<std::vector<std::string>> list_conversations() = 0;
  /// Removes, in one transaction, the conversation's messages, order entry, timer, metadata, scheduled
  /// sends, waiting messages, notices of messages not delivered, pending leaves and commits kept for its
  /// Welcome; nothing else. A failure removes none of them.
  virtual StoreOp<void> forget_conversation(const std::string& conv) = 0;

  virtual StoreOp<void> set_self_user(const std::string& user_id) = 0;
  virtual StoreOp<std::optional<std::string>> get_self_user() = 0;
  virtual StoreOp<void> set_self_group(const std::string& conv) = 0;
  virtual StoreOp<std::optional<std::string>> get_self_group() = 0;
  /// Whether this device is approved by its account, as last written; none when never written.
  virtual StoreOp<void> set_device_approved(bool approved) = 0;
  virtual StoreOp<std::optional<bool>> get_device_approved() = 0;

  // Devices.
  /// Replaces the device's earlier mark.
  virtual StoreOp<void> set_verified(const std::string& device_id, const std::string& fingerprint) = 0;
  /// In no fixed order.
  virtual StoreOp<std::vector<VerifiedRow>> list_verified() = 0;
  /// The fingerprint of the device's mark; none when it has none.
  virtual StoreOp<std::optional<std::string>> get_verified(const std::string& device_id) = 0;
  /// Stores the row whole, except that an attested row is never replaced by one that is not attested
  /// (that put succeeds and writes nothing).
  virtual StoreOp<void> put_device_owner(const DeviceOwnerRow& row) = 0;
  /// Every row, revoked ones included, in no fixed order.
  virtual StoreOp<std::vector<DeviceOwnerRow>> list_device_owners() = 0;
  /// The device's row, revoked or not; none when it has none.
  virtual StoreOp<std::optional<DeviceOwnerRow>> get_device_owner(const std::string& device_id) = 0;
  /// Marks the device's row revoked; no effect when it has none.
  virtual StoreOp<void> revoke_device_owner(const std::string& device_id) = 0;

  // Conversation metadata, display names and workspaces, kept as JSON documents.
  /// Stores the record under its `id`.
  virtual StoreOp<void> put_conv_meta(const ConvMeta& meta) = 0;
  /// Every stored record that reads back, in no fixed order; unreadable ones are left out.
  virtual StoreOp<std::vector<ConvMeta>> list_conv_meta() = 0;
  virtual StoreOp<void> set_display_names(const DisplayNames& names) = 0;
  /// Empty when none is stored or the stored document does not read.
  virtual StoreOp<DisplayNames> get_display_names() = 0;
  virtual StoreOp<void> set_workspaces(const std::vector<WorkspaceInfo>& workspaces,
                                       const std::string& active_id) = 0;
  /// None when none is stored or the stored document does not read.
  virtual StoreOp<std::optional<WorkspaceList>> get_workspaces() = 0;

  // Secrets and documents kept as they are given.
  virtual StoreOp<void> set_identity_secret(std::span<const std::uint8_t> secret) = 0;
  virtual StoreOp<std::optional<std::vector<std::uint8_t>>> get_identity_secret() = 0;
  /// The trust document's JSON text, stored and returned unchanged.
  virtual StoreOp<void> set_trust_doc(const std::string& doc) = 0;
  virtual StoreOp<std::optional<std::string>> get_trust_doc() = 0;
  /// The settings document's JSON text (core/settings/user_settings.h), stored and returned unchanged.
  virtual StoreOp<void> set_user_settings(const std::string& doc) = 0;
  virtual StoreOp<std::optional<std::string>> get_user_settings() = 0;
  /// The scheduled messages' template variables; empty when none are stored or the stored document does
  /// not read.
  virtual StoreOp<void> set_scheduled_vars(const ScheduledVars& vars) = 0;
  virtual StoreOp<ScheduledVars> get_scheduled_vars() = 0;

  // Commits in flight, by group id: one per group, replaced when written again.
  virtual StoreOp<void> put_commit_in_flight(const std::string& group, const CommitInFlight& commit) = 0;
  /// Every commit in flight, in ascending order of group id.
  virtual StoreOp<std::vector<std::pair<std::string, CommitInFlight>>> list_commits_in_flight() = 0;
  /// Removes the group's commit in flight; none stored is success.
  virtual StoreOp<void> delete_commit_in_flight(const std::string& group) = 0;

  // Commits and proposals kept for a group's Welcome (EarlyHandshake), in the order they were kept.
  /// Adds one after those kept; its `ord` is not read, and the one given is the result.
  virtual StoreOp<std::int64_t> keep_early_handshake(const EarlyHandshake& handshake) = 0;
  /// Every one kept, in the order they were kept.
  virtual StoreOp<std::vector<EarlyHandshake>> list_early_handshakes() = 0;
  /// Removes the one of `ord`; none kept is success.
  virtual StoreOp<void> delete_early_handshake(std::int64_t ord) = 0;

  // Leaves this device will commit (PendingLeave), one per group and leaf.
  /// Adds one after those kept, or replaces the one of the same group and leaf in its place.
  virtual StoreOp<void> put_pending_leave(const std::string& group, const PendingLeave& leave) = 0;
  /// Every one kept with its group, in the order they were first put.
  virtual StoreOp<std::vector<std::pair<std::string, PendingLeave>>> list_pending_leaves() = 0;
  /// Removes the one of `group` and `leaf`; none kept is success.
  virtual StoreOp<void> delete_pending_leave(const std::string& group, std::uint32_t leaf) = 0;

  // Messages waiting for the server's confirmation, by client tag (WaitingSend).
  /// Adds one after those stored; a tag stored already is replaced in place.
  virtual StoreOp<void> put_waiting_send(const WaitingSend& send) = 0;
  /// Every waiting message not replaced (mark_waiting_replaced), in the order they were first put.
  virtual StoreOp<std::vector<WaitingSend>> list_waiting_sends() = 0;
  /// Removes the waiting message of `client_tag` and those it replaced; none stored is success.
  virtual StoreOp<void> delete_waiting_send(const std::string& client_tag) = 0;
  /// Marks the waiting message of `client_tag` as replaced by the waiting message of `by_tag` (a deletion
  /// of it, stored in the same batch; an earlier version marked edits too): it is no longer listed, and it
  /// goes with the record of `by_tag`, unless withdraw_send takes that one back. None stored is success.
  virtual StoreOp<void> mark_waiting_replaced(const std::string& client_tag, const std::string& by_tag) = 0;
  /// The message ids of the waiting messages the one of `by_tag` replaced (mark_waiting_replaced), in the
  /// order they were first put.
  virtual StoreOp<std::vector<std::string>> list_replaced_waiting(const std::string& by_tag) = 0;
  // Waiting messages the core gave up, as their "notDelivered" events tell them: kept until the event has
  // been taken by a poll, so that a program stopped before that tells them at its next start.
  /// Adds one after those kept; one of the same conversation and message id is replaced in its place.
  virtual StoreOp<void> put_not_delivered(const NotDeliveredEntry& entry) = 0;
  /// Every one kept, in the order they were first put.
  virtual StoreOp<std::vector<NotDeliveredEntry>> list_not_delivered() = 0;
  /// Removes the one of `conv` and `message_id`; none kept is success.
  virtual StoreOp<void> delete_not_delivered(const std::string& conv, const std::string& message_id) = 0;
  /// Takes back a send whose frame never left: the waiting message of `client_tag` and the stored records
  /// of `conv` with id `message_id`, in one transaction; the waiting messages it replaced are listed
  /// again, in their places.
  virtual StoreOp<void> withdraw_send(const std::string& conv, const std::string& message_id,
                                      const std::string& client_tag) = 0;
};

/// The write batch of one piece of work: opened when made, rolled back when it goes out of scope
/// uncommitted. A store that cannot open a batch leaves every write on its own, as without one.
class StoreBatch {
 public:
  explicit StoreBatch(CoreStore& store) : store_(store), open_(store.begin_batch().has_value()) {}
  StoreBatch(const StoreBatch&) = delete;
  StoreBatch& operator=(const StoreBatch&) = delete;
  ~StoreBatch() {
    if (open_) store_.rollback_batch();
    if (committing_) (void)store_.finish_commit();
  }

  /// Commits what the batch holds; success when it was never opened or was ended early (commit_batch).
  CoreResult<void> commit() {
    if (!open_) return {};
    open_ = false;
    return store_.commit_batch();
  }
  /// commit() in two halves (CoreStore::start_commit): begins it, and gives its outcome. A batch whose
  /// commit was begun finishes it when it goes, if nobody asked.
  void start_commit() {
    if (!open_) return;
    open_ = false;
    committing_ = true;
    store_.start_commit();
  }
  CoreResult<void> finish_commit() {
    if (!committing_) return {};
    committing_ = false;
    return store_.finish_commit();
  }

 private:
  CoreStore& store_;
  bool open_;
  bool committing_ = false;
};

}  // namespace velnor
