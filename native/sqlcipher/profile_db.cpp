#include "native/sqlcipher/profile_db.h"

#include <fmt/format.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "base/text.h"
#include "native/actor/actor_text.h"
#include "native/sqlcipher/schema.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::native {

namespace {

constexpr int kBusyTimeoutMs = 5000;
// No SQLITE_OPEN_URI: no name this connection sees (the file, VACUUM INTO, ATTACH) is read as a URI.
constexpr int kOpenFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
constexpr int kExtendedCodesSince = 3037000;  // SQLITE_OPEN_EXRESCODE exists from SQLite 3.37
constexpr std::string_view kNotADatabase = "file is not a database";
constexpr const char* kKeyCheck = "SELECT count(*) FROM sqlite_master";
// The connection holds the file's lock from its first read until it closes, so that no other connection (a
// second program on the same profile, a database tool) can read the file: a reader elsewhere would hold
// the log, and the checkpoint after each commit could not copy it into the main file, which would keep
// the pages a read message's key was deleted from. Set before the first read, which puts the log's index
// in this connection's memory: no -shm file is made, and no lock call on it is paid. A second open of the
// same profile fails with "database is locked" once the busy time has passed.
constexpr const char* kLockingMode = "PRAGMA locking_mode = EXCLUSIVE";
// The journal: a write-ahead log. Each changed page is encrypted and written once (a rollback journal
// writes it twice, into the journal and into the file, and creates and deletes the journal in every
// transaction), and a commit is durable when it returns, as it was with the rollback journal: what the core
// acknowledged to the server after a commit survives a crash or a power loss. The commit itself does not
// sync the log (synchronous = NORMAL): the checkpoint that follows every commit before it returns
// (kCheckpointAfterCommit) syncs the log before it copies it and the main file after, and where that
// checkpoint cannot run the log is synced by hand (sync_log). FULL would sync the log a second time in
// every commit, one sync in four, for nothing.
// The mode is kept in the file; a file made before it is switched at its first open, and SQLite of any
// version since 3.7 reads either. The log needs no shared memory: with the exclusive lock its index is
// in the connection's memory (kLockingMode). Deleted cells and freed pages are overwritten with zeros
// (SQLCipher sets secure_delete on every keyed file; it is set here for every file, so that a plain one
// behaves alike). With a size limit of 0, the first commit after the log starts over cuts the file back
// to that commit's own frames (kCheckpointAfterCommit relies on it).
constexpr const char* kJournalMode =
    "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = 0; "
    "PRAGMA secure_delete = ON";
// Forward secrecy on the log. A transaction that reads a message moves its sender's ratchet and deletes
// the key it used; on the log, the new images of the pages it changed go to the -wal file while their
// earlier images stay in the main file until a checkpoint, and earlier frames of the same pages stay in
// the log until it starts over, so a copy of the files taken afterwards, with the key obtained later,
// could rebuild a state that still held the key. Every commit is therefore followed, before it returns,
// by a checkpoint that copies the log into the main file and makes the next writer start the log over
// (RESTART). Once a commit has returned, the main file holds every page as it is now; the log holds only
// that commit's frames, each the page as the main file now holds it (the frames before them were
// overwritten, and the file cut back, when the log started over), until the next commit overwrites them;
// the log's index of frame numbers is kept in the connection's memory (kLockingMode). The checkpoint
// copies the pages as they are encrypted: no page is encrypted twice. Emptying the log (TRUNCATE) after
// each commit would keep nothing less, but it frees and grows the file at every commit, which costs more,
// on a disk most (docs/performance.md). A log that may hold more (one left by an earlier run, or one after
// a checkpoint that could not run) is emptied instead, as soon as the connection is free. This follows
// every commit, not only those that wrote MLS state, so that no writer of a secret (a ratchet, an epoch's
// keys, a key package's private key, a deleted message) has to say so.
constexpr int kCheckpointAfterCommit = SQLITE_CHECKPOINT_RESTART;
constexpr int kCheckpointToEmptyLog = SQLITE_CHECKPOINT_TRUNCATE;
// The connection's client data holding the state of its checkpoints (LogState).
constexpr const char* kLogState = "velnor.log_state";
constexpr std::string_view kBatchOpen = "a write batch is already open";
constexpr std::string_view kBatchBegin = "BEGIN IMMEDIATE";
constexpr std::string_view kBatchCommit = "COMMIT";
constexpr std::string_view kBatchRollback = "ROLLBACK";
constexpr std::string_view kMarkBegin = "SAVEPOINT batch_mark";
constexpr std::string_view kMarkRelease = "RELEASE batch_mark";
constexpr std::string_view kMarkUndo = "ROLLBACK TO batch_mark";

struct ConnectionCloser {
  void operator()(sqlite3* c) const { sqlite3_close_v2(c); }
};
using OwnedConnection = std::unique_ptr<sqlite3, ConnectionCloser>;

/// The words of the "cannot decrypt" text that say the key does not fit, and only it says.
constexpr std::string_view kWrongKeyWords = "the DB key does not match this file";

std::string cannot_decrypt_text(const std::filesystem::path& path, CoreError err) {
  return fmt::format(
      "cannot decrypt {} — {} (key changed, or it was created with a lost key). "
      "Recover the key, or delete the file to start a fresh profile: {}",
      path.string(), kWrongKeyWords, core_error_text(std::move(err)));
}

/// What the connection's checkpoints left: the one its next commit runs, and whether one has failed.
struct LogState {
  int next = kCheckpointAfterCommit;
  bool failed_once = false;
};

/// Runs the checkpoint `mode`, true when it ran to its end. One that cannot (a statement of this connection
/// still reading) writes one line the first time on this connection; what was committed stands either way,
/// and the log is emptied once the connection is free again (ProfileDb::settle_log) or at the next commit.
bool checkpoint(sqlite3* db, const char* schema, int mode, LogState& log) {
  // A read still open on this connection holds the log: waiting for it would wait on ourselves.
  const int rc = sqlite3_txn_state(db, schema) != SQLITE_TXN_NONE
                     ? SQLITE_BUSY
                     : sqlite3_wal_checkpoint_v2(db, schema, mode, nullptr, nullptr);
  log.next = rc == SQLITE_OK ? kCheckpointAfterCommit : kCheckpointToEmptyLog;
  if (rc == SQLITE_OK) return true;
  if (!log.failed_once)
    actor::write_stderr_line(fmt::format("velnor: profile database: a checkpoint could not run; the log is emptied once the "
                                         "connection is free ({})",
                                         sqlite3_errstr(rc)));
  log.failed_once = true;
  return false;
}

/// Syncs the log file of `schema`: the commit writes its frames without a sync (kJournalMode).
bool sync_log(sqlite3* db, const char* schema) {
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, schema, SQLITE_FCNTL_JOURNAL_POINTER, &file) != SQLITE_OK || file == nullptr ||
      file->pMethods == nullptr)
    return false;
  return file->pMethods->xSync(file, SQLITE_SYNC_NORMAL) == SQLITE_OK;
}

