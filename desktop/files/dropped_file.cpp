#include "desktop/files/dropped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/text.h"
#include "crypto/base64.h"
#include "desktop/files/file_names.h"
#include "platform/process/child_process.h"

namespace velnor::desktop {
namespace {

// The last component as the file system holds it (bytes), or empty.
std::string last_name_component(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  return name == "." || name == ".." ? std::string() : name;
}

// The first read's buffer when the file claims to be empty or small; it grows as far as the limit allows.
constexpr std::size_t kFirstReadSize = 64 * 1024;

// Reads to the end, or until one byte more than `limit` has come.
Result<std::vector<std::uint8_t>, std::string> read_bounded(int fd, std::uint64_t claimed_size,
                                                            std::uint64_t limit) {
  const std::uint64_t most = limit + 1;
  std::vector<std::uint8_t> bytes(
      static_cast<std::size_t>(std::min(most, std::max<std::uint64_t>(claimed_size + 1, kFirstReadSize))));
  std::size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (got >= most) break;
      bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(most, std::uint64_t{got} * 2)));
    }
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return unexpected(os_error_text(errno));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::string dropped_file_name(const std::filesystem::path& path) {
  std::string name = last_name_component(path);
  if (name.empty() || !is_valid_utf8(name)) return "file";
  return name;
}

std::string too_large_to_attach(const std::filesystem::path& path) {
  return "\"" + dropped_file_name(path) + "\" is larger than the 25 MB attachment limit";
}

Result<std::optional<LookedAtFile>, std::string> look_at_dropped_file(const std::filesystem::path& path,
                                                                      std::uint64_t limit) {
  // The system would read the path only up to a NUL and so look at another file: such a path names none.
  if (path.native().find('\0') != std::string::npos) return unexpected(os_error_text(EINVAL));
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode)) return std::optional<LookedAtFile>();
  if (static_cast<std::uint64_t>(st.st_size) > limit) return unexpected(too_large_to_attach(path));
  return std::optional<LookedAtFile>(
      LookedAtFile{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
}

Result<DroppedFile, std::string> read_looked_at_file(const std::filesystem::path& path,
                                                     const LookedAtFile& looked, std::uint64_t limit) {
  // Non-blocking, so that a pipe or device put in the file's place cannot hold the open; never a
  // controlling terminal.
  const platform::UniqueFd file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return unexpected(os_error_text(errno));
  struct stat st {};
  if (::fstat(file.get(), &st) != 0) return unexpected(os_error_text(errno));
  if (!S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_dev) != looked.device ||
      static_cast<std::uint64_t>(st.st_ino) != looked.inode)
    return unexpected("\"" + dropped_file_name(path) + "\" changed before it could be read");
  if (static_cast<std::uint64_t>(st.st_size) > limit) return unexpected(too_large_to_attach(path));

  auto bytes = read_bounded(file.get(), static_cast<std::uint64_t>(st.st_size), limit);
  if (!bytes) return unexpected(std::move(bytes).error());
  if (bytes->size() > limit) return unexpected(too_large_to_attach(path));
  return DroppedFile{dropped_file_name(path), std::string(mime_type_for(last_name_component(path))),
                     crypto::base64_encode(*bytes)};
}

Result<std::optional<DroppedFile>, std::string> read_dropped_file(const std::filesystem::path& path) {
  auto looked = look_at_dropped_file(path);
  if (!looked) return unexpected(std::move(looked).error());
  if (!*looked) return std::optional<DroppedFile>();
  auto read = read_looked_at_file(path, **looked);
  if (!read) return unexpected(std::move(read).error());
  return std::optional<DroppedFile>(std::move(*read));
}

}  // namespace velnor::desktop
