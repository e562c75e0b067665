#include "native/sqlcipher/key_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

namespace velnor::native {
namespace {

CoreError cannot_lock(int err) {
  return CoreError::storage(std::string("cannot lock the profile's folder to make its key: ") + std::strerror(err));
}

}  // namespace

CoreResult<ProfileKeyLock> ProfileKeyLock::take(const std::filesystem::path& folder,
                                                const std::function<bool()>& cancelled) {
  const std::filesystem::path path = folder / kKeyLockFileName;
  // Never through a link: the lock file is the folder's own.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return unexpected(cannot_lock(errno));
  ProfileKeyLock lock(fd);
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return lock;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return unexpected(cannot_lock(errno));
    // Another program holds it, perhaps while the keyring shows it a prompt: waited for in slices, so
    // that a program told to end does not wait for the other one.
    if (cancelled && cancelled()) return unexpected(CoreError::storage("keychain unavailable: the program is ending"));
    std::this_thread::sleep_for(std::chrono::milliseconds(kKeyLockRetryMs));
  }
}

ProfileKeyLock::~ProfileKeyLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace velnor::native
