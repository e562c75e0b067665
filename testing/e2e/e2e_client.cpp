#include "testing/e2e/e2e_client.h"

#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>

#include "core/state/core_state.h"
#include "native/dispatch/spawn_core_actor.h"
#include "native/mls_engine/engine_seam.h"
#include "native/startup/core_start.h"

namespace velnor::e2e {

namespace {

std::filesystem::path new_temp_dir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "velnor-e2e-XXXXXX").string();
  if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  return tmpl;
}

std::string next_db_key() {
  static std::atomic<int> n{0};
  return "e2e profile key " + std::to_string(n.fetch_add(1));
}

boost::asio::awaitable<Result<std::unique_ptr<CoreState>, std::string>> start_on_clock(
    native::CoreStartArgs args, native::CoreStartSeams seams, std::shared_ptr<const test_server::ServerClock> clock) {
  // The awaitable is made apart from the co_await: GCC 12 destroys the temporaries of a co_await
  // expression's operands twice.
  auto starting = native::start_core(std::move(args), std::move(seams));
  auto started = co_await std::move(starting);
  if (started && clock) {
    (*started)->clock = [clock] { return static_cast<std::uint64_t>(std::max<std::int64_t>(clock->now_ms(), 0)); };
  }
  co_return started;
}

}  // namespace

E2eClient::E2eClient(std::string url, InboundNotify inbound, std::shared_ptr<const test_server::ServerClock> clock)
    : url_(std::move(url)),
      inbound_(std::move(inbound)),
      clock_(std::move(clock)),
      dir_(new_temp_dir()),
      db_key_(next_db_key()) {
  start();
}

E2eClient::E2eClient(std::string url, std::filesystem::path folder, std::string db_key)
    : url_(std::move(url)), dir_(std::move(folder)), keep_dir_(true), db_key_(std::move(db_key)) {
  start();
}

E2eClient::~E2eClient() {
  stop();
  if (keep_dir_) return;
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

void E2eClient::start() {
  auto db = native::open_profile_db(dir_ / "velnor.db", db_key_);
  if (!db) throw std::runtime_error("profile database: " + native::open_profile_db_text(db.error()));
  db_ = *db;
  // The product's seams and link timings: a busy machine must not make a healthy link look dead.
  native::CoreStartSeams seams{native::device_mls_engine_seam(), transport::WsLinkOptions{}, nullptr};
  native::CoreStartArgs args{url_, "1.0.56", inbound_, std::move(*db)};
  // spawn_core_actor's start-up, the time then taken from the scenario's clock when there is one.
  CoreStartup startup = [args = std::move(args), seams = std::move(seams), clock = clock_]() mutable {
    return start_on_clock(std::move(args), std::move(seams), clock);
  };
  // The actor runs on a thread of this client's own, so that stop() can wait until the actor has let go of
  // everything it held: the process must not reach its exit while a core still closes its database.
  CoreActorOptions options;
  options.start_thread = [this](std::function<void()> run) { actor_thread_ = std::thread(std::move(run)); };
  auto spawned = spawn_core_actor_with(std::move(startup), std::move(options));
  if (!spawned) throw std::runtime_error("core actor: " + spawned.error());
  sender_.emplace(std::move(*spawned));
  // The actor takes commands once started; the first answer says start-up is over.
  (void)call<commands::ConnectionClosed>();
}

void E2eClient::stop() {
  // The actor ends once its queue has lost its last sender, after the commands already queued.
  sender_.reset();
  if (actor_thread_.joinable()) actor_thread_.join();
}

void E2eClient::restart() {
  stop();
  start();
}

bool E2eClient::reconnect(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < end) {
    auto closed = call<commands::ConnectionClosed>();
    if (closed && !*closed) return true;
    (void)call<commands::Reconnect>();
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

bool E2eClient::open_send_gate(const std::string& conv, std::string* why, std::chrono::milliseconds limit) {
  std::string last = "never answered";
  const bool open = settle(
      [&] {
        auto gate = call<commands::SendGate>(conv);
        if (!gate) {
          last = gate.error();
          return false;
        }
        if (gate->clear) return true;
        last.clear();
        for (const auto& row : gate->attention) {
          last += "[" + (row.user_id.empty() ? std::string("nobody") : row.user_id) + " " + row.status + " " +
                  std::to_string(row.devices.size()) + " devices]";
        }
        for (const auto& row : gate->attention) {
          if (row.user_id.empty()) return false;  // an attestation still on its way
        }
        if (!call<commands::AcknowledgeSend>(conv)) return false;
        auto again = call<commands::SendGate>(conv);
        return again && again->clear;
      },
      limit);
  if (!open && why != nullptr) *why = last;
  return open;
}

std::string E2eClient::register_as(const std::string& user, const std::string& device_name) {
  auto id = call<commands::SubmitRegistration>(user, device_name);
  if (!id) throw std::runtime_error("registration of " + user + ": " + id.error());
  device_id_ = *id;
  return device_id_;
}

bool E2eClient::poll_until(const std::function<bool(const CoreEvent&)>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto polled = call<commands::PollEvents>();
    if (polled && *polled) {
      events_.push_back(**polled);
      if (done(events_.back())) return true;
      continue;
    }
    if (!polled) {
      ++poll_failures_;
      last_poll_failure_ = polled.error();
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

std::optional<CoreEvent> E2eClient::poll_once() {
  auto polled = call<commands::PollEvents>();
  if (!polled) {
    ++poll_failures_;
    last_poll_failure_ = polled.error();
  }
  if (!polled || !*polled) return std::nullopt;
  events_.push_back(**polled);
  return events_.back();
}

void E2eClient::drain(std::chrono::milliseconds quiet) {
  poll_until([](const CoreEvent&) { return false; }, quiet);
}

bool E2eClient::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    drain(20ms);
  }
  return true;
}

std::vector<WireMessage> E2eClient::messages_in(const std::string& conv) const {
  std::vector<WireMessage> out;
  for (const auto& e : events_) {
    if (const auto* m = e.get_if<CoreEvent::Message>(); m && m->conversation == conv) out.push_back(m->message);
  }
  return out;
}

}  // namespace velnor::e2e
