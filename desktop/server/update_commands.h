#pragma once
// The application update commands: check_update asks the updater facility whether a newer release is
// published (switched off, answering null, whenever VELNOR_DISABLE_UPDATER is set, to any value) and keeps
// what it found in the PendingUpdate slot; install_update downloads, verifies and installs the kept
// update while each received piece is reported as a "velnor://update-progress" event, then restarts the
// application. Both run as tasks; the slot's lock is held only to copy or replace its record.

#include <chrono>
#include <span>
#include <string_view>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::string_view kUpdaterSwitchVariable = "VELNOR_DISABLE_UPDATER";
inline constexpr std::string_view kUpdateProgressEvent = "velnor://update-progress";
inline constexpr std::string_view kNoPendingUpdateError = "no_pending_update";
/// The time limit of the check's requests, and so of the package's download.
inline constexpr std::chrono::seconds kUpdateTimeLimit{30};

std::span<const shell::CommandRow> update_command_rows();

}  // namespace velnor::desktop
