#pragma once
// Creating a file that no other file, folder or link already names: the saves of downloads and the
// exports of backups, which must never replace one another nor write through a link.

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "platform/process/child_process.h"

namespace velnor::desktop {

/// A file just created, open for writing.
struct NewFile {
  std::filesystem::path path;
  platform::UniqueFd fd;
};

/// Creates `name` in `folder`, or the next of its " (n)" names while a name is taken by anything at all (a
/// file, a folder, a link, dangling or not), each shortened to what the folder takes (fitted_name): exclusively (`O_EXCL`), never through a
/// link at its last component, close-on-exec, with `mode` as the umask leaves it. A failure other than
/// a taken name answers os_error_text.
Result<NewFile, std::string> create_new_file(const std::filesystem::path& folder, std::string_view name, mode_t mode);

}  // namespace velnor::desktop
