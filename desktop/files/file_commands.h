#pragma once
// The commands of downloads and web addresses: save_download, open_download, reveal_download and
// open_url. A dropped file reaches the page as a File object; no command reads a path for it.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> file_command_rows();

}  // namespace velnor::desktop
