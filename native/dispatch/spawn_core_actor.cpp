/*
 * Wraps core start-up in a closure and passes it, with the actor's limits, to
 * spawn_core_actor_with; the one-argument form supplies the device engine seam and leaves the
 * other seams and the limits empty.
 */
#include "native/dispatch/spawn_core_actor.h"

#include <utility>

#include "native/mls_engine/engine_seam.h"

namespace velnor {

Result<CoreCommandSender, std::string> spawn_core_actor(native::CoreStartArgs args) {
  return spawn_core_actor(std::move(args), native::CoreStartSeams{native::device_mls_engine_seam(), {}, {}}, {});
}

Result<CoreCommandSender, std::string> spawn_core_actor(native::CoreStartArgs args, native::CoreStartSeams seams,
                                                        CoreActorOptions options) {
  // Start-up runs once; the closure hands its values over to it.
  CoreStartup startup = [args = std::move(args), seams = std::move(seams)]() mutable {
    // The closure is mutable so that these moves really take the captured values; const captures
    // could not be moved from.
    return native::start_core(std::move(args), std::move(seams));
  };
  return spawn_core_actor_with(std::move(startup), std::move(options));
}

}  // namespace velnor
