/*
 * Lets a test written as plain sequential code talk to a router over an asynchronous transport.
 * Sending and receiving both go through `drive`, which runs the client's io context on the calling
 * thread until one coroutine ends, so a client's link makes progress only during such a call. The
 * exchanges at the end build on these two and on the reply templates, and leave the client with
 * the device id that later push checks compare against.
 */
#include "testing/server/tests/door_fixture.h"

#include <exception>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "testing/server/in_process_transport.h"

namespace velnor::test_server::testing {

namespace asio = boost::asio;
using namespace asio::experimental::awaitable_operators;

Client::~Client() {
  transport.reset();
  io.stop();
}

void Client::drive(std::function<asio::awaitable<void>()> body) {
  // The completion handler writes to these locals by reference; an exception from the body is kept
  // here and rethrown on the test's thread.
  bool done = false;
  std::exception_ptr failure;
  asio::co_spawn(io, body(), [&](std::exception_ptr e) {
    done = true;
    failure = e;
    // Ends run_for as soon as the body is done; otherwise pending transport work could hold it for
    // the full 10 s.
    io.stop();
  });
  // The previous call left io stopped, and a stopped context would return from run_for without
  // running anything.
  io.restart();
  io.run_for(10s);
  ASSERT_TRUE(done) << "the client's step did not finish";
  if (failure) std::rethrow_exception(failure);
}

void Client::send(proto::Request request) {
  proto::ClientFrame frame;
  frame.request.emplace(std::move(request));
  drive([&]() -> asio::awaitable<void> {
    auto sent = co_await transport->send(std::move(frame));
    // EXPECT rather than ASSERT, whose plain `return` is not allowed in a coroutine.
    EXPECT_TRUE(sent.has_value());
  });
}

std::optional<InboundFrame> Client::next(std::chrono::milliseconds limit) {
  std::optional<InboundFrame> got;
  drive([&]() -> asio::awaitable<void> {
    asio::steady_timer timer(io, limit);
    // Whichever finishes first cancels the other; index 0 is the receive. Keep `limit` under
    // drive's 10 s, or a quiet link fails the test instead of yielding none.
    auto first = co_await (transport->recv() || timer.async_wait(asio::use_awaitable));
    if (first.index() == 0) got = std::get<0>(std::move(first));
  });
  return got;
}

std::string door_name(DoorKind kind) {
  switch (kind) {
    case DoorKind::in_process:
      return "InProcess";
    case DoorKind::ws:
      return "Ws";
    case DoorKind::wss:
      return "Wss";
  }
  return "?";
}

Door::Door(RouterOptions options)
    : clock_(std::make_shared<ManualClock>()), router_(std::make_shared<Router>(std::move(options), clock_)) {}

namespace {

class InProcessDoor final : public Door {
 public:
  using Door::Door;
  std::unique_ptr<Client> connect() override {
    auto c = std::make_unique<Client>();
    c->transport = std::make_unique<InProcessTransport>(*router_, c->io.get_executor());
    return c;
  }
};

}  // namespace

std::unique_ptr<Door> make_door(DoorKind kind, RouterOptions options) {
  if (kind != DoorKind::in_process) return make_ws_door(kind == DoorKind::wss, std::move(options));
  return std::make_unique<InProcessDoor>(std::move(options));
}

void expect_quiet(Client& c) {
  c.send(proto::ListMyDevicesRequest{});
  // On failure this takes the stray frame, and the device list is still to come as a later frame.
  auto f = c.next();
  ASSERT_TRUE(f.has_value()) << "no answer came";
  EXPECT_NE(payload_as<proto::MyDeviceList>(*f), nullptr)
      << "an unexpected frame: stream " << f->stream_id << " seq " << f->seq << " payload tag "
      << (f->payload ? f->payload->tag() : 0);
}

proto::ServerHello hello(Client& c, const std::string& device_id, std::uint64_t cursor) {
  proto::HelloRequest h{.protocol_version = 1, .min_supported = 1, .device_id = device_id};
  // Cursor 0 sends no resume entry; hello(c, "d1", 7) sends the single entry {"d1", 7}.
  if (cursor != 0) h.resume.push_back(proto::StreamCursor{device_id, cursor});
  h.client_name = "velnor-desktop";
  h.platform = "desktop";
  c.send(std::move(h));
  auto got = expect_reply<proto::ServerHello>(c);
  EXPECT_TRUE(got.accepted);
  if (!device_id.empty()) c.device_id = device_id;
  return got;
}

std::string register_as(Client& c, const std::string& user) {
  hello(c);
  c.send(proto::RegisterDeviceRequest{.auth = user, .device_name = user + "'s laptop"});
  auto reg = expect_reply<proto::DeviceRegistered>(c);
  EXPECT_EQ(reg.error, "");
  EXPECT_EQ(reg.user_id, user);
  c.device_id = reg.device_id;
  return reg.device_id;
}

proto::MlsMessage mls(std::string group, std::int32_t content_type, std::string payload, std::uint64_t epoch) {
  proto::MlsMessage m;
  m.group_id = std::move(group);
  m.epoch = epoch;
  m.content_type = content_type;
  m.payload.assign(payload.begin(), payload.end());
  return m;
}

}  // namespace velnor::test_server::testing
