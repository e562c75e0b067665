#include "desktop/profile/profile_open.h"

#include <utility>

#include "desktop/profile/backup_commands.h"
#include "desktop/profile/profile_files.h"

namespace velnor::desktop {
namespace {

namespace fs = std::filesystem;

/// The database at `db_path` opened with `key`; none, and no failure, while there is no database there.
CoreResult<native::ProfileDbHandle> open_existing(const fs::path& db_path, std::string_view key) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(db_path, ec))) return native::ProfileDbHandle();
  return native::open_profile_db(db_path, key);
}

/// A key fits when it opens the database; the database a check opened is kept, so that the profile's
/// open does not derive the key from its passphrase twice.
struct KeptDatabase {
  fs::path db_path;
  native::ProfileDbHandle opened;

  native::KeyFit fit() {
    return [this](std::string_view key) -> CoreResult<void> {
      auto db = open_existing(db_path, key);
      if (!db) return unexpected(std::move(db).error());
      opened = std::move(*db);
      return {};
    };
  }
};

}  // namespace

std::string default_profile_id() { return std::string(kDefaultProfileId); }

std::string profile_dir_error(std::string_view error) {
  return "couldn't create the profile directory: " + std::string(error);
}

Result<native::LoadedDbKey, std::string> load_db_key_text(native::KeySources& keys, std::string_view profile_id,
                                                          const std::filesystem::path& sidecar,
                                                          const native::KeyFit& fits) {
  auto key = native::load_db_key(keys, profile_id, sidecar, fits);
  if (!key) return unexpected(core_error_text(std::move(key).error()));
  return std::move(*key);
}

Result<OpenedProfile, std::string> open_profile(native::KeySources& keys, std::string_view profile_id,
                                                const ProfilePaths& paths, platform::KnownFolders& folders) {
  // An export stopped halfway may have left a whole copy of the database: it goes before anything opens.
  remove_unfinished_export(paths.db, folders);
  KeptDatabase kept{paths.db, nullptr};
  auto key = load_db_key_text(keys, profile_id, paths.sidecar, kept.fit());
  if (!key) return unexpected(std::move(key).error());
  if (kept.opened) return OpenedProfile{std::move(kept.opened), std::move(*key)};
  auto db = native::open_profile_db(paths.db, key->key);
  if (db) return OpenedProfile{std::move(*db), std::move(*key)};
  if (!native::is_wrong_key_error(db.error())) return unexpected(native::open_profile_db_text(std::move(db).error()));
  // The stored key does not open the file: the recovery variable may hold the phrase of the key that does.
  auto recovered = native::recover_db_key_from_environment(keys, profile_id, paths.sidecar, kept.fit());
  if (!recovered) return unexpected(core_error_text(std::move(recovered).error()));
  if (!*recovered || !kept.opened) return unexpected(native::open_profile_db_text(std::move(db).error()));
  crypto::wipe_string(key->key);
  key->key = std::move(**recovered);
  return OpenedProfile{std::move(kept.opened), std::move(*key)};
}

native::KeyFit opens_database(const fs::path& db_path) {
  return [db_path](std::string_view key) -> CoreResult<void> {
    auto db = open_existing(db_path, key);
    if (db) return {};
    if (native::is_wrong_key_error(db.error())) return unexpected(CoreError::storage(std::string(kRecoveredKeyDoesNotFit)));
    return unexpected(std::move(db).error());
  };
}

}  // namespace velnor::desktop
