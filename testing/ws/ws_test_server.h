#pragma once
// A WebSocket server of our own on 127.0.0.1 for tests of the server link: it plays the server's side from
// a script (handshake behaviour, greeting, replies to each binary message, pushes, silence, stalls, closes)
// and records what the client did (upgrade requests, binary messages, pings). ws, or wss with a test CA
// made at start. It runs on its own thread; every method is safe from the test's thread.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::testing {

using Bytes = std::vector<std::uint8_t>;

/// What the server does with a new TCP connection.
enum class Handshake {
  accept,   ///< completes the WebSocket upgrade
  stall,    ///< accepts TCP (and TLS) but never answers the upgrade request
  refuse,   ///< answers the upgrade with "403 Forbidden" and closes
  garbage,  ///< answers with bytes that are not HTTP and closes
};

/// One step the server takes on a connection.
struct ServerMessage {
  enum class Kind { binary, text, ping, close, drop, cut };
  Kind kind = Kind::binary;
  Bytes bytes;

  static ServerMessage binary(Bytes b) { return {Kind::binary, std::move(b)}; }
  static ServerMessage text(std::string_view t) { return {Kind::text, Bytes(t.begin(), t.end())}; }
  static ServerMessage ping() { return {Kind::ping, {}}; }
  /// A close handshake with code 1000.
  static ServerMessage close() { return {Kind::close, {}}; }
  /// The TCP connection ends without a close message.
  static ServerMessage drop() { return {Kind::drop, {}}; }
  /// The header of a binary message of `b` and the first half of its payload, then the TCP connection ends:
  /// a frame cut in its middle.
  static ServerMessage cut(Bytes b) { return {Kind::cut, std::move(b)}; }
};

class WsTestServer {
 public:
  struct Options {
    bool tls = false;
    /// Names in the server certificate (tls only).
    std::vector<std::string> cert_dns_names{"localhost"};
    std::vector<std::string> cert_ips{"127.0.0.1"};
    /// When not empty, the server speaks TLS 1.2 at most and offers only these suites (OpenSSL names).
    std::string tls12_only_suites{};
    /// An RSA server key in place of P-256 (for suites with RSA key exchange).
    bool rsa_key = false;
  };

  explicit WsTestServer(Options options);
  WsTestServer() : WsTestServer(Options{}) {}
  ~WsTestServer();
  WsTestServer(const WsTestServer&) = delete;
  WsTestServer& operator=(const WsTestServer&) = delete;

  /// "ws://" or "wss://", the host, the port, then `path_and_query`.
  std::string url(std::string_view path_and_query = "/", std::string_view host = "127.0.0.1") const;
  std::uint16_t port() const;
  /// The test CA that signed the server certificate (tls only).
  const std::string& ca_pem() const;

  // The script, for connections accepted from now on.
  void set_handshake(Handshake h);
  void set_greeting(std::vector<ServerMessage> messages);
  void set_reply(std::function<std::vector<ServerMessage>(const Bytes&)> reply);
  /// When false, upgraded connections never read: no pong is sent and nothing is recorded.
  void set_reading(bool reading);

  /// Sends to the most recent upgraded connection.
  void push(ServerMessage message);
  /// Sends to the `index`-th upgraded connection (from 0, in the order of their upgrades).
  void push_to(std::size_t index, ServerMessage message);

  // What the client did.
  std::size_t tcp_accepts() const;
  std::size_t upgrades() const;
  /// Stalled connections that the client closed.
  std::size_t stalls_closed() const;
  std::vector<Bytes> received() const;
  std::vector<std::chrono::steady_clock::time_point> ping_times() const;
  /// The request line and headers of the last upgrade request.
  std::string last_request_head() const;

  /// Polls `done` until it holds or `limit` passes; true when it held.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnor::testing
