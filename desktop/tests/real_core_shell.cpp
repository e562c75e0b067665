/*
 * Runs whole desktop programs against one protocol test server, each with real core actors on
 * threads the device owns. The constructor sets the program up and returns once its core has
 * answered a first command. After that a test either invokes commands by name through the shell or
 * sends core commands straight to the actor with call(). Both polling loops keep every event they
 * take, so one that did not match can still be looked at later. Ending a device has a fixed order:
 * the shell goes first, then the core threads are joined, then the folder is removed.
 */
#include "desktop/tests/real_core_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>

#include "base/gcc_false_alarm.h"
#include "desktop/setup/profile_start.h"
#include "desktop/setup/setup.h"
#include "desktop/tests/setup_test_support.h"
#include "json/record.h"
#include "native/dispatch/spawn_core_actor.h"
#include "native/mls_engine/engine_seam.h"

namespace velnor::desktop::testing {

namespace {

using namespace std::chrono_literals;

// The counter gives each call another key: the first ends in 0, the next in 1. It is atomic, so
// calls from several threads cannot get the same number.
crypto::SecretString next_db_key() {
  static std::atomic<int> n{0};
  return crypto::SecretString("real core shell key " + std::to_string(n.fetch_add(1)));
}

}  // namespace

RealDevice::RealDevice(const std::string& ws_url, std::string name, DeviceOptions shape)
    : shell_(std::make_unique<shell::testing::TestShell>(program_areas())) {
  SetupOptions o;
  o.without_window = shape.without_window;
  o.args = {"/usr/bin/velnor-desktop"};
  o.endpoints.ws = ws_url;
  // An empty db_key gives every program a key of its own, so a test that starts a second program
  // on the same data folder has to pass the same key to both.
  o.keys.db_key = shape.db_key.empty() ? next_db_key() : crypto::SecretString(shape.db_key);
  if (!shape.data_folder.empty())
    shell_->fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, shape.data_folder);
  o.updater = {"https://updates.example/releases/desktop/latest.json", "key"};
  // The product's start-up seams; the actor runs on a thread of this device's own.
  o.start_core = [this](CoreThreadInput in) -> Result<CoreCommandSender, std::string> {
    native::CoreStartSeams seams{native::device_mls_engine_seam(), transport::WsLinkOptions{}, nullptr};
    CoreActorOptions options;
    // The actor's thread is kept here rather than detached, so that close() can join it. The lock
    // is needed because a core may be started from another thread than the one that runs close().
    options.start_thread = [this](std::function<void()> run) {
      std::lock_guard lock(threads_mutex_);
      core_threads_.emplace_back(std::move(run));
    };
    return spawn_core_actor(native::CoreStartArgs{std::move(in.ws_url), std::move(in.version), std::move(in.signal),
                                                  std::move(in.db)},
                            std::move(seams), std::move(options));
  };
  // A constructor has no result to return, so a failed setup is recorded as a test failure and the
  // rest is skipped; the object still exists.
  if (!setup(shell_->app(), std::move(o)) || !shell_->app().state.get<AppState>()) {
    ADD_FAILURE() << "setup of " << name << " failed";
    return;
  }
  // The profile opens off the setup step's thread; its core exists once that start has ended.
  if (auto start = shell_->app().state.get<ProfileStart>()) start->join();
  // The core takes commands once started; the first answer says its start-up is over.
  (void)call<commands::ConnectionClosed>();
}

RealDevice::~RealDevice() { close(); }

// May run twice, by hand and then from the destructor: the second time there is no shell, no root
// and no joinable thread, so nothing happens.
void RealDevice::close() {
  // The path is copied out first, since the shell that knows it is gone by the time the folder is
  // removed.
  std::optional<std::filesystem::path> root;
  if (shell_) root = shell_->root();
  // The program ends: its tasks, its states and with them the last senders of its cores' queues.
  shell_.reset();
  std::lock_guard lock(threads_mutex_);
  // Joining has to come after the shell's reset: a core ends when its last sender goes, so joining
  // earlier would wait for a thread that still has work to expect.
  for (auto& t : core_threads_) {
    if (t.joinable()) t.join();
  }
  // The cores end after the shell has removed its folder; what they wrote on their way out goes too.
  std::error_code ignored;
  if (root) std::filesystem::remove_all(*root, ignored);
}

