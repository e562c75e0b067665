#pragma once
// What the profile and server commands need besides AppState, fixed at start-up and registered beside it:
// the key sources (the credential store and the key variables, which leave the process environment once
// read, so they are read once here), the core starter and the application's version text.

#include <string>

#include "desktop/profile/profile_open.h"
#include "native/sqlcipher/db_key.h"

namespace velnor::desktop {

struct ProfileServices {
  native::KeySources keys;
  CoreStarter start_core;
  std::string version;
};

}  // namespace velnor::desktop
