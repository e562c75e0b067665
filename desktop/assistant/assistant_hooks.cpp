/*
 * Defines both hooks with empty bodies that ignore their arguments.
 */
#include "desktop/assistant/assistant_hooks.h"

namespace velnor::desktop {

void start_assistant_on_launch(platform::App&) {}

void forward_event_to_assistant(platform::App&, const CoreEvent&) {}

}  // namespace velnor::desktop
