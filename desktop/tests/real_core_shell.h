#pragma once
// Shells over real cores, for the end-to-end tests of the commands: the protocol test server on loopback
// and any number of devices against it. A device is one whole program as the user runs it: a shell of the
// tests over the fake platform with the program's command table, set up with the real core starter (its
// own data folder, profile database and core actor), pointed at the server. A user has any number of
// devices; the first is registered through the core commands, a later one is approved by an approved one.
//
//   RealCoreShells net;
//   RealDevice& alice = net.first_device("alice");
//   RealDevice& bob = net.first_device("bob");
//   auto dm = alice.invoke("open_dm", R"({"peer":"bob","workspaceId":"ws:team"})");  // by name, as the page does
//   alice.open_send_gate(json_text(dm));                                              // core commands for set-up
//   auto polled = bob.poll_until([](const json::Value& e) { return kind_of(e) == "message"; });
//
// Threading: one test thread drives the devices; each call blocks until it is answered. A device's core
// runs on a thread the device joins when it goes, so nothing of it outlives the test.

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "core/events/core_event.h"
#include "desktop/state/app_state.h"
#include "json/value.h"
#include "native/commands/request_helpers.h"
#include "platform/ipc/invoke.h"
#include "shell/tests/support/test_shell.h"
#include "testing/e2e/e2e_server.h"
#include "testing/server/router.h"

namespace velnor::desktop::testing {

/// How long a device waits for what a test expects before calling it missing (only a failing test waits
/// it out; the sanitizer build on a busy machine is slow).
inline constexpr std::chrono::milliseconds kRealCorePatience = std::chrono::seconds(60);

/// How a device's program is set up.
struct DeviceOptions {
  /// A program without a window, as on a machine without a display: setup starts the event forwarder,
  /// so its core applies what arrives without the test polling it.
  bool without_window = false;
  /// The program's data folder (its profiles and settings files), which outlives the program; empty: one
  /// inside the test shell's own folder, gone with it.
  std::filesystem::path data_folder;
  /// The database key the program is given as VELNOR_DB_KEY would give it; empty: one of its own.
  std::string db_key;
};

class RealDevice {
 public:
  /// Sets up a new program against `ws_url`; `name` names its data folder's test shell in failures.
  RealDevice(const std::string& ws_url, std::string name, DeviceOptions options = {});
  /// Ends the program, then waits for its cores to let go of their databases.
  ~RealDevice();
  /// Ends the program now, as the destructor does; nothing of it may be used afterwards.
  void close();
  RealDevice(const RealDevice&) = delete;
  RealDevice& operator=(const RealDevice&) = delete;

  /// Invokes a command by name, `args` the JSON text of its payload, and waits for the answer.
  platform::ReplyOutcome invoke(std::string command, std::string_view args = "{}");

  /// Sends core command P straight to this program's running core, for set-up steps that no command of
  /// the test's concern covers; fails the test when no core runs.
  template <commands::Payload P, class... Args>
  CommandResult<P> call(Args... args) {
    auto s = state();
    if (!s) return unexpected(std::string("AppState is not registered"));
    auto sender = s->core_sender();
    if (!sender) return unexpected(std::move(sender).error());
    return request_command_blocking<P>(*sender, std::move(args)...);
  }

  /// Invokes `poll` until it answers an event that `match` takes, or the patience runs out; every event
  /// answered, taken or not, is kept in polled().
  std::optional<json::Value> poll_until(const std::function<bool(const json::Value&)>& match,
                                        std::chrono::milliseconds limit = kRealCorePatience);
  /// Invokes `poll` for `quiet`.
  void drain(std::chrono::milliseconds quiet = std::chrono::milliseconds(300));
  const std::vector<json::Value>& polled() const { return polled_; }

  /// Waits, through the core's event poll, for an event of kind T that `match` takes.
  template <class T>
  std::optional<T> wait_for_event(std::function<bool(const T&)> match = nullptr,
                                  std::chrono::milliseconds limit = kRealCorePatience) {
    std::optional<T> found;
    poll_core_until(
        [&](const CoreEvent& e) {
          const T* v = e.get_if<T>();
          if (v == nullptr || (match && !match(*v))) return false;
          found = *v;
          return true;
        },
        limit);
    return found;
  }

  /// Takes the core's events (as the event poll does) until `done` holds, asked between polls, or the
  /// patience runs out; whether it came to hold.
  bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = kRealCorePatience);

  /// Registers this device's core as a device of `user` (the test server takes the auth text as the user
  /// id); the device id.
  std::string register_as(const std::string& user, const std::string& device_name);
  const std::string& user() const { return user_; }
  const std::string& device_id() const { return device_id_; }

  /// Opens the send gate of `conv` as the user does before first writing to people new to them: once the
  /// members' attestations have come, their keys are acknowledged. Whether it came open.
  bool open_send_gate(const std::string& conv);

  std::shared_ptr<AppState> state();
  shell::testing::TestShell& shell() { return *shell_; }

 private:
  bool poll_core_until(const std::function<bool(const CoreEvent&)>& done, std::chrono::milliseconds limit);

  std::mutex threads_mutex_;
  std::vector<std::thread> core_threads_;
  std::unique_ptr<shell::testing::TestShell> shell_;
  std::vector<json::Value> polled_;
  std::vector<CoreEvent> core_events_;
  std::string user_;
  std::string device_id_;
};

/// The protocol test server and the devices made against it, all of which live until it goes.
class RealCoreShells {
 public:
  explicit RealCoreShells(test_server::RouterOptions options = {});
  ~RealCoreShells();

  /// A new program against the server, not registered.
  RealDevice& device(DeviceOptions options = {});
  /// A new program registered as the first device of `user`.
  RealDevice& first_device(const std::string& user, const std::string& name = "desk", DeviceOptions options = {});
  /// A new program registered as a later device of `user` and approved by `approver`, an approved device
  /// of that user.
  RealDevice& approved_device(RealDevice& approver, const std::string& user, const std::string& name = "laptop");

  e2e::E2eServer& server() { return *server_; }

 private:
  std::unique_ptr<e2e::E2eServer> server_;
  std::vector<std::unique_ptr<RealDevice>> devices_;
};

/// The text a successful answer holds as a JSON string; fails the test for anything else.
std::string json_text(const platform::ReplyOutcome& answer);
/// The answer's JSON value; fails the test for a failed answer or one that is no JSON.
json::Value json_of(const platform::ReplyOutcome& answer);
/// The "kind" of a UiEvent, empty when it has none.
std::string kind_of(const json::Value& event);

/// A command's arguments as JSON text: the members in the order given.
std::string args(std::initializer_list<std::pair<const char*, json::Value>> members);
/// The member `key` of `object`; null when `object` is no object or has no such member.
const json::Value& member(const json::Value& object, std::string_view key);
/// The member `key` as text; anything but a string is written as "<its JSON>", so a test shows what it got.
std::string text_of(const json::Value& object, std::string_view key);
/// The member `key` as JSON text ("null" when there is none).
std::string json_at(const json::Value& object, std::string_view key);

/// Whether `conv` is in the device's conversation order.
bool has_conversation(RealDevice& d, const std::string& conv);

}  // namespace velnor::desktop::testing
