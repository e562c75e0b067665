/*
 * Defines the notification check as an empty step that setup calls before start_deep_links.
 */
#include "desktop/setup/setup_hooks.h"

namespace velnor::desktop {

void start_notification_check(platform::App&) {}

}  // namespace velnor::desktop
