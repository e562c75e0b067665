#pragma once
// The greeting of the server on a fresh link, and the reconnect step.
//
// The client hello announces protocol version 1 (oldest supported 1), this device's id and, when the
// store holds a non-zero position for the device's stream, that one stream position, so the server
// resumes the stream after it.

#include <cstdint>
#include <functional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor {

inline constexpr std::string_view kHandshakeLabel = "handshake";
inline constexpr std::uint32_t kClientProtocolVersion = 1;
inline constexpr std::uint32_t kClientMinSupportedVersion = 1;
/// Key packages published after each reconnect.
inline constexpr std::uint32_t kReconnectKeyPackages = 5;

/// The device steps the reconnect runs once the link is greeted; the device subsystem fills them.
struct ReconnectDeviceSteps {
  std::function<boost::asio::awaitable<CoreResult<void>>(CoreState&)> publish_attestation;
  std::function<boost::asio::awaitable<CoreResult<void>>(CoreState&, std::uint32_t count)> publish_key_packages;
  std::function<boost::asio::awaitable<void>(CoreState&)> resume_device;
  std::function<boost::asio::awaitable<void>(CoreState&)> resolve_commits;  // the commits the link left in flight
  // The messages it took unconfirmed: they go again, or are given up, once the backlog is read.
  std::function<boost::asio::awaitable<void>(CoreState&)> resend_messages;
  // Last: what waits for the stream to be read to its end (the commits whose stale refusal it had not
  // decided yet, the waiting messages), decided now if it is.
  std::function<boost::asio::awaitable<void>(CoreState&)> decide_after_backlog;
};

/// Sends the client hello and waits for the server hello. A non-empty posture in it replaces the stored
/// posture, even when the hello is not accepted; not accepted fails with ProtocolVersion carrying the
/// server's protocol version.
boost::asio::awaitable<CoreResult<void>> handshake(CoreState& state);

/// Brings up a closed link before reconnecting is needed, and retries one handshake that failed because
/// the link ended: at most two reconnects and two handshakes. Any other failure is returned as it is.
namespace api {
boost::asio::awaitable<CoreResult<void>> ensure_handshake(CoreState& state);
}

/// Replaces the link, greets the server, resolves the commits the old link left in flight, publishes the
/// attestation and fresh key packages (their failures are ignored), and runs the device resume once after
/// each resume operation.
boost::asio::awaitable<CoreResult<void>> reconnect_and_resume(CoreState& state, const ReconnectDeviceSteps& steps);

}  // namespace velnor
