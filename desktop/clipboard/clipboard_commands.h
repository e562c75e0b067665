#pragma once
// The clipboard commands: write_clipboard and write_clipboard_image put text or a PNG image on the
// clipboard, read_clipboard_image answers the clipboard's image as a PNG file in Base64, and
// read_clipboard_files answers the files on the clipboard, which this platform never hands over. None of
// them needs the core or a profile.

#include <span>

#include "shell/ipc/command_table.h"

namespace velnor::desktop {

std::span<const shell::CommandRow> clipboard_command_rows();

}  // namespace velnor::desktop
