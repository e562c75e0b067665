#pragma once
// The local profiles' files in the application data directory: which profile opens at start
// (active_profile), which one is deleted at the next start (pending_profile_delete), a profile's folder
// with its database and recovery sidecar, and the deletion of a profile's data.
//
// A profile id read from a file becomes a folder name only when it passes native::is_valid_profile_id;
// a profile folder (or the profiles folder above it) that is a symbolic link is never followed, neither
// to open nor to delete a profile. Nothing here takes a lock.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "native/sqlcipher/db_key.h"

namespace velnor::desktop {

inline constexpr std::string_view kDefaultProfileId = "default";
inline constexpr std::string_view kProfileDbFile = "velnor.db";
inline constexpr std::string_view kProfileSidecarFile = "velnor.db.rk";

/// The places of one profile: <data>/profiles/<id>, its velnor.db and velnor.db.rk.
struct ProfilePaths {
  std::filesystem::path dir;
  std::filesystem::path db;
  std::filesystem::path sidecar;
};
ProfilePaths profile_paths(const std::filesystem::path& data_dir, std::string_view id);

/// The id of active_profile, trimmed of white space; none when the file is missing, unreadable, blank or
/// holds no valid profile id (the caller then opens "default").
std::optional<std::string> read_active_profile(const std::filesystem::path& data_dir);
Result<void, std::string> write_active_profile(const std::filesystem::path& data_dir, std::string_view id);

/// The trimmed text of pending_profile_delete, unchecked; none when missing, unreadable or blank.
std::optional<std::string> read_pending_profile_delete(const std::filesystem::path& data_dir);
Result<void, std::string> write_pending_profile_delete(const std::filesystem::path& data_dir, std::string_view id);
/// Deletes the marker; failures (a missing file among them) are ignored.
void remove_pending_profile_delete(const std::filesystem::path& data_dir);

/// Creates the profile folder (private, with its missing parents); refuses a profile folder or profiles
/// folder that is a symbolic link. The error is the system's text.
Result<void, std::string> create_profile_dir(const std::filesystem::path& data_dir, std::string_view id);

/// What delete_profile_data did besides deleting: the warning when the credential-store key stayed.
using DeleteWarning = std::optional<std::string>;

/// Removes <data>/profiles/<id> with everything below it, then the profile's key from the credential
/// store. Errors: "invalid profile id '<id>'" (nothing touched); "couldn't delete profile '<id>': " and the
/// system's text (the key is left alone), also for a profile folder that is a symbolic link. A key that
/// cannot be removed gives the warning "profile '<id>' deleted, but its keychain DB key wasn't removed: "
/// and the error text.
Result<DeleteWarning, std::string> delete_profile_data(native::KeySources& keys, const std::filesystem::path& data_dir,
                                                       std::string_view id);

/// The deferred deletion of start-up: a marker naming a profile is removed first, then that profile's data
/// deleted, each outcome but success written as one line. A marker that names no valid profile id is
/// removed with one line and deletes nothing.
void run_deferred_profile_delete(native::KeySources& keys, const std::filesystem::path& data_dir,
                                 const std::function<void(std::string_view)>& diagnostics);

}  // namespace velnor::desktop
