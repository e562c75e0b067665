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
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kBackupUnreadableError =
    "Couldn't read that backup — check the file and the backup code.";
inline constexpr std::string_view kBackupStageErrorPrefix = "Couldn't stage the restore on this device: ";
inline constexpr std::string_view kBackupFilterName = "Velnor backup";
inline constexpr std::string_view kBackupExtension = "velnorbackup";

/// "velnor-backup-<whole seconds since the epoch>.velnorbackup" (0 before the epoch).
std::string backup_file_name(WallTime now);

/// The record, in the profile's folder while an export runs, of the backup file it claimed (its path):
/// the export names its file before it writes it, so a program stopped in between leaves an empty file
/// in Downloads under a name of that second, which only this record finds again.
inline constexpr std::string_view kExportClaimFileName = "velnor.db.export.claim";

/// Removes what an export of the profile whose database is `db_path` left when it was stopped halfway:
/// its snapshot (a whole copy of the database), and the backup file it claimed when that is still an
/// empty file. Run at every open of a profile and before every export; failures are ignored.
void remove_unfinished_export(const std::filesystem::path& db_path);

std::span<const shell::CommandRow> backup_command_rows();

}  // namespace velnor::desktop
