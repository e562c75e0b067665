/*
 * Exports a profile database into one backup file and restores such a file, either directly into a
 * profile that has no database yet or in two stages. An export takes a snapshot beside the
 * database, then writes a sealed header and the snapshot bytes as one file. A staged restore
 * leaves the snapshot in the profile's folder with its key parked under a separate account;
 * finish_staged_restore later stores that key as the profile's and moves the file into place. Both
 * ways open the snapshot with its key before storing the key anywhere.
 */
#include "native/sqlcipher/backup.h"

#include <unistd.h>

#include <optional>
#include <system_error>

#include "base/crash_point.h"
#include "base/text.h"
#include "crypto/secret.h"
#include "native/sqlcipher/statement.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::native {
namespace {

namespace fs = std::filesystem;

// The link itself is examined, not its target, so a dangling link also counts as existing and
// stops a restore from writing there.
bool path_exists(const fs::path& p) {
  std::error_code ec;
  (void)fs::symlink_status(p, ec);
  return !ec;
}

// A missing file is no error, and other failures are dropped, so this suits cleanup where an
// earlier error is the one to report.
void remove_quietly(const fs::path& p) {
  std::error_code ec;
  fs::remove(p, ec);
}

/// Everything of an export after the snapshot exists.
CoreResult<SecretString> write_backup(std::string_view key, const fs::path& snapshot, const fs::path& backup) {
  auto header = seal_backup_header(key);
  if (!header) return unexpected(std::move(header).error());
  const std::string& header_text = header->line;

  auto snap = read_whole_file(snapshot);
  if (!snap) return unexpected(CoreError::storage("snapshot read: " + snap.error()));

  std::vector<std::uint8_t> file;
  // The layout is header, one end byte, snapshot: a 200-byte header and a 4096-byte snapshot make
  // 200 + 1 + 4096 = 4297 bytes. Reserving them at once avoids regrowing the buffer.
  file.reserve(header_text.size() + 1 + snap->size());
  file.insert(file.end(), header_text.begin(), header_text.end());
  file.push_back(kBackupHeaderEnd);
  file.insert(file.end(), snap->begin(), snap->end());
  auto w = write_private_file(backup, file);
  if (!w) return unexpected(CoreError::storage("cannot write backup: " + w.error()));
  // The code is handed out only after the file is written, so a caller never holds a code for a
  // backup that failed.
  return std::move(header->code);
}

CoreResult<void> write_snapshot(const fs::path& path, const std::vector<std::uint8_t>& bytes, const char* prefix) {
  auto w = write_private_file(path, bytes);
  if (!w) return unexpected(CoreError::storage(prefix + w.error()));
  return {};
}

// The suffix is added to the file name itself; the / operator would make it an entry below the
// file instead.
fs::path sibling(const fs::path& file, std::string_view suffix) {
  fs::path p = file;
  p += std::string(suffix);
  return p;
}

// A separate account lets the restored key wait beside the profile's current one, which stays in
// use until the restore is finished.
std::string parked_account(std::string_view profile_id) {
  std::string a(profile_id);
  a += kParkedKeySuffix;
  return a;
}

/// Opens the probe copy with the key and reads its stamp; the handle is released on return.
CoreResult<std::optional<std::string>> probe_snapshot(const fs::path& probe, const BackupContents& contents) {
  if (auto w = write_snapshot(probe, contents.snapshot, "cannot stage backup: "); !w) {
    return unexpected(std::move(w).error());
  }
  auto db = open_profile_db(probe, contents.key);
  if (!db) return unexpected(std::move(db).error());
  // An empty optional means the snapshot opened but carries no profile id, which is not a failure.
  return read_profile_id(**db);
}

}  // namespace

// The name is fixed, so the next export can find and remove a snapshot left by an interrupted one.
fs::path export_snapshot_path(const fs::path& db_path) { return db_path.parent_path() / kExportSnapshotFileName; }

void remove_export_snapshot(const fs::path& db_path) { remove_db_files(export_snapshot_path(db_path)); }

CoreResult<void> vacuum_into(ProfileDb& db, const fs::path& target) {
  // An absolute name never reads as a "file:" URI, whose query could name another key or none; the file
  // is made here, empty and private, so that SQLite writes into ours and never through a link.
  std::error_code ec;
  const fs::path absolute = fs::absolute(target, ec);
  if (ec) return unexpected(CoreError::storage("snapshot path: " + ec.message()));
  const std::string target_text = absolute.string();
  // SQLite takes file names as UTF-8, and a NUL inside the text would cut the name short and point
  // at another file.
  if (!is_valid_utf8(target_text) || target_text.find('\0') != std::string::npos) {
    return unexpected(CoreError::storage("snapshot path is not valid Unicode"));
  }
  if (auto made = create_private_file(absolute); !made) {
    return unexpected(CoreError::storage("cannot create the snapshot: " + made.error()));
  }
  // The path is a bound parameter, so quotes in it need no escaping.
  auto done = db.with_connection(
      [&](sqlite3* conn) { return exec_with_text(conn, "VACUUM INTO ?1", target_text); });
  if (!done) remove_quietly(absolute);  // never leave half a copy of the database behind
  return done;
}