std::shared_ptr<AppState> RealDevice::state() {
  auto s = shell_->app().state.get<AppState>();
  if (!s) ADD_FAILURE() << "AppState is not registered";
  return s;
}

platform::ReplyOutcome RealDevice::invoke(std::string command, std::string_view args) {
  return shell_->invoke(std::move(command), args);
}

// The deadline is fixed at the start and looked at only after a poll that brought no event, so
// events already waiting are taken even with a limit of zero.
std::optional<json::Value> RealDevice::poll_until(const std::function<bool(const json::Value&)>& match,
                                                  std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto answer = invoke("poll");
    // The body "null" means that no event is waiting. A failed answer is treated the same way and
    // tried again until the limit.
    if (answer.ok && answer.body != "null") {
      auto event = json::parse(answer.body);
      if (!event) {
        ADD_FAILURE() << "poll answered no JSON: " << answer.body;
        return std::nullopt;
      }
      // Stored before it is matched, so refused events are kept too. The result is a copy, because
      // a later push_back may move the stored ones.
      polled_.push_back(*event);
      if (match(polled_.back())) return polled_.back();
      continue;
    }
    if (std::chrono::steady_clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

// No event matches, so the loop runs its full time. That time counts from the call, not from the
// last event.
void RealDevice::drain(std::chrono::milliseconds quiet) {
  (void)poll_until([](const json::Value&) { return false; }, quiet);
}

// Looks only at events it takes itself; one taken by an earlier call is in core_events_ and is not
// offered to `done` again.
bool RealDevice::poll_core_until(const std::function<bool(const CoreEvent&)>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    auto polled = call<commands::PollEvents>();
    // Two layers are checked: that the request succeeded, and that it brought an event. Failing
    // either leads to a pause and another try.
    if (polled && *polled) {
      core_events_.push_back(**polled);
      if (done(core_events_.back())) return true;
      continue;
    }
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

// Asks `done` before the first poll, so a condition that already holds takes no events.
bool RealDevice::settle(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    (void)poll_core_until([](const CoreEvent&) { return false; }, 20ms);
  }
  return true;
}

// On failure it returns an empty id and leaves user_ and device_id_ as they were.
std::string RealDevice::register_as(const std::string& user, const std::string& device_name) {
  auto id = call<commands::SubmitRegistration>(user, device_name);
  if (!id) {
    ADD_FAILURE() << "registration of " << user << ": " << id.error();
    return {};
  }
  user_ = user;
  device_id_ = *id;
  return device_id_;
}

// Asks the gate again and again until it is clear. The short poll between rounds takes the core's
// events, so that attestations still under way can be applied. `last` holds the latest error or
// the rows still open, for the failure text.
bool RealDevice::open_send_gate(const std::string& conv) {
  std::string last = "never answered";
  const auto end = std::chrono::steady_clock::now() + kRealCorePatience;
  while (std::chrono::steady_clock::now() < end) {
    auto gate = call<commands::SendGate>(conv);
    if (!gate) {
      last = gate.error();
    } else if (gate->clear) {
      return true;
    } else {
      bool arrived = true;  // every member's attestation is in
      last.clear();
      for (const auto& row : gate->attention) {
        last += "[" + (row.user_id.empty() ? std::string("nobody") : row.user_id) + " " + row.status + "]";
        if (row.user_id.empty()) arrived = false;
      }
      // Acknowledges only when every row names a user; a row without one means something is still
      // to come. The gate is then asked again, as only its own answer counts as open.
      if (arrived && call<commands::AcknowledgeSend>(conv)) {
        auto again = call<commands::SendGate>(conv);
        if (again && again->clear) return true;
      }
    }
    (void)poll_core_until([](const CoreEvent&) { return false; }, 20ms);
  }
  ADD_FAILURE() << "the send gate of " << conv << " on " << device_id_ << " stayed closed: " << last;
  return false;
}

RealCoreShells::RealCoreShells(test_server::RouterOptions options)
    : server_(std::make_unique<e2e::E2eServer>(std::move(options))) {}

// The devices go first, so their cores are joined while the server they talk to is still there.
RealCoreShells::~RealCoreShells() {
  devices_.clear();
  server_.reset();
}

RealDevice& RealCoreShells::device(DeviceOptions options) {
  // The vector holds pointers, so references handed out earlier stay valid as it grows. Names
  // count from one: the first is "device 1".
  return *devices_.emplace_back(
      std::make_unique<RealDevice>(server_->url(), "device " + std::to_string(devices_.size() + 1), options));
}

RealDevice& RealCoreShells::first_device(const std::string& user, const std::string& name, DeviceOptions options) {
  RealDevice& d = device(options);
  d.register_as(user, name);
  return d;
}

// The order matters: the new device registers, the approver sees a request with exactly that id,
// approves it, and the new device hears of it. Matching the id passes over requests of other
// devices.
RealDevice& RealCoreShells::approved_device(RealDevice& approver, const std::string& user, const std::string& name) {
  RealDevice& later = device();
  const std::string id = later.register_as(user, name);
  auto asked = approver.wait_for_event<CoreEvent::Approval>([&](const auto& a) { return a.device_id == id; });
  if (!asked) {
    ADD_FAILURE() << "no approval request of " << id << " reached " << approver.device_id();
    return later;
  }
  auto approved = approver.call<commands::ApproveDevice>(asked->request_id);
  if (!approved) ADD_FAILURE() << "approval of " << id << ": " << approved.error();
  if (!later.wait_for_event<CoreEvent::Approved>()) ADD_FAILURE() << id << " never learnt it was approved";
  return later;
}

// A failed answer is reported twice, once by json_of and once here, because the null it gives back
// is no string.
std::string json_text(const platform::ReplyOutcome& answer) {
  json::Value v = json_of(answer);
  if (!v.is_string()) {
    ADD_FAILURE() << "not a JSON string: " << answer.body;
    return {};
  }
  return v.as_string();
}

json::Value json_of(const platform::ReplyOutcome& answer) {
  if (!answer.ok) {
    ADD_FAILURE() << "the command failed: " << answer.body;
    return {};
  }
  auto v = json::parse(answer.body);
  if (!v) {
    ADD_FAILURE() << "no JSON: " << answer.body;
    return {};
  }
  return std::move(*v);
}

// A "kind" that is no string also gives the empty text, so a matcher can call this on any JSON
// value.
std::string kind_of(const json::Value& event) {
  const json::Value* kind = event.is_object() ? event.find("kind") : nullptr;
  return kind != nullptr && kind->is_string() ? kind->as_string() : std::string();
}

std::string args(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Value::Object o;
  for (auto& [k, v] : members) o.push_back(json::Member{k, v});
  return json::to_text(json::Value(std::move(o)));
}

// The reference points into `object` or at a static null, so `object` must outlive it; do not keep
// the result of a call on a temporary.
const json::Value& member(const json::Value& object, std::string_view key) {
  static const json::Value missing;
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v != nullptr ? *v : missing;
}

// A string "a" comes back as a, the number 3 as <3> and a missing member as <null>.
std::string text_of(const json::Value& object, std::string_view key) {
  const json::Value& v = member(object, key);
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  return v.is_string() ? v.as_string() : "<" + json::to_text(v) + ">";
  VELNOR_GCC_FALSE_ALARM_END
}

// Unlike text_of, this keeps a string's JSON quotes.
std::string json_at(const json::Value& object, std::string_view key) { return json::to_text(member(object, key)); }

// A failed request also gives false, so false alone does not prove that the conversation is
// absent.
bool has_conversation(RealDevice& d, const std::string& conv) {
  auto order = d.call<commands::ListConversationOrder>();
  return order && std::find(order->begin(), order->end(), conv) != order->end();
}

}  // namespace velnor::desktop::testing
