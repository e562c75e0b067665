/*
 * Walks the profiles folder to build the list for the interface, measuring each profile by
 * recursion. File system errors shorten the result instead of failing the call, and both walks use
 * one test to tell real folders from links.
 */
#include "desktop/profile/profile_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <system_error>

#include "base/text.h"
#include "desktop/settings/settings_file.h"

namespace velnor::desktop {

namespace fs = std::filesystem;

namespace {

bool is_real_dir(const fs::directory_entry& e) {
  std::error_code ec;
  const fs::file_status st = e.symlink_status(ec);
  return !ec && fs::is_directory(st);
}

}  // namespace

// A 100-byte file beside a sub-folder with a 50-byte file gives 150: a folder's own entry adds
// nothing.
std::uint64_t profile_dir_size(const fs::path& dir) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return 0;
  std::uint64_t total = 0;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    // A failed step ends the walk and keeps the sum so far.
    if (ec) break;
    if (is_real_dir(*it)) {
      total += profile_dir_size(it->path());
      continue;
    }
    // The size the listing records for the entry itself: a link is not followed.
    struct stat st {};
    if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

std::vector<LocalProfile> list_local_profiles(const fs::path& data_dir, std::string_view active_id) {
  std::vector<LocalProfile> out;
  std::error_code ec;
  fs::directory_iterator it(data_dir / kProfilesFolder, ec);
  if (ec) return out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (!is_real_dir(*it)) continue;
    LocalProfile p;
    p.id = utf8_lossy(std::string_view(it->path().filename().native()));
    p.size_bytes = profile_dir_size(it->path());
    p.active = p.id == active_id;
    out.push_back(std::move(p));
  }
  // Directory order is unspecified, so sorting keeps the list steady between calls.
  std::sort(out.begin(), out.end(), [](const LocalProfile& a, const LocalProfile& b) { return a.id < b.id; });
  return out;
}

}  // namespace velnor::desktop
