#pragma once
// What a profile database holds of the messages the crash harness sent: how many copies of one id, which
// ids or bodies one conversation holds more than once, how far a stream's frames were applied, and what
// it keeps still to settle. Read over the profile's own connection, so
// the side whose profile it is may go on meanwhile.

#include <string>
#include <vector>

#include "native/sqlcipher/profile_db.h"

namespace velnor::crash {

/// How many stored messages of `conv` have the id `id`; -1 when the store cannot say.
int stored_copies(native::ProfileDb& db, const std::string& conv, const std::string& id);

/// The position stored for `stream` (what its frames were applied up to; 0 for none), or -1 when the store
/// cannot say.
std::int64_t stored_stream_position(native::ProfileDb& db, const std::string& stream);

/// The ids, and the bodies, that `conv` holds more than once (the harness gives every message a body of
/// its own; a deletion's record, and a timer's, have none); empty when every message is there once. A read that fails is one entry saying so.
std::vector<std::string> stored_twice(native::ProfileDb& db, const std::string& conv);

/// What the profile keeps still to settle: its messages waiting for the server's confirmation, the leaves it
/// will commit and its commits in flight, as "none" or "N waiting messages, N leaves, N commits in flight";
/// what the read's failure says, when it fails.
std::string stored_unsettled(native::ProfileDb& db);

}  // namespace velnor::crash
