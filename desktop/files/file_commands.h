#pragma once
// The commands of downloads, dropped files and web addresses: save_download, open_download,
// reveal_download, read_dropped_file and open_url.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> file_command_rows();

}  // namespace velnor::desktop