CoreResult<SecretString> export_backup_file(ProfileDb& db, std::string_view key, const fs::path& backup) {
  const auto db_file = db.with_connection([](sqlite3* conn) -> std::optional<fs::path> {
    const char* name = sqlite3_db_filename(conn, "main");
    // In-memory and temporary databases have no file name, so there is no folder to put the
    // snapshot in. The name is copied into a path inside the callback because the pointer belongs
    // to the connection.
    if (name == nullptr || *name == '\0') return std::nullopt;
    return fs::path(name);
  });
  if (!db_file) return unexpected(CoreError::storage("snapshot path: the database has no file"));
  const fs::path snapshot = export_snapshot_path(*db_file);
  // The snapshot of an export that never finished (the program stopped halfway), which would refuse
  // this export its place.
  remove_export_snapshot(*db_file);
  if (auto v = vacuum_into(db, snapshot); !v) return unexpected(std::move(v).error());
  crash_point(CrashPoint::kBackupSnapshot);
  auto code = write_backup(key, snapshot, backup);
  // The result is held back until the snapshot is gone, so the snapshot is removed after a failed
  // write as well.
  remove_export_snapshot(*db_file);
  return code;
}

// Reads the whole file, not just its header: the contents carry the snapshot bytes and the
// database key, which both restore functions wipe when they are done.
CoreResult<BackupContents> read_backup_header(const fs::path& backup, std::string_view code) {
  auto bytes = read_whole_file(backup);
  if (!bytes) return unexpected(CoreError::storage("cannot read backup: " + bytes.error()));
  return open_backup_file_bytes(*bytes, code);
}

CoreResult<void> restore_backup_into_profile(KeySources& src, const fs::path& backup, std::string_view code,
                                             const fs::path& db_path, std::string_view profile_id) {
  // This comes first so that the failure paths below may delete db_path: whatever database is
  // there by then was written by this call.
  if (path_exists(db_path)) {
    return unexpected(CoreError::storage("refusing to restore over an existing profile at " + db_path.string() +
                                         " — move it aside first"));
  }
  auto contents = read_backup_header(backup, code);
  if (!contents) return unexpected(std::move(contents).error());
  if (auto w = write_snapshot(db_path, contents->snapshot, "cannot write restored DB: "); !w) {
    crypto::wipe_string(contents->key);
    return unexpected(std::move(w).error());
  }
  // As in staging, the key must open the snapshot before it becomes the profile's: a damaged snapshot is
  // refused now rather than found at the next open.
  if (auto opened = open_profile_db(db_path, contents->key); !opened) {
    crypto::wipe_string(contents->key);
    remove_db_files(db_path);
    return unexpected(std::move(opened).error());
  }
  auto stored = store_db_key(src, profile_id, contents->key);
  crypto::wipe_string(contents->key);
  if (!stored) {
    // Without its stored key the database could not be opened again, and if left here it would
    // make the next attempt stop at the check for an existing profile.
    remove_db_files(db_path);
    return unexpected(std::move(stored).error());
  }
  // A sidecar left from an earlier profile seals another key; the next key load writes one for this key.
  remove_quietly(db_path.parent_path() / kSidecarFileName);
  return {};
}

