#include "desktop/files/new_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/text.h"
#include "desktop/files/file_names.h"

namespace velnor::desktop {

namespace {

// The longest file name `folder` takes, in bytes, as its file system says; the usual limit when it
// does not.
std::size_t name_max_bytes(const std::filesystem::path& folder) {
  const long max = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<std::size_t>(max) : kDefaultNameMaxBytes;
}

}  // namespace

Result<NewFile, std::string> create_new_file(const std::filesystem::path& folder, std::string_view name, mode_t mode) {
  // A name longer than the folder takes is shortened to fit, as each numbered copy's name is.
  const NameParts parts = split_name(name);
  const std::size_t max_bytes = name_max_bytes(folder);
  for (std::uint64_t n = 0;; ++n) {
    std::filesystem::path candidate = folder / fitted_name(parts, n, max_bytes);
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return NewFile{std::move(candidate), platform::UniqueFd(fd)};
    if (errno != EEXIST) return unexpected(os_error_text(errno));
  }
}

}  // namespace velnor::desktop
