/*
 * Decides by scheme where a navigation goes; the guard installed on windows is a thin wrapper
 * around that decision.
 */
#include "shell/window/navigation_guard.h"

#include <cstdio>
#include <string>

#include "platform/ipc/bridge.h"
#include "platform/url_scheme.h"

namespace velnor::shell {

bool guard_navigation(platform::Opener& opener, std::string_view url) {
  if (platform::is_bundle_page(url)) return true;
  const std::string scheme = platform::url_scheme(url);
  if (scheme == "file") {
    // The precision is passed along because a string_view promises no terminating zero.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(kRefusedFileNavigationLine.size()), kRefusedFileNavigationLine.data());
  } else if (scheme == "http" || scheme == "https" || scheme == "mailto") {
    (void)opener.open_url(url);
  }
  // Also the result after a successful hand-over: the window itself stays on its page.
  return false;
}

platform::NavigationGuard bundle_navigation_guard(platform::Opener& opener) {
  return [&opener](std::string_view url) { return guard_navigation(opener, url); };
}

}  // namespace velnor::shell
