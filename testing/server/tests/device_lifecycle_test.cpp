// The device lifecycle with real engines on real profile databases, through the protocol test server: a
// first device registers and founds its self group; a later device of the same user asks for approval,
// is approved and joins the self group; both resume after their databases are closed and reopened,
// online and offline; an unapproved device stays unapproved across a restart.

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/approval.h"
#include "core/api/core_services_impl.h"
#include "core/api/devices.h"
#include "core/api/handshake.h"
#include "core/api/local_state.h"
#include "core/api/registration.h"
#include "core/api/resume.h"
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
namespace {

namespace device = api::device;
std::string err(const CoreError& e) { return core_error_text(e); }
MlsBytes b(std::string_view s) { return MlsBytes(s.begin(), s.end()); }

// The server link of a device that can be cut off: while offline every send fails and every reconnect
// is refused, as with an unreachable server.
class SwitchedLink final : public ServerTransport {
 public:
  SwitchedLink(Router& router, boost::asio::any_io_executor ex, bool online)
      : inner_(router, std::move(ex), {}, online), online_(online) {}
  void set_online(bool online) { online_ = online; }
  std::size_t queued() const { return inner_.queued(); }

  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override {
    if (!online_) co_return unexpected(CoreError::transport("not connected"));
    auto sent = co_await inner_.send(std::move(frame));
    co_return sent;
  }
  boost::asio::awaitable<std::optional<InboundFrame>> recv() override {
    if (!online_) co_return std::nullopt;
    auto f = co_await inner_.recv();
    co_return f;
  }
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override {
    if (!online_) co_return std::nullopt;
    auto f = co_await inner_.try_recv();
    co_return f;
  }
  bool is_closed() const override { return !online_ || inner_.is_closed(); }
  boost::asio::awaitable<CoreResult<void>> reconnect() override {
    if (!online_) co_return unexpected(CoreError::transport("connection refused"));
    auto r = co_await inner_.reconnect();
    co_return r;
  }

 private:
  InProcessTransport inner_;
  bool online_;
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

  /// Applies every frame that has arrived, as the event poll does, and gives the events it answered.
  std::vector<CoreEvent> poll() {
    std::vector<CoreEvent> events;
    for (int i = 0; i < 100; ++i) {
      auto polled = run(api::poll_events(*state_));
      EXPECT_TRUE(polled) << err(polled.error());
      if (!polled) break;
      if (*polled) {
        events.push_back(std::move(**polled));
        continue;
      }
      const bool stashed = state_->inbound_stash.with([](const auto& q) { return !q.empty(); });
      if (!stashed && link_->queued() == 0) break;
    }
    return events;
  }

  CoreState& state() { return *state_; }
  SwitchedLink& link() { return *link_; }
  std::string fingerprint() { return core_fingerprint(*state_); }
  std::vector<std::string> members(const std::string& group) {
    auto m = state_->engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->member_identities(b(group)); });
    return m ? *m : std::vector<std::string>{};
  }

 private:
  Router& router_;
  native::testing::TempDir dir_;
  boost::asio::io_context io_;
  SwitchedLink* link_ = nullptr;
  std::unique_ptr<CoreState> state_;
};

std::optional<CoreEvent::Approval> approval_in(const std::vector<CoreEvent>& events) {
  for (const auto& e : events) {
    if (const auto* a = std::get_if<CoreEvent::Approval>(&e.value)) return *a;
  }
  return std::nullopt;
}

