#pragma once
// Reading and writing the shell's settings files in the application data directory (startup.json,
// server.json, sync.json, mcp.json, active_profile, pending_profile_delete, ...).
//
// Reading: the whole file as UTF-8; a file that is missing, unreadable or not valid UTF-8 is "not set" and
// nothing is reported. Writing: the directory is created with its missing parents, then the text goes to a
// new temporary file beside the target (mode 0600, flushed to disk) that is renamed over it, so a reader or
// a crash never sees half a file. Failures are the system's error text, never the file's content.
//
// Nothing here takes a lock; files are not locked against other processes.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"

namespace velnor::desktop {

// The files of the application data directory that the shell itself keeps.
inline constexpr std::string_view kStartupFile = "startup.json";
inline constexpr std::string_view kServerFile = "server.json";
inline constexpr std::string_view kSyncFile = "sync.json";
inline constexpr std::string_view kActiveProfileFile = "active_profile";
inline constexpr std::string_view kPendingProfileDeleteFile = "pending_profile_delete";
inline constexpr std::string_view kProfilesFolder = "profiles";

/// The whole text of dir/name, or none when the file is missing, unreadable or not valid UTF-8.
std::optional<std::string> read_settings_file(const std::filesystem::path& dir, std::string_view name);

/// Replaces dir/name with exactly `text`, creating `dir` first. The error is the system's text.
Result<void, std::string> write_settings_file(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view text);

/// Deletes dir/name; the error is the system's text (a missing file is an error too).
Result<void, std::string> remove_settings_file(const std::filesystem::path& dir, std::string_view name);

}  // namespace velnor::desktop
