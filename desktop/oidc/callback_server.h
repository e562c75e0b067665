#pragma once
// The loopback HTTP/1.1 listener that receives the browser's redirect at the end of a sign-in. It serves
// one connection at a time on a listener the caller bound: every request that is not the redirect of
// this sign-in (the path "/callback" exactly and the sign-in's own `state`) gets a 404 and the server goes
// on listening; the redirect gets a small page saying whether sign-in went through and ends the server
// with its `code`, `state` and `error` values. Any local process can reach the port: the `state` is
// compared before anything else of the request is taken. It has no time limit of its own; the caller runs it under one and
// closes the listener.
//
// Each connection has a short read limit: a connection that sends nothing (browsers open speculative
// ones) is dropped when it runs out, so it cannot hold the listener while the redirect waits on another.
// A connection whose read fails (one that a local program resets) is dropped the same way: no single
// connection ends the sign-in.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/result.h"

namespace velnor::desktop {

inline constexpr std::size_t kCallbackRequestBuffer = 8192;
inline constexpr std::chrono::milliseconds kCallbackReadLimit{3000};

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

/// Serves `listener` until the redirect carrying `expected_state` has been answered; fails with the
/// system's text only when the listener itself fails (closed, or out of descriptors).
boost::asio::awaitable<Result<CallbackParams, std::string>> oidc_callback_server(
    boost::asio::ip::tcp::acceptor& listener, std::string expected_state,
    std::chrono::milliseconds read_limit = kCallbackReadLimit);

}  // namespace velnor::desktop
