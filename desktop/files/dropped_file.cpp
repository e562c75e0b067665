#include "desktop/files/dropped_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/text.h"
#include "crypto/base64.h"
#include "desktop/files/file_names.h"

namespace velnor::desktop {
namespace {

// The last component as the file system holds it (bytes), or empty.
std::string last_name_component(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::string dropped_file_name(const std::filesystem::path& path) {
  std::string name = last_name_component(path);
  if (name.empty() || !is_valid_utf8(name)) return "file";
  return name;
}

Result<std::optional<DroppedFile>, std::string> read_dropped_file(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return unexpected(errno_text(errno));
  if (!S_ISREG(st.st_mode)) return std::optional<DroppedFile>();
  if (static_cast<std::uint64_t>(st.st_size) > kDroppedFileLimit)
    return unexpected("\"" + dropped_file_name(path) + "\" is larger than the 25 MB attachment limit");

  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return unexpected(errno_text(errno));
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t chunk[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      return unexpected(errno_text(err));
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + n);
  }
  ::close(fd);
  return std::optional<DroppedFile>(
      DroppedFile{dropped_file_name(path), std::string(mime_type_for(last_name_component(path))), crypto::base64_encode(bytes)});
}

}  // namespace velnor::desktop
