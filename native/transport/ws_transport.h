#pragma once
// WsTransport: the ServerTransport over one WebSocket, with its inbound reader task (one per connection),
// its keepalive task (one per transport) and its reconnect. Everything runs on the core actor's
// single-threaded runtime, which must be the executor handed in.

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "core/transport.h"

namespace velnor::transport {

/// The largest WebSocket message taken from the server: 8 MiB. The largest messages the protocol carries
/// are a conversation's sealed backup blob (a deflated history: 8 MiB holds on the order of 100,000
/// messages) and a Welcome with the whole ratchet tree (about 300 KB at 1,024 members); every other
/// message is a few kilobytes. A longer message fails the read with "Space limit exceeded: …" and ends
/// the connection.
inline constexpr std::size_t kMaxInboundMessageBytes = std::size_t{8} << 20;

/// The inbound queue's bounds: while this many frames, or frames of this many message bytes, wait to be
/// taken, the connection's reader stops reading the socket, so that the server's sends wait in its own
/// buffers and TCP's. A connection's queue thus holds at most 256 frames and 16 MiB of messages: the
/// bytes cap, passed by at most the one message read before the reader paused (kMaxInboundMessageBytes).
inline constexpr std::size_t kMaxQueuedInboundFrames = 256;
inline constexpr std::size_t kMaxQueuedInboundBytes = std::size_t{8} << 20;

/// The link's timing and trust. The product uses the defaults; tests shorten the intervals and bring
/// their own certificate authority.
struct WsLinkOptions {
  /// The whole connect (resolve, TCP, TLS, upgrade) must finish within this.
  std::chrono::milliseconds connect_timeout{10'000};
  /// Keepalive pings: the first at once, then one per interval.
  std::chrono::milliseconds ping_interval{15'000};
  /// A connection with no message of any kind for this long is dead.
  std::chrono::milliseconds idle_timeout{45'000};
  /// PEM roots trusted in place of the built-in Mozilla roots (tests only).
  std::optional<std::string> trust_roots_pem;
  /// The largest message taken from the server.
  std::size_t max_message_bytes = kMaxInboundMessageBytes;
  /// The inbound queue's bounds.
  std::size_t max_queued_frames = kMaxQueuedInboundFrames;
  std::size_t max_queued_bytes = kMaxQueuedInboundBytes;
};

/// One open connection: its write half and the receiving end of its inbound queue, with its reader task
/// already running. Move-only.
class WsConnection {
 public:
  struct Parts;
  explicit WsConnection(std::unique_ptr<Parts> parts);
  WsConnection(WsConnection&&) noexcept;
  WsConnection& operator=(WsConnection&&) noexcept;
  ~WsConnection();
  std::unique_ptr<Parts> release() &&;

 private:
  std::unique_ptr<Parts> parts_;
};

/// Connects to `ws_url` exactly as given under options.connect_timeout ("websocket connect timed out"
/// when it passes, the WebSocket layer's text on any other failure) and spawns the connection's reader
/// task on `ex`.
boost::asio::awaitable<Result<WsConnection, std::string>> open_ws_connection(boost::asio::any_io_executor ex,
                                                                              std::string ws_url,
                                                                              ConnectionClosedFlag closed,
                                                                              InboundNotify notify,
                                                                              WsLinkOptions options = {});

/// The transport over `connection` (connected), or over nothing (never connected: `closed` should then be
/// set). Spawns the keepalive task on `ex`. Cannot fail.
std::unique_ptr<ServerTransport> new_ws_transport(boost::asio::any_io_executor ex, std::string ws_url,
                                                  std::optional<WsConnection> connection,
                                                  ConnectionClosedFlag closed, InboundNotify notify,
                                                  WsLinkOptions options = {});

}  // namespace velnor::transport
