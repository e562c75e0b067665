#pragma once
// One client WebSocket connection, over plain TCP ("ws") or TLS ("wss"), behind one small interface so the
// transport does not care which. Internal to native/transport.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/system/error_code.hpp>

#include "base/result.h"
#include "base/tls_suites.h"
#include "native/transport/ws_url.h"

namespace boost::asio::ssl {
class context;
}

namespace velnor::transport {

class WsStream {
 public:
  virtual ~WsStream() = default;

  struct Read {
    boost::system::error_code ec;
    bool text = false;
  };

  /// One binary message. One write (message or ping) at a time.
  virtual boost::asio::awaitable<boost::system::error_code> write_binary(std::span<const std::uint8_t> bytes) = 0;
  /// One ping with an empty payload.
  virtual boost::asio::awaitable<boost::system::error_code> ping() = 0;
  /// The next data message into `buffer`; pings and pongs are handled inside and reported to the
  /// control observer. One read at a time.
  virtual boost::asio::awaitable<Read> read(boost::beast::flat_buffer& buffer) = 0;
  /// False after a close handshake or a failure.
  virtual bool is_open() const = 0;
  /// Called for every ping and pong received.
  virtual void set_control_observer(std::function<void()> observer) = 0;
  /// Closes the socket at once: pending operations fail.
  virtual void shut() = 0;
};

/// A TLS client context that trusts exactly the roots in `roots_pem`, checks the peer's chain, speaks
/// TLS 1.2 or later and, under TLS 1.2, only the forward-secret AEAD suites (`kTls12CipherSuites`); TLS
/// 1.3 with OpenSSL's suites, all of which are. "TLS error: …" when OpenSSL refuses the settings.
Result<std::shared_ptr<boost::asio::ssl::context>, std::string> make_tls_client_context(
    std::string_view roots_pem);

/// Lets the one who started a connect give up on it at once: abort() stops a name lookup in flight and
/// closes the attempt's socket, so its pending step fails and nothing stays open behind the caller's back.
/// Single-threaded: abort() and the connect run on the same runtime.
class ConnectAbort {
 public:
  void abort() {
    aborted_ = true;
    if (stop_) stop_();
  }
  bool aborted() const { return aborted_; }

  /// Used by connect_ws: what abort() does for the step now running (empty: nothing to stop).
  void on_abort(std::function<void()> stop) { stop_ = std::move(stop); }

 private:
  bool aborted_ = false;
  std::function<void()> stop_;
};

/// Resolves, connects, (for wss) runs the TLS handshake with the host-name check, and runs the plain
/// RFC 6455 opening handshake with no extension, subprotocol or added header. A plain target must resolve
/// to loopback addresses only, or nothing is connected. No time limit of its own; `abort` ends it early
/// (its result is then a failure). Messages longer than `max_message` fail the read. Fails with the
/// WebSocket layer's text.
boost::asio::awaitable<Result<std::shared_ptr<WsStream>, std::string>> connect_ws(
    WsTarget target, std::shared_ptr<boost::asio::ssl::context> tls, std::shared_ptr<ConnectAbort> abort,
    std::size_t max_message);

}  // namespace velnor::transport
