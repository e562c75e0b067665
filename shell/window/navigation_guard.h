#pragma once
// The navigation guard of the program's windows: a window shows pages of the bundle only. Anything else
// its page navigates to (a link in a message, a page that redirects) is refused in the window: a web
// address (http, https) or a mail address (mailto) goes to the user's browser or mail program instead, a
// file: URL (a file dropped on the window) is refused with one line on standard error, and every other
// scheme is refused and goes nowhere, since the desktop would hand it to whatever program claims it.

#include <string_view>

#include "platform/opener/opener.h"
#include "platform/window/windows.h"

namespace velnor::shell {

/// The line written when a file: navigation is refused.
inline constexpr std::string_view kRefusedFileNavigationLine =
    "velnor: refused a file:// navigation in the webview (dropped file?)";

/// Whether the window may go to `url` (a page of the bundle); any other web or mail address is handed to
/// `opener` (a failure to open it is dropped). The one place that decides where a window may go.
bool guard_navigation(platform::Opener& opener, std::string_view url);

/// guard_navigation as a window's guard; `opener` must outlive the windows that use it.
platform::NavigationGuard bundle_navigation_guard(platform::Opener& opener);

}  // namespace velnor::shell
