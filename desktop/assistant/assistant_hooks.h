#pragma once
// Where the shell hands work to the assistant: its start when live events begin and each core event the
// event forwarder pulls. Both do nothing until the assistant's session is built; neither reports a failure
// to its caller.

#include "core/events/core_event.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// Starts the assistant in the background when its settings ask for a start at launch.
void start_assistant_on_launch(platform::App& app);

/// Offers one core event, before it is converted for the interface, to a running assistant.
void forward_event_to_assistant(platform::App& app, const CoreEvent& event);

}  // namespace velnor::desktop
