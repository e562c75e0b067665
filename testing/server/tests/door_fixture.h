#pragma once
// What the test server's tests share: a front door to one router (in-process, ws or wss), clients that
// connect through it with a real ServerTransport, and the few exchanges every scenario starts with.

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>

#include "core/transport.h"
#include "proto/client_frame.h"
#include "proto/stream_frame.h"
#include "testing/server/router.h"

namespace velnor::test_server::testing {

using namespace std::chrono_literals;

/// One device's link to the server, driven from the test's thread.
class Client {
 public:
  Client() = default;
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  boost::asio::io_context io;  // first, so that it outlives the transport
  std::unique_ptr<ServerTransport> transport;
  std::string device_id;  // once registered

  /// Runs `body` on io until it ends (failing the test after 10 s).
  void drive(std::function<boost::asio::awaitable<void>()> body);
  void send(proto::Request request);
  /// The next frame, or none when none came within `limit` or the link ended.
  std::optional<InboundFrame> next(std::chrono::milliseconds limit = 5s);
};

enum class DoorKind { in_process, ws, wss };
std::string door_name(DoorKind kind);
inline void PrintTo(DoorKind kind, std::ostream* os) { *os << door_name(kind); }

/// A router with a manual clock behind one front door.
class Door {
 public:
  explicit Door(RouterOptions options = {});
  virtual ~Door() = default;
  virtual std::unique_ptr<Client> connect() = 0;

  ManualClock& clock() { return *clock_; }
  Router& router() { return *router_; }

 protected:
  std::shared_ptr<ManualClock> clock_;
  std::shared_ptr<Router> router_;
};

std::unique_ptr<Door> make_door(DoorKind kind, RouterOptions options = {});
/// Defined with the WebSocket door's tests: the door and its clients over the client's own transport.
std::unique_ptr<Door> make_ws_door(bool tls, RouterOptions options = {});

template <class T>
const T* payload_as(const InboundFrame& frame) {
  return frame.payload ? frame.payload->get_if<T>() : nullptr;
}

/// The next frame must be a reply (stream "control") carrying a T; returns it (a default T on failure).
template <class T>
T expect_reply(Client& c) {
  auto f = c.next();
  if (!f) {
    ADD_FAILURE() << "no reply came";
    return T{};
  }
  EXPECT_EQ(f->stream_id, "control");
  const T* p = payload_as<T>(*f);
  if (p == nullptr) {
    ADD_FAILURE() << "reply of another kind: payload tag " << (f->payload ? f->payload->tag() : 0);
    return T{};
  }
  return *p;
}

/// The next frame must be on the client's own stream carrying a T; it is acknowledged.
template <class T>
T expect_push(Client& c, std::uint64_t* seq = nullptr) {
  auto f = c.next();
  if (!f) {
    ADD_FAILURE() << "no push came to " << c.device_id;
    return T{};
  }
  EXPECT_EQ(f->stream_id, c.device_id);
  if (seq != nullptr) *seq = f->seq;
  c.send(proto::StreamCursor{f->stream_id, f->seq});
  const T* p = payload_as<T>(*f);
  if (p == nullptr) {
    ADD_FAILURE() << "push of another kind: payload tag " << (f->payload ? f->payload->tag() : 0);
    return T{};
  }
  return *p;
}

/// Nothing waits for the client: the answer to a request sent now is the next frame it gets.
void expect_quiet(Client& c);

/// Greets the server as a device not yet registered (or resuming `device_id` from `cursor`).
proto::ServerHello hello(Client& c, const std::string& device_id = {}, std::uint64_t cursor = 0);
/// Greets and registers as a device of `user`; sets and returns the device id.
std::string register_as(Client& c, const std::string& user);

proto::MlsMessage mls(std::string group, std::int32_t content_type, std::string payload, std::uint64_t epoch = 0);

}  // namespace velnor::test_server::testing
