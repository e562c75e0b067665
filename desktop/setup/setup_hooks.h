#pragma once
// The setup steps of features outside the shell, and the calls other commands make into those features.
// The assistant's are defined with the assistant (desktop/assistant/); the others do nothing until their
// feature fills them.

#include <filesystem>

#include "platform/app/app.h"

namespace velnor {
struct CoreEvent;
}

namespace velnor::desktop {

/// The notification check. The notifier is part of the application handle from the program's start and
/// needs no look-up, so the check does nothing.
void start_notification_check(platform::App& app);

/// Registers the assistant's state, with the settings of assistant.json in `data_dir` (which also holds
/// the session's working folder).
void init_assistant(platform::App& app, const std::filesystem::path& data_dir);

/// Stops a running assistant session because the signed-in account changed (its log gets the note
/// "Session stopped — the signed-in account changed").
void stop_assistant_for_account_change(platform::App& app);

/// Starts the assistant in the background when its settings ask for a start at launch (called by each
/// start of the event forwarder).
void start_assistant_on_launch(platform::App& app);

/// Offers one core event, before it is converted for the interface, to a running assistant.
void forward_event_to_assistant(platform::App& app, const CoreEvent& event);

}  // namespace velnor::desktop
