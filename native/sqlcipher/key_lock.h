#pragma once
// The lock under which a profile's key is loaded and, for a new profile, made: an exclusive lock (flock)
// on the empty file velnor.db.key.lock in the profile's folder. Two programs that open one profile at once
// (two instances on one data folder) take it one after the other, so that the second finds the key and
// the sidecar the first made instead of making a second key. It is a lock between processes, and between
// threads of one process too, since each taking opens the file anew. The file stays in the folder.

#include <filesystem>
#include <functional>
#include <string_view>

#include "core/core_error.h"

namespace velnor::native {

inline constexpr std::string_view kKeyLockFileName = "velnor.db.key.lock";
/// How often a taking that waits for another holder tries again.
inline constexpr int kKeyLockRetryMs = 20;

class ProfileKeyLock {
 public:
  /// Takes the lock of `folder`, waiting while another holder has it, until `cancelled` (when given)
  /// answers true. Errors: "cannot lock the profile's folder to make its key: " and the system's text;
  /// "keychain unavailable: the program is ending" once cancelled.
  static CoreResult<ProfileKeyLock> take(const std::filesystem::path& folder,
                                         const std::function<bool()>& cancelled = {});

  ProfileKeyLock(ProfileKeyLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  ProfileKeyLock& operator=(ProfileKeyLock&&) = delete;
  ProfileKeyLock(const ProfileKeyLock&) = delete;
  ProfileKeyLock& operator=(const ProfileKeyLock&) = delete;
  /// Closing the file lets the lock go.
  ~ProfileKeyLock();

 private:
  explicit ProfileKeyLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace velnor::native
