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
#include "desktop/oidc/callback_request.h"

namespace velnor::desktop {

inline constexpr std::chrono::milliseconds kCallbackReadLimit{3000};

/// Serves `listener` until the redirect carrying `expected_state` has been answered; fails with the
/// system's text only when the listener itself fails (closed, or out of descriptors).
boost::asio::awaitable<Result<CallbackParams, std::string>> oidc_callback_server(
    boost::asio::ip::tcp::acceptor& listener, std::string expected_state,
    std::chrono::milliseconds read_limit = kCallbackReadLimit);

}  // namespace velnor::desktop
