#pragma once
// What the profile and server commands need besides AppState, fixed at start-up and registered beside it:
// the key sources (the credential store and the key variables, which leave the process environment once
// read, so they are read once here), the core starter and the application's version text.

#include <memory>
#include <mutex>
#include <string>

#include "desktop/profile/profile_open.h"
#include "native/sqlcipher/db_key.h"

namespace velnor::desktop {

struct ProfileServices {
  native::KeySources keys;
  CoreStarter start_core;
  std::string version;
  /// Held for the whole body of every command that changes the active profile, its database or its core
  /// (select_profile, delete_local_profiles, retry_profile_open, recover_profile, set_server_config): they
  /// run on the blocking pool, and one at a time.
  std::shared_ptr<std::mutex> switching = std::make_shared<std::mutex>();
  /// Held for the whole of rotate_recovery_key (the new sidecar and the identity backup's upload), so
  /// that rotations run one at a time and the phrase answered last is the one both are sealed under.
  std::shared_ptr<std::mutex> rotating = std::make_shared<std::mutex>();
};

}  // namespace velnor::desktop
