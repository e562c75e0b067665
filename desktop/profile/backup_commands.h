#pragma once
// The profile backup commands: export_backup writes an encrypted backup of the open profile's database
// into the Downloads folder (else the home folder) and answers its path with the new backup code, which
// is shown once and kept nowhere; pick_backup_file lets the user choose a backup file; restore_from_backup
// checks a backup against its code, stages it for the profile it belongs to, makes that profile the
// active one and restarts the application, whose start-up puts the staged database in place. All three
// run on the blocking pool; none needs a server or the core. Exports run one at a time.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "base/clock.h"
#include "platform/folders/known_folders.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kBackupUnreadableError =
    "Couldn't read that backup — check the file and the backup code.";
inline constexpr std::string_view kBackupStageErrorPrefix = "Couldn't stage the restore on this device: ";
inline constexpr std::string_view kBackupFilterName = "Velnor backup";
inline constexpr std::string_view kBackupExtension = "velnorbackup";

/// "velnor-backup-<whole seconds since the epoch>.velnorbackup" (0 before the epoch).
std::string backup_file_name(WallTime now);

/// Whether `name` is one that an export gives its file: backup_file_name's form, or one of its " (n)"
/// names (create_new_file).
bool is_backup_file_name(std::string_view name);

/// The folder an export writes its file into: Downloads, else the home folder; else the folder facility's
/// text.
platform::PlatformResult<std::filesystem::path> backup_folder(platform::KnownFolders& folders);

/// The record, in the profile's folder while an export runs, of the backup file it claimed (its path):
/// the export names its file before it writes it, so a program stopped in between leaves an empty file
/// in Downloads under a name of that second, which only this record finds again.
inline constexpr std::string_view kExportClaimFileName = "velnor.db.export.claim";

/// Removes what an export of the profile whose database is `db_path` left when it was stopped halfway:
/// its snapshot (a whole copy of the database), the record of its claim, and the backup file it claimed
/// when that is still an empty regular file directly in the backup folder (backup_folder of `folders`)
/// under an export's own name (is_backup_file_name). A record naming any other file names none that an
/// export claimed: that file is left alone. Run at every open of a profile and before every export;
/// failures are ignored.
void remove_unfinished_export(const std::filesystem::path& db_path, platform::KnownFolders& folders);

std::span<const shell::CommandRow> backup_command_rows();

}  // namespace velnor::desktop
