#pragma once
// Whole-file reads and writes for the profile's key and backup files. Failures are the file system's
// description of what went wrong, never the file's content.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "base/result.h"

namespace velnor::native {

Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path);

/// Creates or replaces `path` with `bytes` in one write, readable by the owner only (mode 0600), and
/// flushes it to disk before returning.
Result<void, std::string> write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace velnor::native