/// The log's commit hook (sqlite3_wal_hook), run once a commit has written its frames and released the
/// write lock, before the statement that committed returns. `state` is the connection's kLogState. The
/// checkpoint makes the commit durable; where it cannot run, the log is synced here, and a log that cannot
/// be synced fails the statement (the commit has taken place, but nobody is told it is durable).
int checkpoint_after_commit(void* state, sqlite3* db, const char* schema, int frames) {
  LogState& log = *static_cast<LogState*>(state);
  if (frames <= 0 || checkpoint(db, schema, log.next, log)) return SQLITE_OK;
  return sync_log(db, schema) ? SQLITE_OK : SQLITE_IOERR_FSYNC;
}

/// Makes every commit of `db` checkpoint the log (kCheckpointAfterCommit), and empties a log left by an
/// earlier run (a crash, or a version that copied it into the file only every thousand pages).
void checkpoint_every_commit(sqlite3* db) {
  auto* log = new LogState;
  (void)checkpoint(db, "main", kCheckpointToEmptyLog, *log);
  sqlite3_set_clientdata(db, kLogState, log, [](void* p) { delete static_cast<LogState*>(p); });
  sqlite3_wal_hook(db, checkpoint_after_commit, log);
}

/// Creates the database file empty with mode 0600 when it is missing, and narrows an existing one to 0600.
/// Best effort: where this fails, SQLite's own open reports what is wrong with the path.
void keep_private(const std::filesystem::path& path) {
  if (::chmod(path.c_str(), 0600) != 0 && errno == ENOENT) (void)create_private_file(path);
}

}  // namespace

