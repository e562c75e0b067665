#include "desktop/profile/profile_open.h"

#include <utility>

#include "desktop/profile/backup_commands.h"
#include "desktop/profile/profile_files.h"

namespace velnor::desktop {

std::string default_profile_id() { return std::string(kDefaultProfileId); }

std::string profile_dir_error(std::string_view error) {
  return "couldn't create the profile directory: " + std::string(error);
}

Result<native::LoadedDbKey, std::string> load_db_key_text(native::KeySources& keys, std::string_view profile_id,
                                                          const std::filesystem::path& sidecar) {
  auto key = native::load_db_key(keys, profile_id, sidecar);
  if (!key) return unexpected(core_error_text(std::move(key).error()));
  return std::move(*key);
}

Result<OpenedProfile, std::string> open_profile_db_text(const std::filesystem::path& db_path, native::LoadedDbKey key,
                                                        platform::KnownFolders& folders) {
  // An export stopped halfway may have left a whole copy of the database: it goes before anything opens.
  remove_unfinished_export(db_path, folders);
  auto db = native::open_profile_db(db_path, key.key);
  if (!db) return unexpected(native::open_profile_db_text(std::move(db).error()));
  return OpenedProfile{std::move(*db), std::move(key)};
}

}  // namespace velnor::desktop
