#pragma once
// One whole client, as the shell runs it: an encrypted profile database in a temporary folder of its own,
// the real MLS engine over it, and a core actor started as spawn_core_actor starts it, against a server
// URL. The test talks to it only through core commands and the event poll.
//
// Threading: every call blocks the calling thread until the actor answers; one thread drives a client.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "core/events/core_event.h"
#include "native/commands/request_helpers.h"
#include "native/sqlcipher/profile_db.h"
#include "testing/server/server_clock.h"

namespace velnor::e2e {

using namespace std::chrono_literals;

/// How long a client waits for what it expects before the test calls it missing: generous, since the
/// sanitizer build on a busy machine is slow, and only a failing test waits it out.
inline constexpr std::chrono::milliseconds kPatience = 60s;

class E2eClient {
 public:
  /// Opens a new profile in a new temporary folder and starts its core against `url`. The link signals
  /// `inbound` whenever a frame arrives, as it signals the shell's event forwarder. The core reads the
  /// time from `clock` when one is given (the server's, so that both agree), else from the wall clock.
  explicit E2eClient(std::string url, InboundNotify inbound = InboundNotify(),
                     std::shared_ptr<const test_server::ServerClock> clock = nullptr);
  /// Opens the profile in `folder` (made when missing) under `db_key` and starts its core against `url`,
  /// as the program starts on the profile it used before. The folder stays when the client goes.
  E2eClient(std::string url, std::filesystem::path folder, std::string db_key);
  /// Stops the core and deletes the folder, unless it was given.
  ~E2eClient();
  E2eClient(const E2eClient&) = delete;
  E2eClient& operator=(const E2eClient&) = delete;

  /// Sends command P with `args` and waits for the core's answer.
  template <commands::Payload P, class... Args>
  CommandResult<P> call(Args... args) {
    return request_command_blocking<P>(*sender_, std::move(args)...);
  }

  /// The running core's command sender, for a program of the tests that talks to this core as the shell's
  /// own callers do (the MCP server's tools); none while the core is stopped.
  const std::optional<CoreCommandSender>& sender() const { return sender_; }

  /// Polls events until one of kind T satisfies `match` or `limit` passes. Every event polled, matching or
  /// not, is kept in events().
  template <class T>
  std::optional<T> wait_for(std::function<bool(const T&)> match = nullptr,
                            std::chrono::milliseconds limit = kPatience) {
    std::optional<T> found;
    poll_until(
        [&](const CoreEvent& e) {
          const T* v = e.get_if<T>();
          if (v == nullptr || (match && !match(*v))) return false;
          found = *v;
          return true;
        },
        limit);
    return found;
  }
  /// Polls for `quiet`.
  void drain(std::chrono::milliseconds quiet = 300ms);
  /// Polls once: the event the core answered, if any (kept in events() too).
  std::optional<CoreEvent> poll_once();
  /// Polls until `done` holds (asked between polls) or `limit` passes; whether it came to hold.
  bool settle(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);
  const std::vector<CoreEvent>& events() const { return events_; }
  /// How many polls failed, and the last failure's text, for a check that finds a frame never applied.
  std::uint64_t poll_failures() const { return poll_failures_; }
  const std::string& last_poll_failure() const { return last_poll_failure_; }
  /// The message events of `conv` polled so far.
  std::vector<WireMessage> messages_in(const std::string& conv) const;

  /// Stops the core (its last sender dropped, its database let go) and starts it again on the same
  /// profile, as a restart of the program does.
  void restart();
  /// Asks the core to reconnect until it is connected or `limit` passes.
  bool reconnect(std::chrono::milliseconds limit = kPatience);
  /// Opens the send gate of `conv` as the user does before writing to people new to them: once the
  /// members' attestations have come, their keys are acknowledged. Whether it came open within `limit`;
  /// when not, `why` (if given) says what kept it closed.
  bool open_send_gate(const std::string& conv, std::string* why = nullptr, std::chrono::milliseconds limit = kPatience);

  /// The profile database's file and key, for a test that reads what the client stored (a second
  /// connection to the file, beside the core's own).
  std::filesystem::path database_path() const { return dir_ / "velnor.db"; }
  const std::string& database_key() const { return db_key_; }

  /// The profile database the running core uses (none while it is stopped): for benchmarks that give the
  /// profile the history a long-used one holds. Hold it only briefly: a restart closes the database only
  /// once every holder has let go.
  native::ProfileDbHandle database() const { return db_.lock(); }

  /// The device's register, with the registration's auth text as the user id (the test server's rule).
  std::string register_as(const std::string& user, const std::string& device_name);
  const std::string& device_id() const { return device_id_; }

 private:
  bool poll_until(const std::function<bool(const CoreEvent&)>& done, std::chrono::milliseconds limit);
  void start();
  void stop();

  std::string url_;
  InboundNotify inbound_;
  std::shared_ptr<const test_server::ServerClock> clock_;
  std::filesystem::path dir_;
  bool keep_dir_ = false;
  std::string db_key_;
  std::weak_ptr<native::ProfileDb> db_;
  std::optional<CoreCommandSender> sender_;
  std::thread actor_thread_;
  std::vector<CoreEvent> events_;
  std::uint64_t poll_failures_ = 0;
  std::string last_poll_failure_;
  std::string device_id_;
};

}  // namespace velnor::e2e
