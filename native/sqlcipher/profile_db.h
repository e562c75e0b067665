#pragma once
// ProfileDb: a profile's open SQLCipher database, one connection behind one lock, shared by reference
// counting among the shell, the core's store, the MLS storage and the commands that take a copy. The
// connection closes when the last copy is released; there is no explicit close.
//
// Every operation takes the lock, runs its statements and releases the lock; nothing waits on anything
// else while holding it. The connection keeps its prepared statements (statement_cache.h), so an
// operation run again does not parse its text again. The lock is re-entrant for the thread that holds it:
// code running under with_connection() may call other operations of this ProfileDb. A holder that failed
// leaves the lock and the connection usable.
//
// Write batches (begin_batch): the thread that opens one keeps the lock until the batch ends, and every
// write it makes meanwhile, through this store or the MLS storage over it, joins the batch's one
// transaction; other threads' operations wait until it is committed or rolled back. A batch's thread may
// hand the commit to the database's commit thread (start_commit, commit_thread.h) and go on with work
// that needs no database: the lock stays held for it until finish_commit(), and any call of this
// database meanwhile, from its own thread as from any other, waits for the commit first.
//
// The lock is the store's lock of the core's lock order (core/state/engine_lock.h): the MLS engine's lock
// is only ever taken under it, and code that holds the lock takes no lock of the shell's.
//
// The file is in write-ahead-log mode with full synchronisation (kJournalMode, profile_db.cpp): a commit
// returns once its pages are synced to the log, so what a commit made durable stays so through a crash
// or a power loss, and each page a transaction changes is encrypted and written once. Every commit is
// copied into the main file before it returns (kCheckpointAfterCommit), so that once it has returned no
// file of the database holds an earlier image of a page it changed: a read message's key is gone from
// every copy of the files taken afterwards.

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/core_error.h"
#include "core/store.h"
#include "native/sqlcipher/commit_thread.h"
#include "native/sqlcipher/statement_cache.h"

namespace velnor::native {

class ProfileDb;
using ProfileDbHandle = std::shared_ptr<ProfileDb>;

/// Opens (creating when missing) the database at `path` with the profile's database key, then applies
/// the schema and the column migrations. A key that does not fit the file gives the "cannot decrypt"
/// text and leaves the file unchanged. The key is a passphrase handed to SQLCipher unchanged; an empty key
/// is refused, since it would leave the file unencrypted. On failure no connection stays open.
CoreResult<ProfileDbHandle> open_profile_db(const std::filesystem::path& path, std::string_view key);

/// The display text of a failed open, as the shell shows it.
std::string open_profile_db_text(CoreError err);

/// Whether a failed open's error (or its display text, which is all a degraded profile keeps) is the
/// "cannot decrypt" one: the key does not open the file.
bool is_wrong_key_error(const CoreError& err);
bool names_wrong_key(std::string_view error_text);

class ProfileDb final : public CoreStore {
 public:
  ~ProfileDb() override;
  ProfileDb(const ProfileDb&) = delete;
  ProfileDb& operator=(const ProfileDb&) = delete;

  /// Runs `f(sqlite3*)` under the connection lock and gives its result. For the MLS storage and the
  /// shell's own statements; `f` must not suspend.
  template <class F>
  decltype(auto) with_connection(F&& f) {
    settle_commit();
    std::lock_guard lock(mutex_);
    Hold hold(*this);
    return std::forward<F>(f)(conn_);
  }

  /// The connection lock itself, held until unlock() (CoreStore::lock).
  void lock() override { mutex_.lock(); }
  void unlock() override { mutex_.unlock(); }

  // Write batches (see CoreStore).
  CoreResult<void> begin_batch() override;
  CoreResult<void> commit_batch() override;
  void start_commit() override;
  CoreResult<void> finish_commit() override;
  void rollback_batch() override;
  bool in_batch() const override;
  /// A savepoint of the batch (SAVEPOINT); undo_to_mark() rolls back to it and runs the on_batch_undone()
  /// callbacks registered since, so that the MLS engine reads the groups written since from the store again.
  CoreResult<void> mark_batch() override;
  void undo_to_mark() override;
  /// Inside the calling thread's batch: runs `undone` once that batch is rolled back or fails to commit,
  /// after the lock is released, so that a holder of state written into the batch can drop it. Outside a
  /// batch it does nothing.
  void on_batch_undone(std::function<void()> undone);

