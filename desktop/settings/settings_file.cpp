/*
 * Reads, replaces and deletes small files by directory and name. A replacement runs in a fixed
 * order: write a temporary file, flush it, close it, rename it over the target, then flush the
 * directory. A failure before the rename takes effect leaves the old target in place and removes
 * the temporary file.
 */
#include "desktop/settings/settings_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

#include "base/text.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::desktop {
namespace {

// Writes all of `text` to `fd` and flushes it to disk; the error is errno's.
int write_all_and_sync(int fd, std::string_view text) {
  std::size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked, so each round continues at done. With 100 bytes of
    // which 60 were taken, the next call offers the last 40. A call interrupted by a signal is
    // repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return ::fsync(fd) == 0 ? 0 : errno;
}

// Makes the rename itself durable; a directory that cannot be flushed changes nothing for the caller.
void sync_directory(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)::fsync(fd);
  ::close(fd);
}

}  // namespace

std::optional<std::string> read_settings_file(const std::filesystem::path& dir, std::string_view name) {
  auto bytes = native::read_whole_file(dir / name);
  if (!bytes) return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text)) return std::nullopt;
  return text;
}

Result<void, std::string> write_settings_file(const std::filesystem::path& dir, std::string_view name,
                                              std::string_view text) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected(ec.message());

  const std::filesystem::path target = dir / name;
  // The temporary file sits in the target's own directory because rename cannot cross file
  // systems. For server.json the pattern is ".server.json.XXXXXX"; mkostemp needs the six X at the
  // end and overwrites them in place, hence the writable, NUL-terminated buffer.
  std::string pattern = (dir / ("." + std::string(name) + ".XXXXXX")).string();
  std::vector<char> tmp(pattern.begin(), pattern.end());
  tmp.push_back('\0');
  // mkostemp creates the file with mode 0600 under a name nobody else holds.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return unexpected(errno_text(errno));
  const std::string tmp_path(tmp.data());

  int err = write_all_and_sync(fd, text);
  // The descriptor is closed even after a failed write. A close error counts only if nothing
  // failed earlier, so the first cause is the one reported.
  if (::close(fd) != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp_path.c_str(), target.c_str()) != 0) err = errno;
  // err was saved from errno beforehand, so the unlink below cannot change the reported error.
  if (err != 0) {
    ::unlink(tmp_path.c_str());
    return unexpected(errno_text(err));
  }
  sync_directory(dir);
  return {};
}

Result<void, std::string> remove_settings_file(const std::filesystem::path& dir, std::string_view name) {
  const std::filesystem::path target = dir / name;
  if (::unlink(target.c_str()) != 0) return unexpected(errno_text(errno));
  return {};
}

}  // namespace velnor::desktop
