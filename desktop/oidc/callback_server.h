#pragma once
// The loopback HTTP/1.1 listener that receives the browser's redirect at the end of a sign-in, on a
// listener the caller bound: every request that is not the redirect of this sign-in (the path
// "/callback" exactly and the sign-in's own `state`) gets a 404 and the server goes on listening; the
// redirect gets a small page saying whether sign-in went through and ends the server with its `code`,
// `state` and `error` values. Any local process can reach the port: the `state` is compared before
// anything else of the request is taken. It has no time limit of its own; the caller runs it under one
// and closes the listener.
//
// Connections are read side by side, each within a short read limit, at most kCallbackConnectionsMax at
// once (a newer connection makes the oldest go): connections that send nothing (browsers open
// speculative ones, and any local program can queue hundreds) neither hold the redirect back nor pile up.
// A connection whose read fails (one that a local program resets) is dropped the same way: no single
// connection ends the sign-in. The server and its connections run on one strand of the listener's
// executor; when the server ends, for whatever reason, every connection still open is closed.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "base/result.h"
#include "desktop/oidc/callback_request.h"

namespace velnor::desktop {

inline constexpr std::chrono::milliseconds kCallbackReadLimit{3000};
/// The connections read at once; the browser's redirect is the newest when it comes.
inline constexpr std::size_t kCallbackConnectionsMax = 32;

/// Serves `listener` until the redirect carrying `expected_state` has been answered; fails with the
/// system's text only when the listener itself fails (closed, or out of descriptors).
boost::asio::awaitable<Result<CallbackParams, std::string>> oidc_callback_server(
    boost::asio::ip::tcp::acceptor& listener, std::string expected_state,
    std::chrono::milliseconds read_limit = kCallbackReadLimit);

}  // namespace velnor::desktop
