#pragma once
// Whole-file reads and writes for the profile's key and backup files, and the private modes of the
// profile's folders and database files. Failures are the file system's description of what went wrong,
// never the file's content.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velnor::native {

Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

/// Replaces `path` with a file holding `bytes`, readable by the owner only (mode 0600 whatever the
/// umask). The bytes go to a new file beside it (created exclusively, never through a link), are flushed
/// to disk, and the file is renamed over `path`, and the folder flushed: at every moment `path` holds
/// either its old content whole or the new content whole. A link at `path` is replaced, never followed.
Result<void, std::string> write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

/// Creates an empty file at `path` with mode 0600, failing when anything (a link included) is there.
Result<void, std::string> create_private_file(const std::filesystem::path& path);

/// Creates `dir` and any missing parents; `dir` itself ends with mode 0700 whatever the umask.
Result<void, std::string> make_private_dir(const std::filesystem::path& dir);

}  // namespace velnor::native