CoreResult<StagedRestore> stage_backup_restore(KeySources& src, const fs::path& backup, std::string_view code,
                                               const fs::path& profiles_dir, std::string_view fallback_profile_id) {
  auto contents = read_backup_header(backup, code);
  if (!contents) return unexpected(std::move(contents).error());
  // Wipes the key on each way out of this function. It holds a reference, so it must be declared
  // after contents, which makes it the first of the two to be destroyed.
  struct Wipe {
    SecretString& key;
    ~Wipe() { crypto::wipe_string(key); }
  } wipe{contents->key};

  if (auto made = make_private_dir(profiles_dir); !made) {
    return unexpected(CoreError::storage("cannot create the profiles directory: " + made.error()));
  }

  // The process id keeps two processes from sharing a probe: process 4321 uses
  // .restore-probe-4321.db.
  const fs::path probe = profiles_dir / (".restore-probe-" + std::to_string(::getpid()) + ".db");
  auto stamp = probe_snapshot(probe, *contents);
  // Removed before the result is looked at, so a refused backup leaves no probe either. Opening a
  // database can create files beside it, hence the removal of the whole set.
  remove_db_files(probe);
  if (!stamp) return unexpected(std::move(stamp).error());

  StagedRestore staged;
  // An id stamped in the snapshot wins over the caller's fallback, and from_backup records which
  // of the two was used.
  if (*stamp) {
    staged.profile_id = std::move(**stamp);
    staged.from_backup = true;
  } else {
    // The fallback names a folder under the profiles directory: it must be as safe as a stamped id.
    if (!is_valid_profile_id(fallback_profile_id)) {
      return unexpected(CoreError::storage("cannot stage backup: invalid profile id"));
    }
    staged.profile_id = std::string(fallback_profile_id);
  }

  const fs::path dir = profiles_dir / staged.profile_id;
  if (auto made = make_private_dir(dir); !made) {
    return unexpected(CoreError::storage("cannot create the profile directory: " + made.error()));
  }
  const fs::path tmp = dir / kStagingFileName;
  const fs::path staged_file = dir / kStagedRestoreFileName;
  if (auto w = write_snapshot(tmp, contents->snapshot, "cannot stage backup: "); !w) {
    return unexpected(std::move(w).error());
  }
  std::error_code ec;
  // finish_staged_restore looks only for the final name, so writing under another name and
  // renaming within the same folder keeps it from finding a half-written file. An earlier staged
  // file is replaced.
  fs::rename(tmp, staged_file, ec);
  if (ec) return unexpected(CoreError::storage("cannot stage backup: " + ec.message()));
  if (auto parked = park_restore_key(src, staged.profile_id, contents->key); !parked) {
    // finish_staged_restore could only discard a staged file that has no parked key, so it is
    // removed at once.
    remove_quietly(staged_file);
    return unexpected(std::move(parked).error());
  }
  return staged;
}

CoreResult<void> park_restore_key(KeySources& src, std::string_view profile_id, std::string_view key) {
  return store_db_key(src, parked_account(profile_id), key);
}

// Returns true when a restored database was moved into place and false when none was staged. The
// staged file marks the work as open: it and the parked key outlast a failure to store the key or
// to rename, so the next call can start over.
CoreResult<bool> finish_staged_restore(KeySources& src, const fs::path& profile_dir, std::string_view profile_id) {
  const fs::path staged_file = profile_dir / kStagedRestoreFileName;
  if (!path_exists(staged_file)) return false;

  const std::string account = key_account(src, parked_account(profile_id));
  std::optional<SecretString> parked;
  {
    auto entry = src.store.open(kKeychainService, account);
    if (!entry) return unexpected(CoreError::storage(std::string(kKeychainUnavailable) + entry.error().description));
    auto read = (*entry)->read();
    if (read) {
      parked = std::move(*read);
    } else if (read.error().kind != platform::SecretError::Kind::NoEntry) {
      // Only a definite missing entry counts as no key. Any other read failure may pass, so the
      // staged file is kept for a later try.
      return unexpected(CoreError::storage("keychain error: " + read.error().description));
    }
  }
  if (!parked) {
    remove_quietly(staged_file);
    return unexpected(CoreError::storage(
        "a staged backup restore had no key parked in the keychain — discarded it; run the restore again"));
  }
  // The key is stored before the old database is touched, so a failure here leaves the old files
  // in place.
  auto stored = store_db_key(src, profile_id, *parked);
  crypto::wipe_string(*parked);
  if (!stored) return unexpected(std::move(stored).error());

  const fs::path db_path = profile_dir / kDbFileName;
  // The old side files must go as well: SQLite would take a leftover -wal file under this name as
  // belonging to the restored database.
  remove_db_files(db_path);
  remove_quietly(profile_dir / kSidecarFileName);
  std::error_code ec;
  fs::rename(staged_file, db_path, ec);
  // The parked key is deleted only after the rename has succeeded; were it gone earlier, a failed
  // rename would leave a staged file with no key.
  if (ec) return unexpected(CoreError::storage("cannot move the restored DB into place: " + ec.message()));
  (void)delete_db_key(src, parked_account(profile_id));
  return true;
}

// For profile.db this also removes profile.db-wal, profile.db-shm and profile.db-journal, any of
// which may be absent.
void remove_db_files(const fs::path& db_path) {
  remove_quietly(db_path);
  for (std::string_view suffix : {"-wal", "-shm", "-journal"}) remove_quietly(sibling(db_path, suffix));
}

}  // namespace velnor::native