TEST(DeviceLifecycle, RegisterApproveJoinAndResume) {
  Router router;
  Device first(router);
  auto first_id = first.run(device::register_device(first.state(), "alice", "desk"));
  ASSERT_TRUE(first_id) << err(first_id.error());
  EXPECT_TRUE(core_is_approved(first.state()));
  EXPECT_TRUE(core_is_first_device(first.state()));
  const std::optional<std::string> self_group = first.state().self_group_id.get();
  ASSERT_TRUE(self_group);
  EXPECT_EQ(first.members(*self_group), std::vector<std::string>{*first_id});

  Device later(router);
  auto later_id = later.run(device::register_device(later.state(), "alice", "laptop"));
  ASSERT_TRUE(later_id) << err(later_id.error());
  EXPECT_FALSE(core_is_approved(later.state()));
  const std::string later_fp = later.fingerprint();
  EXPECT_NE(later_fp, first.fingerprint());  // its own identity key until it takes the account's

  // The first device sees the request and approves it.
  const auto asked = approval_in(first.poll());
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->device_id, *later_id);
  EXPECT_EQ(asked->fingerprint, later_fp);
  auto approved = first.run(device::approve(first.state(), asked->request_id));
  ASSERT_TRUE(approved) << err(approved.error());
  EXPECT_EQ(first.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));

  // The later device joins the self group (once its members' attestations prove them its own) and
  // learns it is approved.
  later.poll();
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_EQ(later.state().self_group_id.get(), self_group);
  EXPECT_EQ(later.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));
  // The identity the first device handed over with its Welcome, before the attestations came, is taken.
  EXPECT_EQ(later.fingerprint(), first.fingerprint());

  // Both restart: the first online, the later one offline until its next reconnect.
  first.close();
  later.close();
  first.open(true);
  later.open(false);
  auto first_again = first.run(device::resume(first.state()));
  ASSERT_TRUE(first_again) << err(first_again.error());
  EXPECT_EQ(*first_again, first_id);
  EXPECT_EQ(first.state().self_group_id.get(), self_group);
  EXPECT_EQ(first.members(*self_group), (std::vector<std::string>{*first_id, *later_id}));

  auto later_again = later.run(device::resume(later.state()));
  ASSERT_TRUE(later_again) << err(later_again.error());
  EXPECT_EQ(*later_again, later_id);
  EXPECT_TRUE(core_is_approved(later.state()));
  EXPECT_TRUE(later.state().resume_on_reconnect.load());
  EXPECT_EQ(later.state().self_group_id.get(), self_group);
  later.link().set_online(true);
  const ReconnectDeviceSteps steps = device::reconnect_device_steps();
  auto caught_up = later.run(reconnect_and_resume(later.state(), steps));
  ASSERT_TRUE(caught_up) << err(caught_up.error());
  EXPECT_FALSE(later.state().resume_on_reconnect.load());
  EXPECT_EQ(later.state().self_group_id.get(), self_group);

  // The group still works after the restart: a message of one is read by the other.
  auto sealed = first.state().engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->encrypt(b(*self_group), b("hi")); });
  ASSERT_TRUE(sealed);
  auto opened = later.state().engine.with([&](std::unique_ptr<MlsEngine>& e) { return e->decrypt(b(*self_group), *sealed); });
  ASSERT_TRUE(opened) << err(opened.error());
  EXPECT_EQ(opened->sender, *first_id);
}

TEST(DeviceLifecycle, AnUnapprovedDeviceStaysUnapprovedAcrossARestart) {
  Router router;
  Device first(router);
  ASSERT_TRUE(first.run(device::register_device(first.state(), "bob", "desk")));
  Device later(router);
  auto later_id = later.run(device::register_device(later.state(), "bob", "phone"));
  ASSERT_TRUE(later_id);
  EXPECT_FALSE(core_is_approved(later.state()));
  for (bool online : {true, false}) {
    SCOPED_TRACE(online ? "online" : "offline");
    later.close();
    later.open(online);
    auto resumed = later.run(device::resume(later.state()));
    ASSERT_TRUE(resumed) << err(resumed.error());
    EXPECT_EQ(*resumed, later_id);
    EXPECT_FALSE(core_is_approved(later.state()));
    EXPECT_FALSE(later.state().self_group_id.get());  // the repair founds no group for an unapproved device
  }
}

}  // namespace
}  // namespace velnor::test_server