  // CoreStore.
  StoreOp<void> insert_message(const std::string& conv, const WireMessage& msg) override;
  StoreOp<std::vector<WireMessage>> list_messages(const std::string& conv, std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> messages_before(const std::string& conv, std::optional<std::int64_t> before,
                                                      std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> messages_after(const std::string& conv, std::int64_t after,
                                                     std::uint32_t limit) override;
  StoreOp<std::vector<StoredMessage>> find_messages(const std::string& conv, const std::string& id) override;
  StoreOp<std::vector<WireMessage>> find_edits(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<WireMessage>> find_reactions(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<WireMessage>> find_deletions(const std::string& conv, const std::string& target) override;
  StoreOp<std::vector<StoredHit>> search_messages(const std::vector<std::string>& convs, const std::string& needle,
                                                  std::uint32_t limit) override;
  StoreOp<void> replace_conversation_messages(const std::string& conv,
                                              const std::vector<WireMessage>& msgs) override;
  StoreOp<std::optional<WireMessage>> set_message_decorations(
      const std::string& conv, const std::string& id, const std::optional<std::string>& decorations) override;
  StoreOp<void> attribute_unverified(const std::string& conv, const std::string& device_id,
                                     const std::string& user_id) override;
  StoreOp<void> put_scheduled(const ScheduledRow& row) override;
  StoreOp<std::vector<ScheduledRow>> list_scheduled() override;
  StoreOp<std::optional<ScheduledRow>> take_scheduled(const std::string& id) override;
  StoreOp<void> set_conversation_expiry(const std::string& conv, std::int64_t expire_after_ms) override;
  StoreOp<std::optional<std::int64_t>> get_conversation_expiry(const std::string& conv) override;
  StoreOp<std::vector<ExpiredMessage>> sweep_expired(std::int64_t now_ms) override;
  StoreOp<void> set_stream_cursor(const std::string& stream, std::int64_t seq) override;
  StoreOp<std::optional<std::int64_t>> get_stream_cursor(const std::string& stream) override;
  StoreOp<void> set_device_id(const std::string& id) override;
  StoreOp<std::optional<std::string>> get_device_id() override;
  StoreOp<void> add_conversation(const std::string& conv) override;
  StoreOp<std::vector<std::string>> list_conversations() override;
  StoreOp<void> forget_conversation(const std::string& conv) override;
  StoreOp<void> set_self_user(const std::string& user_id) override;
  StoreOp<std::optional<std::string>> get_self_user() override;
  StoreOp<void> set_self_group(const std::string& conv) override;
  StoreOp<std::optional<std::string>> get_self_group() override;
  StoreOp<void> set_device_approved(bool approved) override;
  StoreOp<std::optional<bool>> get_device_approved() override;
  StoreOp<void> set_verified(const std::string& device_id, const std::string& fingerprint) override;
  StoreOp<std::vector<VerifiedRow>> list_verified() override;
  StoreOp<std::optional<std::string>> get_verified(const std::string& device_id) override;
  StoreOp<void> put_device_owner(const DeviceOwnerRow& row) override;
  StoreOp<std::vector<DeviceOwnerRow>> list_device_owners() override;
  StoreOp<std::optional<DeviceOwnerRow>> get_device_owner(const std::string& device_id) override;
  StoreOp<void> revoke_device_owner(const std::string& device_id) override;
  StoreOp<void> put_conv_meta(const ConvMeta& meta) override;
  StoreOp<std::vector<ConvMeta>> list_conv_meta() override;
  StoreOp<void> set_display_names(const DisplayNames& names) override;
  StoreOp<DisplayNames> get_display_names() override;
  StoreOp<void> set_workspaces(const std::vector<WorkspaceInfo>& workspaces, const std::string& active_id) override;
  StoreOp<std::optional<WorkspaceList>> get_workspaces() override;
  StoreOp<void> set_identity_secret(std::span<const std::uint8_t> secret) override;
  StoreOp<std::optional<std::vector<std::uint8_t>>> get_identity_secret() override;
  StoreOp<void> set_trust_doc(const std::string& doc) override;
  StoreOp<std::optional<std::string>> get_trust_doc() override;
  StoreOp<void> set_user_settings(const std::string& doc) override;
  StoreOp<std::optional<std::string>> get_user_settings() override;
  StoreOp<void> set_scheduled_vars(const ScheduledVars& vars) override;
  StoreOp<ScheduledVars> get_scheduled_vars() override;
  StoreOp<void> put_commit_in_flight(const std::string& group, const CommitInFlight& commit) override;
  StoreOp<std::vector<std::pair<std::string, CommitInFlight>>> list_commits_in_flight() override;
  StoreOp<void> delete_commit_in_flight(const std::string& group) override;
  StoreOp<std::int64_t> keep_early_handshake(const EarlyHandshake& handshake) override;
  StoreOp<std::vector<EarlyHandshake>> list_early_handshakes() override;
  StoreOp<void> delete_early_handshake(std::int64_t ord) override;
  StoreOp<void> put_pending_leave(const std::string& group, const PendingLeave& leave) override;
  StoreOp<std::vector<std::pair<std::string, PendingLeave>>> list_pending_leaves() override;
  StoreOp<void> delete_pending_leave(const std::string& group, std::uint32_t leaf) override;
  StoreOp<void> put_waiting_send(const WaitingSend& send) override;
  StoreOp<std::vector<WaitingSend>> list_waiting_sends() override;
  StoreOp<void> delete_waiting_send(const std::string& client_tag) override;
  StoreOp<void> mark_waiting_replaced(const std::string& client_tag, const std::string& by_tag) override;
  StoreOp<std::vector<std::string>> list_replaced_waiting(const std::string& by_tag) override;
  StoreOp<void> put_not_delivered(const NotDeliveredEntry& entry) override;
  StoreOp<std::vector<NotDeliveredEntry>> list_not_delivered() override;
  StoreOp<void> delete_not_delivered(const std::string& conv, const std::string& message_id) override;
  StoreOp<void> withdraw_send(const std::string& conv, const std::string& message_id,
                              const std::string& client_tag) override;

 private:
  friend CoreResult<ProfileDbHandle> open_database(const std::filesystem::path&, std::optional<std::string_view>);
  explicit ProfileDb(sqlite3* conn);
  /// Ends the open batch, committed or not, and releases the lock it held.
  void end_batch(bool committed);
  /// COMMIT of the open transaction; a failed one is rolled back.
  CoreResult<void> commit_transaction();
  /// On the thread whose batch's commit was handed to the commit thread: waits for it, keeps its outcome
  /// for finish_commit() and ends the batch. Elsewhere it does nothing.
  void settle_commit();
  /// Runs again a checkpoint that could not run (a statement of this connection was still reading), once
  /// the connection is free: the outermost with_connection() outside a batch, or a batch, has ended.
  void settle_log();

  /// One with_connection() call under the lock; the outermost one settles the log as it ends.
  class Hold {
   public:
    explicit Hold(ProfileDb& db) : db_(db) { ++db_.holds_; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
      if (--db_.holds_ == 0 && !db_.in_batch()) db_.settle_log();
    }

   private:
    ProfileDb& db_;
  };

  std::recursive_mutex mutex_;
  sqlite3* conn_;
  StatementCache statements_;
  std::atomic<std::thread::id> batch_thread_{};  // the thread whose batch is open, none when none is
  /// The thread whose batch the commit thread is committing (it holds the lock meanwhile), none when none.
  std::atomic<std::thread::id> committing_for_{};
  std::unique_ptr<CommitThread> committer_;  // made at the first start_commit()
  std::optional<CoreResult<void>> commit_outcome_;  // of the handed-over commit, until finish_commit()
  std::vector<std::function<void()>> batch_undone_;
  int holds_ = 0;  // with_connection() calls under way, guarded by mutex_
  std::optional<std::size_t> mark_;  // the batch's mark: how many undo callbacks were registered before it
};

/// Opens with `key`, or unencrypted when `key` is none. Only benchmarks and tests compare against a
/// plain file; the product always opens through open_profile_db().
CoreResult<ProfileDbHandle> open_database(const std::filesystem::path& path, std::optional<std::string_view> key);

// The meta table: single values by text key, always stored as BLOBs.

/// The stored bytes, none when the key has no row; a value that is not a BLOB is an error.
CoreResult<std::optional<std::vector<std::uint8_t>>> meta_get(ProfileDb& db, std::string_view key);
/// Inserts or replaces; an empty value is stored as a zero-length BLOB.
CoreResult<void> meta_put(ProfileDb& db, std::string_view key, std::span<const std::uint8_t> value);

/// 1 to 255 bytes of a-z, 0-9 and '-', neither starting nor ending with '-', without "--".
bool is_valid_profile_id(std::string_view id);
/// Stamps the database with the id of the profile it belongs to (meta "profile_id").
CoreResult<void> store_profile_id(ProfileDb& db, std::string_view profile_id);
/// The stamped id when it is valid UTF-8 and, trimmed of white space, a valid profile id; none otherwise.
CoreResult<std::optional<std::string>> read_profile_id(ProfileDb& db);

}  // namespace velnor::native
