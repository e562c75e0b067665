#pragma once
// One device of a user for the tests over real engines: a profile database in a folder of its own, the
// real engine over it, and a core whose server link goes to a shared protocol test server. The link can
// be cut off; close() and open() restart the device as the program would. Every operation runs to its
// end on the device's own io_context.

#include <gtest/gtest.h>

#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/core_services_impl.h"
#include "core/api/local_state.h"
#include "core/events/event_poll.h"
#include "core/state/core_state.h"
#include "native/mls_engine/engine_seam.h"
#include "native/sqlcipher/profile_db.h"
#include "native/startup/core_start.h"
#include "native/tests/store_test_support.h"
#include "proto/client_frame.h"
#include "testing/server/in_process_transport.h"
#include "testing/server/router.h"

namespace velnor::test_server {

inline std::string err(const CoreError& e) { return core_error_text(e); }
inline MlsBytes text_bytes(std::string_view s) { return MlsBytes(s.begin(), s.end()); }

// The server link of a device that can be cut off: while offline every send fails and every reconnect
// is refused, as with an unreachable server.
class SwitchedLink final : public ServerTransport {
 public:
  SwitchedLink(Router& router, boost::asio::any_io_executor ex, bool online)
      : inner_(router, std::move(ex), {}, online), online_(online) {}
  void set_online(bool online) { online_ = online; }
  /// While set, every send succeeds and goes nowhere, as a write to a socket the server has already
  /// closed: the link is seen to be gone only later.
  void set_swallowing(bool swallowing) { swallowing_ = swallowing; }
  /// While set, the frames of the device's stream that arrive are held back, unread, as a link slow to
  /// bring them; replies (stream "control") come through. Released, they come first, in their order; a
  /// reconnect loses them, as a link that ended does.
  void set_holding_stream(bool holding) { holding_ = holding; }
  std::size_t queued() const { return inner_.queued() + (holding_ ? 0 : held_.size()); }

  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override {
    if (!online_) co_return unexpected(CoreError::transport("not connected"));
    if (swallowing_) co_return CoreResult<void>{};
    auto sent = co_await inner_.send(std::move(frame));
    co_return sent;
  }
  boost::asio::awaitable<std::optional<InboundFrame>> recv() override {
    if (!online_) co_return std::nullopt;
    if (auto released = release()) co_return released;
    for (;;) {
      auto f = co_await inner_.recv();
      if (!f || !hold(*f)) co_return f;
    }
  }
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override {
    if (!online_) co_return std::nullopt;
    if (auto released = release()) co_return released;
    for (;;) {
      auto f = co_await inner_.try_recv();
      if (!f || !hold(*f)) co_return f;
    }
  }
  bool is_closed() const override { return !online_ || inner_.is_closed(); }
  boost::asio::awaitable<CoreResult<void>> reconnect() override {
    if (!online_) co_return unexpected(CoreError::transport("connection refused"));
    held_.clear();
    auto r = co_await inner_.reconnect();
    co_return r;
  }
  boost::asio::awaitable<void> close() override { co_await inner_.close(); }

 private:
  /// Keeps `f` back while the stream is held; whether it did.
  bool hold(InboundFrame& f) {
    if (!holding_ || f.stream_id == "control") return false;
    held_.push_back(std::move(f));
    return true;
  }
  std::optional<InboundFrame> release() {
    if (holding_ || held_.empty()) return std::nullopt;
    InboundFrame f = std::move(held_.front());
    held_.pop_front();
    return f;
  }

  InProcessTransport inner_;
  bool online_;
  bool swallowing_ = false;
  bool holding_ = false;
  std::deque<InboundFrame> held_;
};

// One device: a profile database in a folder of its own, the real engine over it, and a core whose
// server link goes to the shared router. close() and open() restart it as the program would.
class Device {
 public:
  Device(Router& router, bool online = true) : router_(router) { open(online); }
  ~Device() { close(); }

  void open(bool online) {
    auto db = native::open_database(dir_.path() / "velnor.db", std::nullopt);
    ASSERT_TRUE(db) << err(db.error());
    auto engine = native::open_device_engine(*db, native::device_mls_engine_seam());
    ASSERT_TRUE(engine) << engine.error();
    auto link = std::make_unique<SwitchedLink>(router_, io_.get_executor(), online);
    link_ = link.get();
    state_ = new_core_state(*db, std::move(link), std::move(*engine));
    state_->services = new_core_services();
  }
  void close() {
    state_.reset();
    link_ = nullptr;
  }

  template <class T>
  T run(boost::asio::awaitable<T> op) {
    std::optional<T> out;
    std::exception_ptr failure;
    boost::asio::co_spawn(
        io_, [&]() -> boost::asio::awaitable<void> { out.emplace(co_await std::move(op)); },
        [&](std::exception_ptr e) { failure = e; });
    io_.restart();
    io_.run();
    if (failure) std::rethrow_exception(failure);
    return std::move(*out);
  }

  /// Applies every frame that has arrived, as the event forwarder's polls do, and gives the events they
  /// answered. It ends with a poll that finds the stream read to its end, which decides what waited for
  /// the backlog.
  std::vector<CoreEvent> poll() {
    std::vector<CoreEvent> events;
    for (int i = 0; i < 100; ++i) {
      const bool was_read = stream_read();
      auto polled = run(api::poll_events(*state_));
      EXPECT_TRUE(polled) << err(polled.error());
      if (!polled) break;
      if (*polled) {
        events.push_back(std::move(**polled));
        continue;
      }
      if (was_read && stream_read()) break;
    }
    return events;
  }

  /// Whether nothing is stashed or waits on the link.
  bool stream_read() {
    const bool stashed = state_->inbound_stash.with([](const auto& q) { return !q.empty(); });
    return !stashed && link_->queued() == 0;
  }

  CoreState& state() { return *state_; }
  SwitchedLink& link() { return *link_; }
  std::string fingerprint() { return core_fingerprint(*state_); }
  std::vector<std::string> members(const std::string& group) {
    auto m = state_->engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->member_identities(text_bytes(group)); });
    return m ? *m : std::vector<std::string>{};
  }

 private:
  Router& router_;
  native::testing::TempDir dir_;
  boost::asio::io_context io_;
  SwitchedLink* link_ = nullptr;
  std::unique_ptr<CoreState> state_;
};

/// The first approval request among `events`, if any.
inline std::optional<CoreEvent::Approval> approval_in(const std::vector<CoreEvent>& events) {
  for (const auto& e : events) {
    if (const auto* a = std::get_if<CoreEvent::Approval>(&e.value)) return *a;
  }
  return std::nullopt;
}

}  // namespace velnor::test_server
