#pragma once
// XDG desktop entry files: the Exec line of a program and its arguments, quoted and escaped as the
// Desktop Entry Specification says, and the writing of a whole file (a temporary file beside it, then a
// rename), for the entry files and mimeapps.list.

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform_result.h"

namespace velnor::platform {

/// The value of an Exec key: every argument double-quoted with `"`, `` ` ``, `$` and `\` escaped, then the
/// string escapes of the file format applied; field codes such as "%u" are passed through unquoted.
std::string desktop_exec(std::span<const std::string> args);

PlatformResult<void> write_whole_file(const std::filesystem::path& path, std::string_view content);

}  // namespace velnor::platform
