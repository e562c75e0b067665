/*
 * Reads files whole, and creates or replaces files and folders with owner-only modes, handing
 * failures back as errno or error_code text. Descriptors sit in an Fd, so an early return closes
 * them; the writing functions release theirs first and close it by hand, because a failed close
 * must be reported. Replacing a file runs in a fixed order: temporary file, bytes, flush, close,
 * rename, folder flush.
 */
#include "native/sqlcipher/whole_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "crypto/random.h"
#include "native/sqlcipher/recovery_code.h"

namespace velnor::native {
namespace {

std::string errno_text(int err) { return std::strerror(err); }

/// Closes on scope exit unless released.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  // Gives up ownership, so the destructor cannot close the number a second time, when it may
  // already belong to another open file.
  int release() {
    const int f = fd;
    fd = -1;
    return f;
  }
};

// One write may take only part of the bytes: of 10 bytes, if 6 are taken, the next call starts at
// offset 6 with 4 left. An interrupted call is repeated, and an empty span succeeds without
// writing.
Result<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno_text(errno));
    }
    done += static_cast<std::size_t>(n);
  }
  return {};
}

/// A name for the temporary file beside `path`: hidden, and unguessable so that nobody prepares it.
Result<std::filesystem::path, std::string> temporary_beside(const std::filesystem::path& path) {
  std::array<std::uint8_t, 8> raw{};
  if (!crypto::random_bytes(raw)) return unexpected(std::string("secure random source failed"));
  std::filesystem::path tmp = path;
  tmp.replace_filename("." + path.filename().string() + ".tmp-" + hex_lower(raw));
  return tmp;
}

// A rename changes the folder, which flushing the file itself does not cover. A failure here
// reaches the caller although the new content is already in place.
Result<void, std::string> sync_folder_of(const std::filesystem::path& path) {
  std::filesystem::path dir = path.parent_path();
  // A bare file name has an empty parent path, which open() would reject.
  if (dir.empty()) dir = ".";
  Fd d{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
  if (d.fd < 0) return unexpected(errno_text(errno));
  if (::fsync(d.fd) != 0) return unexpected(errno_text(errno));
  return {};
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path) {
  Fd f{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (f.fd < 0) return unexpected(errno_text(errno));
  std::vector<std::uint8_t> out;
  struct stat st {};
  // The size only saves reallocations; the loop reads until end of file, so a wrong or missing
  // size does no harm.
  if (::fstat(f.fd, &st) == 0 && st.st_size > 0) out.reserve(static_cast<std::size_t>(st.st_size));
  std::uint8_t buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno_text(errno));
    }
    if (n == 0) break;
    out.insert(out.end(), buf, buf + n);
  }
  return out;
}

Result<void, std::string> create_private_file(const std::filesystem::path& path) {
  Fd f{::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  if (f.fd < 0) return unexpected(errno_text(errno));
  if (::fchmod(f.fd, 0600) != 0) return unexpected(errno_text(errno));  // a umask may have narrowed it
  if (::close(f.release()) != 0) return unexpected(errno_text(errno));
  return {};
}

Result<void, std::string> write_private_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  auto tmp = temporary_beside(path);
  if (!tmp) return unexpected(std::move(tmp).error());
  Fd f{::open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)};
  // Nothing is unlinked here: with O_EXCL, a file already under this name is not ours.
  if (f.fd < 0) return unexpected(errno_text(errno));
  // The reason arrives as finished text, taken from errno before the close and unlink here can
  // change it.
  const auto failed = [&](std::string why) -> Result<void, std::string> {
    if (f.fd >= 0) ::close(f.release());
    ::unlink(tmp->c_str());
    return unexpected(std::move(why));
  };
  if (::fchmod(f.fd, 0600) != 0) return failed(errno_text(errno));
  if (auto w = write_all(f.fd, bytes); !w) return failed(std::move(w).error());
  // Flushed before the rename, or a crash could leave the final name on incomplete content.
  if (::fsync(f.fd) != 0) return failed(errno_text(errno));
  if (::close(f.release()) != 0) return failed(errno_text(errno));
  if (::rename(tmp->c_str(), path.c_str()) != 0) return failed(errno_text(errno));
  return sync_folder_of(path);
}

Result<void, std::string> make_private_dir(const std::filesystem::path& dir) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return unexpected(ec.message());
  struct stat st {};
  if (::stat(dir.c_str(), &st) != 0) return unexpected(errno_text(errno));
  if (!S_ISDIR(st.st_mode)) return unexpected(std::string("not a directory"));
  // The mask includes the setuid, setgid and sticky bits, so 0755 and 01700 are both reset, while
  // an exact 0700 is left alone. Folders that already existed are narrowed too.
  if ((st.st_mode & 07777) != 0700 && ::chmod(dir.c_str(), 0700) != 0) return unexpected(errno_text(errno));
  return {};
}

}  // namespace velnor::native
