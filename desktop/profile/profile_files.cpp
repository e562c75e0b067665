/*
 * Turns profile ids into paths and keeps the two small marker files that carry a decision over to
 * the next start. Reading a marker goes through one trimming helper, and writing and removing go
 * through the settings file functions. Deletion has one routine, delete_profile_data, used both at
 * once and by the deferred run at start-up, so the id check, the link check and the order of
 * folder and key are the same for both.
 */
#include "desktop/profile/profile_files.h"

#include <system_error>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/settings/settings_file.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::desktop {

namespace fs = std::filesystem;

namespace {

// A file holding " default\n" gives "default". Whether the text is a valid id is left to the
// caller.
std::optional<std::string> read_id_file(const fs::path& data_dir, std::string_view name) {
  auto text = read_settings_file(data_dir, name);
  if (!text) return std::nullopt;
  const std::string_view id = trim(*text);
  if (id.empty()) return std::nullopt;
  return std::string(id);
}

// Looks at the entry itself, not at its target. A path that doesn't exist is no link, so a first
// start without a profiles folder passes.
bool is_link(const fs::path& p) {
  std::error_code ec;
  return fs::is_symlink(fs::symlink_status(p, ec));
}

constexpr std::string_view kSymlinkRefusal = "the profile folder is a symbolic link, which is never followed";

}  // namespace

// Joins the id as it stands and touches no file; check it with is_valid_profile_id before using
// the paths.
ProfilePaths profile_paths(const fs::path& data_dir, std::string_view id) {
  ProfilePaths p;
  p.dir = data_dir / kProfilesFolder / fs::path(std::string(id));
  p.db = p.dir / kProfileDbFile;
  p.sidecar = p.dir / kProfileSidecarFile;
  return p;
}

std::optional<std::string> read_active_profile(const fs::path& data_dir) {
  auto id = read_id_file(data_dir, kActiveProfileFile);
  if (!id || !native::is_valid_profile_id(*id)) return std::nullopt;
  return id;
}

Result<void, std::string> write_active_profile(const fs::path& data_dir, std::string_view id) {
  return write_settings_file(data_dir, kActiveProfileFile, id);
}

std::optional<std::string> read_pending_profile_delete(const fs::path& data_dir) {
  return read_id_file(data_dir, kPendingProfileDeleteFile);
}

Result<void, std::string> write_pending_profile_delete(const fs::path& data_dir, std::string_view id) {
  return write_settings_file(data_dir, kPendingProfileDeleteFile, id);
}

void remove_pending_profile_delete(const fs::path& data_dir) {
  (void)remove_settings_file(data_dir, kPendingProfileDeleteFile);
}

Result<void, std::string> create_profile_dir(const fs::path& data_dir, std::string_view id) {
  const ProfilePaths paths = profile_paths(data_dir, id);
  // The parent is checked too, because a linked profiles folder would redirect the profiles below
  // it.
  if (is_link(paths.dir.parent_path()) || is_link(paths.dir)) return unexpected(std::string(kSymlinkRefusal));
  return native::make_private_dir(paths.dir);
}

Result<DeleteWarning, std::string> delete_profile_data(native::KeySources& keys, const fs::path& data_dir,
                                                       std::string_view id) {
  if (!native::is_valid_profile_id(id)) return unexpected(fmt::format("invalid profile id '{}'", id));
  const fs::path dir = profile_paths(data_dir, id).dir;
  const auto refuse = [&](std::string_view why) { return unexpected(fmt::format("couldn't delete profile '{}': {}", id, why)); };
  if (is_link(dir.parent_path()) || is_link(dir)) return refuse(kSymlinkRefusal);
  std::error_code ec;
  // A missing folder is no error: the key is still removed, so a deletion that got only halfway
  // can be repeated.
  if (fs::is_directory(fs::symlink_status(dir, ec))) {
    fs::remove_all(dir, ec);
    if (ec) return refuse(ec.message());
  }
  // Only after the folder is gone, since a database that could not be deleted still needs its key.
  if (auto removed = native::delete_db_key(keys, id); !removed) {
    return DeleteWarning(fmt::format("profile '{}' deleted, but its keychain DB key wasn't removed: {}", id,
                                     core_error_text(std::move(removed).error())));
  }
  return DeleteWarning{};
}

void run_deferred_profile_delete(native::KeySources& keys, const fs::path& data_dir,
                                 const std::function<void(std::string_view)>& diagnostics) {
  const auto id = read_pending_profile_delete(data_dir);
  if (!id) return;
  // Removed before the deletion is tried, so a profile that can't be deleted does not bring the
  // same failure at each start.
  remove_pending_profile_delete(data_dir);
  if (!native::is_valid_profile_id(*id)) {
    // The marker's text is not a profile id; it is not repeated in the line, which it could break.
    diagnostics("deferred delete skipped: pending_profile_delete named no valid profile id");
    return;
  }
  auto done = delete_profile_data(keys, data_dir, *id);
  if (!done) {
    diagnostics(fmt::format("deferred delete of profile '{}' failed: {}", *id, done.error()));
  } else if (*done) {
    diagnostics(**done);
  }
}

}  // namespace velnor::desktop