CoreResult<ProfileDbHandle> open_database(const std::filesystem::path& path, std::optional<std::string_view> key) {
  // SQLite is given an absolute path, so that no file name is ever read as a "file:" URI.
  std::error_code ec;
  const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return unexpected(CoreError::storage(ec.message()));
  const std::string c_path = absolute.string();
  if (c_path.find('\0') != std::string::npos)
    return unexpected(CoreError::storage("database path holds a NUL character"));
  if (!is_valid_utf8(c_path)) return unexpected(CoreError::storage("database path is not valid Unicode"));

  // The file is owner-only whatever the umask; SQLite gives its journal and WAL files the mode of the
  // database file.
  keep_private(absolute);

  int flags = kOpenFlags;
  if (sqlite3_libversion_number() >= kExtendedCodesSince) flags |= SQLITE_OPEN_EXRESCODE;
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(c_path.c_str(), &raw, flags, nullptr);
  OwnedConnection conn(raw);
  if (rc != SQLITE_OK) {
    std::string text = raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc);
    if ((rc & 0xff) == SQLITE_CANTOPEN) text += ": " + path.string();
    return unexpected(CoreError::storage(std::move(text)));
  }
  sqlite3_extended_result_codes(raw, 1);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  // SQLCipher would write its own lines on a wrong key; the diagnostics are ours.
  (void)exec_batch(raw, "PRAGMA cipher_log_level = NONE");

  if (key) {
    // The key goes to SQLCipher as bytes, never through the text of a statement.
    if (sqlite3_key_v2(raw, "main", key->data(), static_cast<int>(key->size())) != SQLITE_OK)
      return unexpected(sqlite_error(raw));
  }
  // The first read of the file: a key that does not fit fails here, before anything is written. The schema
  // script alone would notice it too, but SQLCipher reports a page it cannot decrypt during CREATE TABLE as
  // "out of memory"; a plain read reports it as "file is not a database".
  CoreResult<void> r = exec_batch(raw, kLockingMode);
  if (r) r = exec_batch(raw, kKeyCheck);
  if (r) r = exec_batch(raw, kJournalMode);
  if (r) checkpoint_every_commit(raw);
  if (r) r = apply_schema(raw);
  if (!r) {
    CoreError err = std::move(r).error();
    if (err.text.find(kNotADatabase) != std::string::npos)
      return unexpected(CoreError::storage(cannot_decrypt_text(path, std::move(err))));
    return unexpected(std::move(err));
  }
  return ProfileDbHandle(new ProfileDb(conn.release()));
}

CoreResult<ProfileDbHandle> open_profile_db(const std::filesystem::path& path, std::string_view key) {
  if (key.empty()) return unexpected(CoreError::storage("empty database key: refusing to open the file unencrypted"));
  return open_database(path, key);
}

std::string open_profile_db_text(CoreError err) { return core_error_text(std::move(err)); }

bool is_wrong_key_error(const CoreError& err) {
  return err.kind == CoreError::Kind::Storage && names_wrong_key(err.text);
}

bool names_wrong_key(std::string_view error_text) { return error_text.find(kWrongKeyWords) != std::string_view::npos; }

ProfileDb::ProfileDb(sqlite3* conn) : conn_(conn) { StatementCache::install(conn_, &statements_); }

void ProfileDb::settle_log() {
  auto* log = static_cast<LogState*>(sqlite3_get_clientdata(conn_, kLogState));
  if (log && log->next != kCheckpointAfterCommit) (void)checkpoint(conn_, "main", log->next, *log);
}

ProfileDb::~ProfileDb() {
  settle_commit();
  committer_.reset();
  StatementCache::install(conn_, nullptr);
  statements_.clear();
  sqlite3_close_v2(conn_);
}

bool ProfileDb::in_batch() const { return batch_thread_.load() == std::this_thread::get_id(); }

CoreResult<void> ProfileDb::begin_batch() {
  settle_commit();
  if (in_batch()) return unexpected(CoreError::storage(std::string(kBatchOpen)));
  mutex_.lock();
  if (CoreResult<void> r = run_statement(conn_, kBatchBegin); !r) {
    mutex_.unlock();
    return r;
  }
  batch_thread_.store(std::this_thread::get_id());
  return {};
}

CoreResult<void> ProfileDb::commit_transaction() {
  CoreResult<void> r = run_statement(conn_, kBatchCommit);
  // A failed COMMIT may leave the transaction open.
  if (!r && !sqlite3_get_autocommit(conn_)) (void)run_statement(conn_, kBatchRollback);
  return r;
}

CoreResult<void> ProfileDb::commit_batch() {
  settle_commit();
  if (!in_batch()) return {};
  CoreResult<void> r = commit_transaction();
  end_batch(r.has_value());
  return r;
}

