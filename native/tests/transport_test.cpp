/*
 * Runs the client transport against a scripted WebSocket server and checks what a caller can
 * observe: frames and their order, error texts, pings, time limits and reconnects. A Link owns the
 * io_context and the transport, and its methods run one coroutine at a time on the test's thread.
 * The transport's reader and keepalive therefore advance only while such a method runs the
 * context, which is why tests let time pass before they look at the link. The server does not
 * depend on that context, so its side is awaited separately. What a server does on connecting must
 * be scripted before the Link is made, because the constructor connects. Some tests call the URL
 * parser, the error texts and the built-in roots directly.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <openssl/pem.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/websocket/error.hpp>

#include "base/gcc_false_alarm.h"
#include "core/transport.h"
#include "native/transport/trust_roots.h"
#include "native/transport/ws_errors.h"
#include "native/transport/ws_stream.h"
#include "native/transport/ws_transport.h"
#include "proto/client_frame.h"
#include "proto/stream_frame.h"
#include "testing/ws/ws_test_server.h"

namespace velnor::transport {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using velnor::testing::Bytes;
using velnor::testing::Handshake;
using velnor::testing::ServerMessage;
using velnor::testing::WsTestServer;

// The bytes of a payload-less StreamFrame {stream_id, seq}.
Bytes frame_bytes(const std::string& stream, std::uint8_t seq) {
  // Field key, length, text, then field key and number, in protobuf's encoding: ("a", 1) gives 0A
  // 01 61 10 01. Length and seq each take a single byte, which holds only for values below 128.
  Bytes b{0x0A, static_cast<std::uint8_t>(stream.size())};
  // GCC 12's false -Warray-bounds and -Wstringop-overread on a byte vector of known size
  // (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Warray-bounds")
  VELNOR_GCC_FALSE_ALARM("-Wstringop-overread")
  b.insert(b.end(), stream.begin(), stream.end());
  VELNOR_GCC_FALSE_ALARM_END
  VELNOR_GCC_FALSE_ALARM_END
  b.push_back(0x10);
  b.push_back(seq);
  return b;
}

// The low three bits of a protobuf key are its wire type, and 7 is not a defined one, so decoding
// fails at the first byte.
const Bytes kUndecodable{0x0F};  // wire type 7

WsLinkOptions fast_options() {
  WsLinkOptions o;
  // This must stay well below the 5 s that drive() allows, or a stalled connect would show up as
  // an unfinished coroutine and not as the transport's own time-out.
  o.connect_timeout = 400ms;
  o.ping_interval = 10s;  // tests of the keepalive shorten it themselves
  o.idle_timeout = 5s;
  return o;
}

// Runs `body` on `io` until it completes (or 5 s pass, which fails the test).
void drive(asio::io_context& io, std::function<asio::awaitable<void>()> body) {
  // The function object is a parameter, so it lives until drive() returns. That matters because a
  // coroutine made from a lambda reads its captures from the lambda object and does not hold a
  // copy of them.
  bool done = false;
  std::exception_ptr failure;
  asio::co_spawn(io, body(), [&](std::exception_ptr e) {
    done = true;
    failure = e;
    // The reader and the keepalive can leave work pending on the context, so without this stop
    // run_for would use up its whole 5 s after the body is done.
    io.stop();
  });
  // Clears the stopped state left by an earlier drive(); without it run_for would return at once
  // and the body would never run.
  io.restart();
  io.run_for(5s);
  // A failed ASSERT leaves only this function. The caller goes on with its default result, such as
  // an empty optional from recv().
  ASSERT_TRUE(done) << "the coroutine did not finish";
  // An exception from the coroutine is raised again here, on the test's own stack, where the test
  // framework can report it.
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> sleep(std::chrono::milliseconds d) {
  asio::steady_timer t(co_await asio::this_coro::executor);
  t.expires_after(d);
  co_await t.async_wait(asio::use_awaitable);
}

// A transport connected (or not) to a URL, with its shared state.
struct Link {
  // Declared first and so destroyed last, since the transport works on this context's executor.
  asio::io_context io;
  // This flag and the notifier below are shared with the connection and the transport, so a test
  // can set or wait on them directly.
  ConnectionClosedFlag closed;
  InboundNotify notify;
  std::unique_ptr<ServerTransport> transport;
  std::optional<std::string> connect_error;

  // A transport is built whether or not the connect succeeds. After a failure it starts without a
  // connection, and connect_error keeps the reason.
  Link(const std::string& url, WsLinkOptions options) {
    drive(io, [&]() -> asio::awaitable<void> {
      auto conn = co_await open_ws_connection(io.get_executor(), url, closed, notify, options);
      std::optional<WsConnection> c;
      if (conn) {
        c.emplace(std::move(*conn));
      } else {
        connect_error = conn.error();
        // Without a connection there is no reader that could mark the link closed, so it is marked
        // here.
        closed.set();
      }
      transport = new_ws_transport(io.get_executor(), url, std::move(c), closed, notify, options);
    });
  }
  ~Link() {
    transport.reset();
    io.stop();
  }

  // Waits for a frame. An empty result means that the link has ended; a wait beyond drive()'s 5 s
  // fails the test as well.
  std::optional<InboundFrame> recv() {
    std::optional<InboundFrame> got;
    drive(io, [&]() -> asio::awaitable<void> { got = co_await transport->recv(); });
    return got;
  }
  std::optional<InboundFrame> try_recv() {
    std::optional<InboundFrame> got;
    drive(io, [&]() -> asio::awaitable<void> { got = co_await transport->try_recv(); });
    return got;
  }
  CoreResult<void> send(proto::ClientFrame f) {
    CoreResult<void> r;
    drive(io, [&]() -> asio::awaitable<void> { r = co_await transport->send(std::move(f)); });
    return r;
  }
  CoreResult<void> reconnect() {
    CoreResult<void> r;
    drive(io, [&]() -> asio::awaitable<void> { r = co_await transport->reconnect(); });
    return r;
  }
  // Whether `op` completes with only the work that is ready now, without waiting for a timer or the network.
  template <class T>
  bool completes_at_once(asio::awaitable<T> op) {
    // Set on any completion, with a value, without one or by an exception, so this measures only
    // when the operation ends and not how.
    bool done = false;
    asio::co_spawn(io, std::move(op), [&](std::exception_ptr, auto&&...) { done = true; });
    io.restart();
    // poll() runs the handlers that are ready and never waits, so an operation that needs a timer
    // or the network is still open after it.
    io.poll();
    // Taken before the loop below, which may complete the operation late and set the flag then.
    const bool at_once = done;
    while (!done && io.run_one_for(5s) != 0) {
    }  // let it finish before `done` goes out of scope
    return at_once;
  }
  // Lets the runtime work (reader, keepalive) for `d`.
  void pass(std::chrono::milliseconds d) {
    // The time must stay below drive()'s 5 s limit, or the pause itself fails the test.
    drive(io, [d]() -> asio::awaitable<void> { co_await sleep(d); });
  }
};

proto::ClientFrame hello_frame() {
  proto::HelloRequest hello;
  hello.protocol_version = 7;
  hello.client_name = "velnor-desktop";
  return proto::ClientFrame{proto::Request(std::move(hello))};
}

TEST(Transport, ConnectsWithTheUrlAsGivenAndDeliversFramesInOrder) {
  WsTestServer server;
  server.set_greeting({ServerMessage::binary(frame_bytes("a", 1)), ServerMessage::binary(frame_bytes("b", 2)),
                       ServerMessage::binary(frame_bytes("c", 3))});
  Link link(server.url("/ws?a=1"), fast_options());
  ASSERT_FALSE(link.connect_error) << *link.connect_error;
  EXPECT_FALSE(link.transport->is_closed());
  for (auto [id, seq] : {std::pair{"a", 1}, {"b", 2}, {"c", 3}}) {
    auto f = link.recv();
    ASSERT_TRUE(f);
    EXPECT_EQ(f->stream_id, id);
    EXPECT_EQ(f->seq, static_cast<std::uint64_t>(seq));
    EXPECT_FALSE(f->payload);
  }
  EXPECT_TRUE(link.notify.wait_for(0ms)) << "the reader signals each queued frame";
  EXPECT_TRUE(link.completes_at_once(link.transport->try_recv())) << "an empty, open queue answers at once";
  EXPECT_FALSE(link.try_recv());

  const std::string head = server.last_request_head();
  // rfind with position 0 can match only at the start, so this is a prefix test. The error texts
  // below are compared in the same way.
  EXPECT_EQ(head.rfind("GET /ws?a=1 HTTP/1.1\r\n", 0), 0u) << head;
  EXPECT_NE(head.find("Host: 127.0.0.1:" + std::to_string(server.port()) + "\r\n"), std::string::npos) << head;
  for (const char* absent : {"User-Agent", "Sec-WebSocket-Protocol", "Sec-WebSocket-Extensions"}) {
    EXPECT_EQ(head.find(absent), std::string::npos) << absent << " in\n" << head;
  }

  const proto::ClientFrame sent = hello_frame();
  ASSERT_TRUE(link.send(sent).has_value());
  // send() finishing on the client does not mean that the server has read the message yet, hence
  // the wait before looking at it.
  ASSERT_TRUE(server.wait_until([&] { return server.received().size() == 1; }, 2s));
  EXPECT_EQ(server.received()[0], proto::encode_client_frame(sent));
}

TEST(Transport, DropsUndecodableAndTextMessages) {
  WsTestServer server;
  server.set_greeting({ServerMessage::text("not a frame"), ServerMessage::binary(kUndecodable),
                       ServerMessage::binary(frame_bytes("ok", 9))});
  Link link(server.url(), fast_options());
  // Messages arrive in order, so once "ok" is here the two before it have been read. The empty
  // queue below then shows that they were dropped and not merely late.
  auto f = link.recv();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stream_id, "ok");
  EXPECT_FALSE(link.try_recv());
  EXPECT_FALSE(link.transport->is_closed()) << "neither kind of message ends the connection";
}

TEST(Transport, OfflineStart) {
  std::string url;
  {
    WsTestServer gone;
    // The server held this port a moment ago, so the URL is well formed and the connect fails for
    // lack of a listener.
    url = gone.url();
  }  // nothing listens on that port any more
  Link link(url, fast_options());
  ASSERT_TRUE(link.connect_error);
  EXPECT_EQ(link.connect_error->rfind("IO error: ", 0), 0u) << *link.connect_error;
  EXPECT_TRUE(link.transport->is_closed());
  auto sent = link.send(hello_frame());
  ASSERT_FALSE(sent);
  // There has been no connection and so no write half. After a close by the server the text is a
  // different one, because the write half is still there.
  EXPECT_EQ(core_error_text(sent.error()), "transport error: not connected");
  EXPECT_TRUE(link.transport->is_closed());
  EXPECT_TRUE(link.completes_at_once(link.transport->recv())) << "none at once, without waiting";
  EXPECT_TRUE(link.completes_at_once(link.transport->try_recv()));
  EXPECT_FALSE(link.recv());
  // Time passes to show that the transport does not reconnect by itself.
  link.pass(100ms);
  EXPECT_TRUE(link.transport->is_closed());
}

TEST(Transport, UpgradeThatStallsTimesOutAndFailedReconnectChangesNothing) {
  WsTestServer server;
  Link link(server.url(), fast_options());
  ASSERT_FALSE(link.connect_error);

  // Changed only after the Link has connected, so it affects the reconnect and not the first
  // connection.
  server.set_handshake(Handshake::stall);
  const auto before = std::chrono::steady_clock::now();
  auto r = link.reconnect();
  const auto took = std::chrono::steady_clock::now() - before;
  ASSERT_FALSE(r);
  EXPECT_EQ(core_error_text(r.error()), "transport error: websocket connect timed out");
  EXPECT_GE(took, 400ms) << "never before the limit";
  EXPECT_TRUE(server.wait_until([&] { return server.stalls_closed() == 1; }, 3s))
      << "the connection given up on is closed, not left open";
  EXPECT_FALSE(link.transport->is_closed());
  // Connections are numbered from 0 in the order they were made, so this goes to the one from
  // before the failed reconnect.
  server.push_to(0, ServerMessage::binary(frame_bytes("still", 1)));
  auto f = link.recv();
  ASSERT_TRUE(f) << "the old connection and its queue stay in place";
  EXPECT_EQ(f->stream_id, "still");

  // The connect function is called here without a Link, with its own flag, notifier and context,
  // so that its bare error text is seen without the "transport error: " prefix that reconnect()
  // adds.
  ConnectionClosedFlag closed;
  InboundNotify notify;
  asio::io_context io;
  std::optional<std::string> error;
  drive(io, [&]() -> asio::awaitable<void> {
    auto c = co_await open_ws_connection(io.get_executor(), server.url(), closed, notify, fast_options());
    if (!c) error = c.error();
  });
  EXPECT_EQ(error, std::optional<std::string>("websocket connect timed out")) << "the same limit at start-up";
}

TEST(Transport, ServerCloseKeepsQueuedFramesReadable) {
  WsTestServer server;
  server.set_greeting({ServerMessage::binary(frame_bytes("x", 1)), ServerMessage::binary(frame_bytes("y", 2)),
                       ServerMessage::close()});
  Link link(server.url(), fast_options());
  // Gives the reader time to queue both frames and meet the close, so that the link is already
  // closed before the first frame is taken.
  link.pass(100ms);
  EXPECT_TRUE(link.transport->is_closed());
  EXPECT_EQ(link.recv()->stream_id, "x");
  EXPECT_EQ(link.recv()->stream_id, "y");
  EXPECT_FALSE(link.recv()) << "then none, once the reader has ended";
  auto sent = link.send(hello_frame());
  ASSERT_FALSE(sent);
  EXPECT_EQ(core_error_text(sent.error()), "transport error: Trying to work with closed connection");
  auto again = link.send(hello_frame());
  ASSERT_FALSE(again);
  EXPECT_EQ(core_error_text(again.error()), "transport error: Trying to work with closed connection")
      << "the write half stays in place and is tried again";
}

// A server that sends faster than the core takes: the reader stops reading while the queue is full, so
// the queue stays within its bounds (by frames or by bytes, whichever comes first) and the server's sends
// wait; every frame then arrives, in order, as the core takes them.
TEST(Transport, AFloodWaitsWithinTheInboundQueuesBoundsAndEveryFrameArrivesInOrder) {
  // 120 frames of a little over 32 KiB come to about 3.75 MiB, far more than either case lets the
  // queue hold, so the reader has to pause many times.
  constexpr std::uint64_t kFlood = 120;
  const std::string filler(32 * 1024, 'x');
  std::vector<ServerMessage> flood;
  for (std::uint64_t seq = 1; seq <= kFlood; ++seq) {
    proto::StreamFrame f{"s", seq, proto::Payload(proto::TypingNotice{"c", filler, 0})};
    flood.push_back(ServerMessage::binary(proto::encode_stream_frame(f)));
  }
  // In each case only one bound can be reached: 64 MiB is more than the whole flood, and so is a
  // limit of 1000 frames. With 200,000 bytes, six frames come to about 196,700 and leave the cap
  // unreached, so a seventh is still read.
  struct Case {
    const char* name;
    std::size_t max_frames;
    std::size_t max_bytes;
    std::size_t most_queued;
  };
  const Case cases[] = {
      {"bounded by frames", 8, std::size_t{64} << 20, 8},
      {"bounded by bytes: the message that reaches the cap is the last one read", 1000, 200'000, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WsTestServer server;
    server.set_greeting(flood);
    WsLinkOptions options = fast_options();
    options.max_queued_frames = c.max_frames;
    options.max_queued_bytes = c.max_bytes;
    Link link(server.url(), options);
    ASSERT_FALSE(link.connect_error) << *link.connect_error;
    std::vector<std::uint64_t> seqs;
    // Takes what is queued now, in one go: the reader gets no turn meanwhile.
    const auto take_queued = [&] {
      std::size_t n = 0;
      drive(link.io, [&]() -> asio::awaitable<void> {
        while (auto f = co_await link.transport->try_recv()) {
          seqs.push_back(f->seq);
          ++n;
        }
      });
      return n;
    };
    // Long enough for the queue to fill up. The count that follows is exact, so both a reader that
    // stops early and one that overruns the bound fail here.
    link.pass(500ms);
    EXPECT_EQ(take_queued(), c.most_queued);
    link.pass(300ms);
    EXPECT_EQ(take_queued(), c.most_queued) << "the room made is filled again, and no more";
    // The two takes above removed 16 or 14 frames; the rest is received one by one while the
    // reader refills the queue.
    while (seqs.size() < kFlood) {
      auto f = link.recv();
      ASSERT_TRUE(f);
      seqs.push_back(f->seq);
    }
    // Comparing each position with its number catches a lost, a repeated and a misplaced frame
    // alike.
    for (std::uint64_t i = 0; i < kFlood; ++i) ASSERT_EQ(seqs[i], i + 1);
    EXPECT_FALSE(link.transport->is_closed()) << "a paused reader is no silent server";
  }
}

TEST(Transport, CloseEndsTheLinkAndDiscardsWhatWasQueuedUntilAReconnect) {
  WsTestServer server;
  server.set_greeting({ServerMessage::binary(frame_bytes("x", 1)), ServerMessage::binary(frame_bytes("y", 2))});
  Link link(server.url(), fast_options());
  // Both frames must be in the queue before the close, or the test would not show that close()
  // discards them.
  link.pass(100ms);
  drive(link.io, [&]() -> asio::awaitable<void> { co_await link.transport->close(); });
  EXPECT_TRUE(link.transport->is_closed());
  EXPECT_FALSE(link.recv()) << "what was queued went with the link";
  auto sent = link.send(hello_frame());
  ASSERT_FALSE(sent);
  // The text of a transport without a connection: close() gives up the write half, unlike a close
  // that comes from the server.
  EXPECT_EQ(core_error_text(sent.error()), "transport error: not connected");
  ASSERT_TRUE(link.reconnect());
  EXPECT_FALSE(link.transport->is_closed());
  EXPECT_TRUE(server.wait_until([&] { return server.upgrades() == 2u; }, 2s)) << "the server counts its upgrade after the client does";
  EXPECT_EQ(link.recv()->stream_id, "x") << "the server sends again what was never taken";
}

TEST(Transport, ReconnectSwapsTheQueueAndTheOldReaderCannotCloseTheNewLink) {
  WsTestServer server;
  Link link(server.url(), fast_options());
  server.push(ServerMessage::binary(frame_bytes("old", 1)));
  // Lets the reader move "old" into the first connection's queue, so that the reconnect has
  // something to leave behind.
  link.pass(50ms);
  ASSERT_TRUE(link.reconnect().has_value());
  EXPECT_FALSE(link.transport->is_closed());
  // The server counts an upgrade once its answer is written, which the client may see first.
  ASSERT_TRUE(server.wait_until([&] { return server.upgrades() == 2u; }, 2s));

  server.push_to(0, ServerMessage::close());  // the replaced connection ends later
  link.pass(100ms);
  EXPECT_FALSE(link.transport->is_closed()) << "only the current connection's reader may mark the link closed";

  // Index 1 is the connection made by the reconnect. Had the old queue survived, "old" would be
  // received first.
  server.push_to(1, ServerMessage::binary(frame_bytes("new", 2)));
  auto f = link.recv();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stream_id, "new") << "frames of the old queue are gone";

  server.push_to(1, ServerMessage::drop());
  link.pass(100ms);
  EXPECT_TRUE(link.transport->is_closed());
  ASSERT_TRUE(link.reconnect().has_value()) << "a reconnect from down";
  EXPECT_FALSE(link.transport->is_closed());
}

// Pings never leave early, so their count has an upper bound that no load can break; the lower bounds are
// waits with a generous limit.
TEST(Transport, PingsAtOnceThenEveryIntervalAndNotWhileClosed) {
  {
    WsTestServer server;
    auto options = fast_options();
    // With an interval of 60 s, a ping seen within the 3 s wait can only be the immediate one.
    options.ping_interval = 60s;
    Link link(server.url(), options);
    link.pass(50ms);
    EXPECT_TRUE(server.wait_until([&] { return server.ping_times().size() == 1; }, 3s))
        << "the first ping leaves at once, long before the interval";
  }
  WsTestServer server;
  auto options = fast_options();
  options.ping_interval = 100ms;
  // Taken before the connect and so before the first ping, which keeps the upper bound below valid
  // however long connecting takes.
  const auto start = std::chrono::steady_clock::now();
  Link link(server.url(), options);
  link.pass(350ms);
  ASSERT_TRUE(server.wait_until([&] { return server.ping_times().size() >= 3; }, 3s));
  const auto pings = server.ping_times();
  // The division drops the remainder. If the last ping came 310 ms after the start, 310 / 100
  // gives 3 and at most 4 pings are allowed: the immediate one and those near 100, 200 and 300 ms.
  EXPECT_LE(pings.size(), 1 + static_cast<std::size_t>((pings.back() - start) / options.ping_interval))
      << "one per interval at most";

  // Only the flag is set; the connection itself stays up. The pings must stop because of the flag
  // and not because writing fails.
  link.closed.set();
  link.pass(150ms);  // a ping already on its way arrives
  // Counted after the grace period, so a ping sent just before the flag was set is not held
  // against the check below.
  const auto while_closed = server.ping_times().size();
  link.pass(350ms);
  EXPECT_EQ(server.ping_times().size(), while_closed) << "no ping while the link is marked closed";

  ASSERT_TRUE(link.reconnect().has_value());
  link.pass(250ms);
  EXPECT_TRUE(server.wait_until([&] { return server.ping_times().size() > while_closed; }, 3s))
      << "pings resume on the new connection";
}

TEST(Transport, SilenceEndsTheLinkButPongsKeepItAlive) {
  {
    WsTestServer server;
    server.set_reading(false);  // never answers pings
    auto options = fast_options();
    options.idle_timeout = 1500ms;
    Link link(server.url(), options);
    link.pass(100ms);
    EXPECT_FALSE(link.transport->is_closed());
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(link.recv()) << "a waiting recv ends with the link";
    // The limit of 1500 ms began about 100 ms before this clock did, so some 1400 ms remain; 1300
    // leaves room for timer differences.
    EXPECT_GE(std::chrono::steady_clock::now() - before, 1300ms);
    EXPECT_TRUE(link.transport->is_closed());
    // No frame was ever queued on this link, so the signal comes from its end: whoever waits for
    // frames is woken to find it closed.
    EXPECT_TRUE(link.notify.wait_for(0ms));
  }
  {
    WsTestServer server;
    auto options = fast_options();
    options.idle_timeout = 1000ms;
    options.ping_interval = 100ms;
    Link link(server.url(), options);
    // Two and a half times the idle limit, with no traffic from the server but its pongs.
    link.pass(2500ms);
    EXPECT_FALSE(link.transport->is_closed()) << "the pongs to our pings re-arm the limit";
  }
  {
    WsTestServer server;
    // The server does not read and so sends no pongs, which leaves its own messages as the only
    // thing that can keep the link alive.
    server.set_reading(false);
    auto options = fast_options();
    options.idle_timeout = 1000ms;
    Link link(server.url(), options);
    // Six rounds of 200 ms make 1200 ms, more than the limit of 1000 ms, so the link would have
    // ended if pings did not count.
    for (int i = 0; i < 6; ++i) {  // a server that only pings, each within the limit
      server.push(ServerMessage::ping());
      link.pass(200ms);
    }
    EXPECT_FALSE(link.transport->is_closed());
    link.pass(500ms);
    server.push(ServerMessage::binary(kUndecodable));  // a dropped message re-arms the limit too
    // 500 ms before the dropped message and 700 ms after it exceed the limit together but not
    // singly, so the link survives only if that message counts.
    link.pass(700ms);
    EXPECT_FALSE(link.transport->is_closed());
  }
}

struct ConnectFailure {
  const char* name;
  std::function<void(WsTestServer&)> script;
  WsTestServer::Options server;
  std::function<std::string(const WsTestServer&)> url;
  // False leaves the default roots in place, so the test server's CA is unknown. True trusts that
  // CA, so that a TLS failure has the case's own cause, such as the host name or the cipher
  // suites.
  bool trust_test_ca;
  // Only the start of the text is fixed, because what follows can depend on the library that
  // reports the failure.
  const char* prefix;
};

TEST(Transport, ConnectFailureTexts) {
  const ConnectFailure cases[] = {
      {"refused upgrade", [](WsTestServer& s) { s.set_handshake(Handshake::refuse); }, {},
       [](const WsTestServer& s) { return s.url(); }, false, "HTTP error: 403 Forbidden"},
      {"not HTTP", [](WsTestServer& s) { s.set_handshake(Handshake::garbage); }, {},
       [](const WsTestServer& s) { return s.url(); }, false, "HTTP format error: "},
      {"unknown CA", [](WsTestServer&) {}, {.tls = true},
       [](const WsTestServer& s) { return s.url("/", "localhost"); }, false, "TLS error: "},
      {"host name mismatch", [](WsTestServer&) {}, {.tls = true, .cert_dns_names = {"localhost"}, .cert_ips = {}},
       [](const WsTestServer& s) { return s.url("/", "127.0.0.1"); }, true, "TLS error: "},
      {"plain server, wss URL", [](WsTestServer&) {}, {},
       [](const WsTestServer& s) { return "wss://127.0.0.1:" + std::to_string(s.port()) + "/"; }, true,
       "TLS error: "},
      {"TLS 1.2 with RSA key exchange only", [](WsTestServer&) {},
       {.tls = true, .tls12_only_suites = "AES128-GCM-SHA256:AES256-GCM-SHA384:AES128-SHA256:AES128-SHA",
        .rsa_key = true},
       [](const WsTestServer& s) { return s.url("/", "localhost"); }, true, "TLS error: "},
      {"TLS 1.2 with CBC suites only", [](WsTestServer&) {},
       {.tls = true, .tls12_only_suites = "ECDHE-ECDSA-AES128-SHA256:ECDHE-ECDSA-AES128-SHA"},
       [](const WsTestServer& s) { return s.url("/", "localhost"); }, true, "TLS error: "},
  };
  for (const auto& c : cases) {
    WsTestServer server(c.server);
    // The script runs before the Link is made, as the handshake it sets must apply to the first
    // connection.
    c.script(server);
    auto options = fast_options();
    if (c.trust_test_ca) options.trust_roots_pem = server.ca_pem().empty() ? std::string("-") : server.ca_pem();
    Link link(c.url(server), options);
    ASSERT_TRUE(link.connect_error) << c.name;
    EXPECT_EQ(link.connect_error->rfind(c.prefix, 0), 0u) << c.name << ": " << *link.connect_error;
  }
}

TEST(Transport, Tls12WithAForwardSecretAeadSuiteConnects) {
  // The counterpart of the two refused TLS 1.2 cases above: both suites have an ephemeral key
  // exchange and authenticated encryption, so the refusals there are due to the suites and not to
  // the protocol version.
  for (const char* suite : {"ECDHE-ECDSA-AES128-GCM-SHA256", "ECDHE-ECDSA-CHACHA20-POLY1305"}) {
    WsTestServer server({.tls = true, .tls12_only_suites = suite});
    auto options = fast_options();
    options.trust_roots_pem = server.ca_pem();
    Link link(server.url("/", "localhost"), options);
    EXPECT_FALSE(link.connect_error) << suite << ": " << *link.connect_error;
  }
}

TEST(Transport, PlainWsOnlyToLoopback) {
  const std::string refused = std::string("URL error: ") + std::string(kPlainWsRemoteError);
  // Loopback covers the whole 127 block, its IPv6-mapped form and localhost in any letter case.
  // With wss the host is not restricted.
  for (const char* url : {"ws://localhost:1/", "ws://LocalHost/", "ws://127.0.0.1/", "ws://127.9.8.7:5/ws",
                          "ws://[::1]:9/", "ws://[::ffff:127.0.0.1]/", "wss://example.com/", "wss://10.0.0.1/"}) {
    EXPECT_TRUE(parse_ws_url(url).has_value()) << url;
  }
  // Near misses are included: a name that merely begins with localhost, the unspecified address,
  // and the neighbours just past the IPv4 and IPv6 loopback ranges.
  for (const char* url : {"ws://example.com/", "ws://10.0.0.1/", "ws://192.168.1.20:8080/", "ws://0.0.0.0/",
                          "ws://localhost.example.com/", "ws://[::2]/", "ws://[::ffff:10.0.0.1]/",
                          "ws://128.0.0.1/"}) {
    auto t = parse_ws_url(url);
    ASSERT_FALSE(t) << url;
    EXPECT_EQ(t.error(), refused) << url;
  }
  // Refused before any name lookup or connection: at once, with the connect limit far away.
  auto options = fast_options();
  // Raised from 400 ms so that an answer within 1 s cannot be the connect time-out.
  options.connect_timeout = 5s;
  const auto before = std::chrono::steady_clock::now();
  Link link("ws://192.0.2.1:9/", options);
  ASSERT_TRUE(link.connect_error);
  EXPECT_EQ(*link.connect_error, refused);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_TRUE(link.transport->is_closed());
}

TEST(Transport, MessagesOverTheLimitEndTheConnection) {
  EXPECT_EQ(WsLinkOptions{}.max_message_bytes, kMaxInboundMessageBytes);
  EXPECT_EQ(kMaxInboundMessageBytes, std::size_t{8} << 20);
  // A payload-less frame whose stream id fills it to exactly `size` bytes (size 131 to 16,385).
  const auto frame_of_size = [](std::size_t size) {
    // Five bytes go to the two keys, the length and the seq; the id fills the rest, so 4096 gives
    // an id of 4091.
    const std::size_t id = size - 3 - 2;  // key, two-byte length; then key and seq
    // The length is a two-byte varint: the low seven bits with the continuation bit set, then the
    // higher bits. 4091 becomes FB 1F.
    Bytes b{0x0A, static_cast<std::uint8_t>(0x80 | (id & 0x7F)), static_cast<std::uint8_t>(id >> 7)};
    // GCC 12's false -Warray-bounds and -Wstringop-overread on a byte vector of known size
    // (base/gcc_false_alarm.h).
    VELNOR_GCC_FALSE_ALARM("-Warray-bounds")
    VELNOR_GCC_FALSE_ALARM("-Wstringop-overread")
    b.insert(b.end(), id, 'x');
    VELNOR_GCC_FALSE_ALARM_END
    VELNOR_GCC_FALSE_ALARM_END
    b.push_back(0x10);
    b.push_back(1);
    return b;
  };
  WsTestServer server;
  // The message that fits is sent first, so its arrival shows that the link worked until the one
  // that is a byte too long.
  server.set_greeting({ServerMessage::binary(frame_of_size(4096)), ServerMessage::binary(frame_of_size(4097))});
  auto options = fast_options();
  options.max_message_bytes = 4096;
  Link link(server.url(), options);
  ASSERT_FALSE(link.connect_error);
  auto f = link.recv();
  ASSERT_TRUE(f) << "a message of exactly the limit is taken";
  EXPECT_EQ(f->stream_id.size(), 4091u);
  EXPECT_FALSE(link.recv()) << "one byte more ends the connection";
  EXPECT_TRUE(link.transport->is_closed());
}

TEST(Transport, UrlErrors) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:1/", "URL error: URL scheme not supported"},
      {"ws:///nohost", "URL error: no host name in the URL"},
      {"ws://[::1]:8080ws://", "URL error: invalid characters after the host or port"},
      {"ws://localhost:80x/", "URL error: invalid characters after the host or port"},
      {"wss://example.com:443ab/c", "URL error: invalid characters after the host or port"},
      {"ws://[::1]x", "URL error: invalid characters after the host or port"},
      {"not a url at all", "URL error: "},
  };
  for (const auto& [url, prefix] : cases) {
    // The URLs go through a whole Link and not just the parser, so this also shows that the
    // parser's text reaches the caller unchanged.
    Link link(url, fast_options());
    ASSERT_TRUE(link.connect_error) << url;
    EXPECT_EQ(link.connect_error->rfind(prefix, 0), 0u) << url << ": " << *link.connect_error;
  }
}

TEST(Transport, SecureLinkWithTrustedCa) {
  WsTestServer server({.tls = true});
  // A reply and not a greeting: the frame comes only after the server has received one, so the
  // test passes data through TLS in both directions.
  server.set_reply([](const Bytes&) { return std::vector{ServerMessage::binary(frame_bytes("tls", 4))}; });
  auto options = fast_options();
  options.trust_roots_pem = server.ca_pem();
  // The host name matters here, since the certificate is checked against it as well as against the
  // trusted CA.
  Link link(server.url("/", "localhost"), options);
  ASSERT_FALSE(link.connect_error) << *link.connect_error;
  ASSERT_TRUE(link.send(hello_frame()).has_value());
  auto f = link.recv();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->stream_id, "tls");
}

TEST(Transport, LayerErrorTexts) {
  namespace ws = boost::beast::websocket;
  namespace http = boost::beast::http;
  const std::pair<boost::system::error_code, const char*> cases[] = {
      {ws::error::closed, "Connection closed normally"},
      {ws::error::message_too_big, "Space limit exceeded: "},
      {ws::error::buffer_overflow, "Space limit exceeded: "},
      {ws::error::bad_frame_payload, "UTF-8 encoding error: "},
      {ws::error::bad_opcode, "WebSocket protocol error: "},
      {ws::error::bad_sec_accept, "WebSocket protocol error: "},
      {http::error::bad_version, "HTTP format error: "},
      {asio::error::connection_reset, "IO error: "},
      {asio::error::host_not_found, "IO error: "},
  };
  for (const auto& [ec, prefix] : cases) {
    const std::string text = ws_error_text(ec);
    EXPECT_EQ(text.rfind(prefix, 0), 0u) << ec.message() << " -> " << text;
  }
  // The table compares beginnings only; this one has no detail after it, so the whole text is
  // compared once more.
  EXPECT_EQ(ws_error_text(ws::error::closed), "Connection closed normally");
  EXPECT_EQ(http_refusal_text(404, "Not Found"), "HTTP error: 404 Not Found");
}

TEST(Transport, BuiltInRootsAreTheMozillaSet) {
  const std::string_view pem = builtin_root_certificates_pem();
  // The BIO reads the view's memory in place, with an explicit length because a string_view need
  // not end in a NUL.
  BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  std::size_t parsed = 0;
  // The loop ends at the first block that does not parse as well as at the end of the text, so a
  // damaged certificate in the middle leaves the count short and the comparison below fails.
  while (X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr)) {
    ++parsed;
    X509_free(cert);
  }
  BIO_free(bio);
  EXPECT_GT(builtin_root_certificate_count(), 100u);
  EXPECT_EQ(parsed, builtin_root_certificate_count());
}

}  // namespace
}  // namespace velnor::transport
