#include "desktop/setup/setup_hooks.h"

namespace velnor::desktop {

void start_notification_check(platform::App&) {}

void init_assistant(platform::App&, const std::filesystem::path&) {}

void stop_assistant_for_account_change(platform::App&) {}

void start_assistant_on_launch(platform::App&) {}

void forward_event_to_assistant(platform::App&, const CoreEvent&) {}

}  // namespace velnor::desktop
