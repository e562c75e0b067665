#pragma once
// The profile backup commands: export_backup writes an encrypted backup of the open profile's database
// into the Downloads folder (else the home folder) and answers its path with the new backup code, which
// is shown once and kept nowhere; pick_backup_file lets the user choose a backup file; restore_from_backup
// checks a backup against its code, stages it for the profile it belongs to, makes that profile the
// active one and restarts the application, whose start-up puts the staged database in place. All three
// run on the blocking pool; none needs a server or the core.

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

std::span<const shell::CommandRow> backup_command_rows();

}  // namespace velnor::desktop
