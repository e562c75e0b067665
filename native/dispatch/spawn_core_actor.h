#pragma once
// Starting the core actor of the open profile: a new thread runs core start-up with the shell's four
// values and then serves the returned queue. The shell keeps the sender; dropping its last copy ends the
// actor once the commands already queued have been served.

#include "native/dispatch/core_actor.h"
#include "native/startup/core_start.h"

namespace velnor {

/// Starts a core actor with the product's start-up seams (the device MLS engine, the default link
/// intervals, standard error) and returns its queue's sender at once; "failed to spawn thread" when the
/// system gives no new thread.
Result<CoreCommandSender, std::string> spawn_core_actor(native::CoreStartArgs args);

/// The same with the start-up seams and the actor's limits given; tests shorten the intervals.
Result<CoreCommandSender, std::string> spawn_core_actor(native::CoreStartArgs args, native::CoreStartSeams seams,
                                                        CoreActorOptions options);

}  // namespace velnor
