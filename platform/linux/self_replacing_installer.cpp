/*
 * Writes the package to a temporary file beside the program, gives it the program's permission
 * bits, flushes it to disk and renames it over the program. Until the rename, a failure leaves the
 * program's file untouched and the temporary file is removed.
 */
#include "platform/linux/self_replacing_installer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "base/text.h"

namespace velnor::platform {
namespace {

Result<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return unexpected(errno_text(errno));
    // A write may take only part of the bytes; the loop goes on with the rest.
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

PlatformResult<void> SelfReplacingInstaller::install(std::span<const std::uint8_t> package) {
  const std::filesystem::path folder = program_.parent_path();
  struct stat st {};
  if (::stat(program_.c_str(), &st) != 0) return unexpected("the program's file: " + errno_text(errno));
  // The rename itself needs write access to the folder only; the check on the file also leaves a
  // read-only program alone.
  if (!S_ISREG(st.st_mode) || ::access(folder.c_str(), W_OK) != 0 || ::access(program_.c_str(), W_OK) != 0)
    return unexpected(std::string(kPackageManagerUpdatesText));

  std::string tmp = (folder / ("." + program_.filename().string() + ".update-XXXXXX")).string();
  // mkostemp fills in the X characters within tmp, so tmp then holds the real name that the
  // clean-up and the rename use.
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return unexpected("cannot write the update: " + errno_text(errno));
  const auto failed = [&](std::string why) -> PlatformResult<void> {
    ::close(fd);
    ::unlink(tmp.c_str());
    return unexpected("cannot write the update: " + why);
  };
  if (auto w = write_all(fd, package); !w) return failed(std::move(w).error());
  // mkostemp creates the file with mode 0600; without the old bits the new program could not be
  // executed.
  if (::fchmod(fd, st.st_mode & 07777) != 0) return failed(errno_text(errno));
  // The data must reach the disk before the rename, or a crash could leave the program's name on
  // an incomplete file.
  if (::fsync(fd) != 0) return failed(errno_text(errno));
  if (::close(fd) != 0) {
    ::unlink(tmp.c_str());
    return unexpected("cannot write the update: " + errno_text(errno));
  }
  if (::rename(tmp.c_str(), program_.c_str()) != 0) {
    // Saved because unlink may change errno.
    const int err = errno;
    ::unlink(tmp.c_str());
    return unexpected("cannot put the update in place: " + errno_text(err));
  }
  if (const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

}  // namespace velnor::platform
