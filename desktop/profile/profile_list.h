#pragma once
// The local profiles as the interface lists them: one entry per folder under profiles/, with the size of
// everything below it. Symbolic links are neither listed nor followed. Nothing is cached: each call walks
// the folders again.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "json/record.h"

namespace velnor::desktop {

struct LocalProfile {
  std::string id;
  std::uint64_t size_bytes = 0;
  bool active = false;
  friend bool operator==(const LocalProfile&, const LocalProfile&) = default;
};

/// The total size of the files below `dir`, sub-folders included but not folders that are symbolic links
/// (a link counts as its own size). Entries that cannot be read add nothing; an unreadable folder is 0.
std::uint64_t profile_dir_size(const std::filesystem::path& dir);

/// Every folder of <data>/profiles that is not a symbolic link, sorted by id in byte order; `active_id`
/// marks the active one. Names that are not UTF-8 have their invalid bytes replaced. A missing or
/// unreadable profiles folder gives no entries.
std::vector<LocalProfile> list_local_profiles(const std::filesystem::path& data_dir, std::string_view active_id);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::LocalProfile> {
  using T = velnor::desktop::LocalProfile;
  static constexpr std::string_view expecting = "struct LocalProfile";
  static constexpr Field<T> fields[] = {
      required<&T::id>("id"),
      required<&T::size_bytes>("sizeBytes"),
      required<&T::active>("active"),
  };
};
