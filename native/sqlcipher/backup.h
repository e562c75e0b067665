#pragma once
// Backups of a profile's database: one file holding a header line with the database key sealed under a
// new random backup code, a newline, and a VACUUM INTO snapshot of the database (encrypted with that same
// key). Restores go either straight into a profile that has no database yet, or are staged beside the
// profile's live database and moved into place at the next start, before the database is opened.
//
// The file's form is in native/sqlcipher/backup_file.h. No error text holds a key or a code.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "native/sqlcipher/backup_file.h"
#include "native/sqlcipher/db_key.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::native {

/// File names inside a profile's directory.
inline constexpr std::string_view kDbFileName = "velnor.db";
inline constexpr std::string_view kSidecarFileName = "velnor.db.rk";
inline constexpr std::string_view kStagedRestoreFileName = "velnor.db.restore";
inline constexpr std::string_view kStagingFileName = "velnor.db.restore.tmp";
/// Suffix of the parked key's account: "db-key-<profile id>.restore".
inline constexpr std::string_view kParkedKeySuffix = ".restore";

struct StagedRestore {
  std::string profile_id;
  bool from_backup = false;  // the id came from the snapshot's own stamp
};

/// The snapshot an export makes of the database, a whole copy under the profile's key: in the profile's
/// own folder (mode 0700) beside the database, never beside the backup in a shared folder, and under one
/// name, so that the snapshot of an export that was stopped halfway is found and removed: before every
/// export and at every open of the profile (remove_export_snapshot).
inline constexpr std::string_view kExportSnapshotFileName = "velnor.db.export.tmp";

/// The export snapshot of the database at `db_path`: kExportSnapshotFileName in its folder.
std::filesystem::path export_snapshot_path(const std::filesystem::path& db_path);

/// Removes the export snapshot of the database at `db_path` with its -wal, -shm and -journal companions,
/// ignoring every failure (none is there after a finished export).
void remove_export_snapshot(const std::filesystem::path& db_path);

/// VACUUM INTO `target` under the database's lock. The target is made absolute (never read as a URI) and
/// must not exist; it is created with mode 0600 and removed again when the copy fails.
CoreResult<void> vacuum_into(ProfileDb& db, const std::filesystem::path& target);

/// Writes the backup file and returns its code. The snapshot goes to export_snapshot_path of the
/// database's own file, made afresh, and is removed again whatever the outcome.
CoreResult<SecretString> export_backup_file(ProfileDb& db, std::string_view key, const std::filesystem::path& backup);

CoreResult<BackupContents> read_backup_header(const std::filesystem::path& backup, std::string_view code);

/// Start-up restore into a profile that has no database yet; stores the key and drops a stale sidecar.
CoreResult<void> restore_backup_into_profile(KeySources& src, const std::filesystem::path& backup,
                                             std::string_view code, const std::filesystem::path& db_path,
                                             std::string_view profile_id);

/// Proves the snapshot opens, writes it as velnor.db.restore of its profile and parks its key.
CoreResult<StagedRestore> stage_backup_restore(KeySources& src, const std::filesystem::path& backup,
                                               std::string_view code, const std::filesystem::path& profiles_dir,
                                               std::string_view fallback_profile_id);

/// Stores the key of a staged restore under "db-key-<profile id>.restore".
CoreResult<void> park_restore_key(KeySources& src, std::string_view profile_id, std::string_view key);

/// Moves a staged restore into place; true when there was one.
CoreResult<bool> finish_staged_restore(KeySources& src, const std::filesystem::path& profile_dir,
                                       std::string_view profile_id);

/// Deletes the database file and its -wal, -shm and -journal companions, ignoring every failure.
void remove_db_files(const std::filesystem::path& db_path);

}  // namespace velnor::native
