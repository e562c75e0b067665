#pragma once
// What a profile database holds of one MLS group, in a line for a failed check: its epoch and whether a
// commit of this device is staged.

#include <string>

#include "native/sqlcipher/profile_db.h"

namespace velnor::crash {

/// "epoch N" (with " staged" when a commit is staged), or why it cannot be read.
std::string stored_group_state(const native::ProfileDbHandle& db, const std::string& group);

}  // namespace velnor::crash