void ProfileDb::start_commit() {
  settle_commit();
  if (!in_batch()) return;
  if (!committer_) committer_ = std::make_unique<CommitThread>();
  // The batch is over for its thread, which keeps the lock until the commit is settled: no other thread
  // reaches the connection meanwhile, and this one settles the commit before its next call.
  batch_thread_.store(std::thread::id());
  committing_for_.store(std::this_thread::get_id());
  if (!committer_->start([this] { return commit_transaction(); })) {
    committing_for_.store(std::thread::id());
    CoreResult<void> r = commit_transaction();  // no thread to be had: committed here
    commit_outcome_ = r;
    end_batch(r.has_value());
  }
}

void ProfileDb::settle_commit() {
  if (committing_for_.load() != std::this_thread::get_id()) return;
  CoreResult<void> r = committer_->wait();
  committing_for_.store(std::thread::id());
  commit_outcome_ = r;
  end_batch(r.has_value());
}

CoreResult<void> ProfileDb::finish_commit() {
  settle_commit();
  CoreResult<void> r = commit_outcome_.value_or(CoreResult<void>{});
  commit_outcome_.reset();
  return r;
}

void ProfileDb::rollback_batch() {
  settle_commit();
  if (!in_batch()) return;
  if (!sqlite3_get_autocommit(conn_)) (void)run_statement(conn_, kBatchRollback);
  end_batch(false);
}

CoreResult<void> ProfileDb::mark_batch() {
  if (!in_batch()) return {};
  if (mark_) {
    if (CoreResult<void> r = run_statement(conn_, kMarkRelease); !r) return r;
    mark_.reset();
  }
  if (CoreResult<void> r = run_statement(conn_, kMarkBegin); !r) return r;
  mark_ = batch_undone_.size();
  return {};
}

void ProfileDb::undo_to_mark() {
  if (!in_batch() || !mark_) return;
  // The savepoint stays open after ROLLBACK TO; it is released with the batch or at the next mark.
  (void)run_statement(conn_, kMarkUndo);
  std::vector<std::function<void()>> undone(std::make_move_iterator(batch_undone_.begin() + *mark_),
                                            std::make_move_iterator(batch_undone_.end()));
  batch_undone_.resize(*mark_);
  for (auto& f : undone) f();
}

void ProfileDb::on_batch_undone(std::function<void()> undone) {
  if (in_batch()) batch_undone_.push_back(std::move(undone));
}

void ProfileDb::end_batch(bool committed) {
  std::vector<std::function<void()>> undone = std::move(batch_undone_);
  batch_undone_.clear();
  mark_.reset();
  batch_thread_.store(std::thread::id());
  if (holds_ == 0) settle_log();
  mutex_.unlock();
  if (!committed)
    for (auto& f : undone) f();
}

CoreResult<std::optional<std::vector<std::uint8_t>>> meta_get(ProfileDb& db, std::string_view key) {
  return db.with_connection([&](sqlite3* c) -> CoreResult<std::optional<std::vector<std::uint8_t>>> {
    CoreResult<Statement> st = Statement::prepare(c, "SELECT v FROM meta WHERE k = ?1");
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, key);
    return first_row(*st, blob_column);
  });
}

CoreResult<void> meta_put(ProfileDb& db, std::string_view key, std::span<const std::uint8_t> value) {
  return db.with_connection([&](sqlite3* c) -> CoreResult<void> {
    CoreResult<Statement> st = Statement::prepare(c, "INSERT OR REPLACE INTO meta (k, v) VALUES (?1, ?2)");
    if (!st) return unexpected(std::move(st).error());
    if (st->parameter_count() != 2) return unexpected(CoreError::storage("meta statement takes 2 parameters"));
    st->bind_text(1, key).bind_blob(2, value);
    return st->run();
  });
}

bool is_valid_profile_id(std::string_view id) {
  if (id.empty() || id.size() > 255 || id.front() == '-' || id.back() == '-') return false;
  if (id.find("--") != std::string_view::npos) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
  });
}

CoreResult<void> store_profile_id(ProfileDb& db, std::string_view profile_id) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(profile_id.data());
  return meta_put(db, "profile_id", std::span(p, profile_id.size()));
}

CoreResult<std::optional<std::string>> read_profile_id(ProfileDb& db) {
  CoreResult<std::optional<std::vector<std::uint8_t>>> v = meta_get(db, "profile_id");
  if (!v) return unexpected(std::move(v).error());
  if (!*v) return std::optional<std::string>();
  const std::string_view bytes(reinterpret_cast<const char*>((*v)->data()), (*v)->size());
  if (!is_valid_utf8(bytes)) return std::optional<std::string>();
  const std::string_view id = trim(bytes);
  if (!is_valid_profile_id(id)) return std::optional<std::string>();
  return std::optional(std::string(id));
}

}  // namespace velnor::native
