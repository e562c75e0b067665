#pragma once
// The request the browser sends to the sign-in callback listener, read without a socket: its first line's
// target, and when that is the redirect (the path "/callback"), its `code`, `state` and `error`. Any local
// program can send one, so nothing here trusts it; the listener (callback_server.h) compares the state.
// Also the fixed answers the listener writes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::desktop {

inline constexpr std::size_t kCallbackRequestBuffer = 8192;

inline constexpr std::string_view kCallbackPath = "/callback";
/// The most of the provider's error text that is kept for showing, in scalars.
inline constexpr std::size_t kCallbackErrorShownScalars = 120;

inline constexpr std::string_view kCallbackNotFound =
    "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

/// Carries the authorization code: never logged.
struct CallbackParams {
  std::optional<std::string> code;
  std::optional<std::string> state;
  std::optional<std::string> error;
};

/// The page shown when a code came without an error, and the one shown otherwise.
std::string_view callback_success_page();
std::string_view callback_failure_page();
/// The whole answer carrying `page`.
std::string callback_page_answer(std::string_view page);

/// What one read of a request says: none when it is not the redirect (its target's path is not
/// kCallbackPath), else the redirect's values (all none when the target is not a valid URL path); the
/// error text is bounded to kCallbackErrorShownScalars scalars with control characters escaped.
std::optional<CallbackParams> read_callback_request(std::string_view bytes);

}  // namespace velnor::desktop
