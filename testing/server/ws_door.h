#pragma once
// The WebSocket front door: a listener on 127.0.0.1 that joins every upgraded connection to a Router. ws,
// or wss with a certificate signed by a test CA made at start. Binary messages go to the router as they
// are; the router's frames go back as binary messages. A message larger than the router's frame limit ends
// the connection (close code 1009); upgrade requests for any other path are answered 404. Beside the
// socket, plain GETs of "/version" (the server's version document), "/unfurl" (a link's preview: the same
// made-up one for every link, since this server reads no page) and "/giphy/search" (one made-up GIF for
// any query, whatever key the organisation holds: it asks no GIF service) are answered to local programs.
//
// The door runs on a thread of its own, which also ticks the router's schedules. Stopping (or destroying)
// the door closes the listener and every connection, and tells the router each connection ended.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace velnor::test_server {

/// The preview "/unfurl" gives of any link.
inline constexpr std::string_view kTestLinkPreview =
    R"({"title":"A page the test server describes","description":"Every link has this preview here."})";
/// What "/giphy/search" finds for any query: one GIF, named by its title.
inline constexpr std::string_view kTestGifResults =
    R"({"gifs":[{"id":"wave","url":"https://media.example/wave.gif","preview":"https://media.example/wave-small.gif",)"
    R"("title":"A waving hand"}]})";

class Router;

struct WsDoorOptions {
  /// 0: a free port chosen by the system.
  std::uint16_t port = 0;
  /// The path of the WebSocket endpoint.
  std::string path = "/ws";
  bool tls = false;
  /// How often the door ticks the router's schedules; 0: never (the test ticks).
  std::chrono::milliseconds tick_interval{250};
};

class WsDoor {
 public:
  /// Listens at once. Fails (throws boost::system::system_error) when the port cannot be had.
  WsDoor(std::shared_ptr<Router> router, WsDoorOptions options);
  ~WsDoor();
  WsDoor(const WsDoor&) = delete;
  WsDoor& operator=(const WsDoor&) = delete;

  /// "ws://127.0.0.1:<port><path>", or "wss://…".
  std::string url() const;
  std::uint16_t port() const;
  /// The PEM of the test CA that signed the server certificate; empty for ws.
  const std::string& ca_pem() const;
  /// Connections open now.
  std::size_t connections() const;
  /// Connections taken since the door opened; it never goes down, so a test that waits for a new
  /// link is not misled by an old one that closes meanwhile.
  std::size_t accepted() const;
  /// Closes the listener and every connection, then ends the thread. Idempotent.
  void stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace velnor::test_server
