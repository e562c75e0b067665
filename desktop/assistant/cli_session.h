#pragma once
// The handle of a running assistant session, kept in the assistant state while the session runs: the
// sending end of the queue of lines for the agent's standard input, the stop signal shared with the task
// that watches the agent's end, when it started, and the generation that ties the watcher's report to this
// session and no later one. Dropping the handle closes the queue, and with it the agent's standard input.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "base/result.h"
#include "native/actor/command_queue.h"
#include "platform/process/child_process.h"

namespace velnor::desktop {

/// Raised to stop a session: it kills the agent at once, and stays raised, so that the watcher of the
/// agent's end reports the end as a stop even when it had not begun to wait.
class SessionStop {
 public:
  explicit SessionStop(platform::ProcessKiller killer) noexcept : killer_(std::move(killer)) {}
  void raise() noexcept {
    raised_.store(true);
    killer_.kill();
  }
  bool raised() const noexcept { return raised_.load(); }

 private:
  std::atomic<bool> raised_{false};
  platform::ProcessKiller killer_;
};

using LineSender = actor::CommandSender<std::string>;

struct CliSession {
  LineSender line_sender;
  std::shared_ptr<SessionStop> stop_signal;
  std::int64_t started_at = 0;   // ms since the epoch, 0 before 1970
  std::uint64_t generation = 0;  // the start's number (AssistantFields::generation)
};

/// The line written to the agent's standard input for a turn text (without its line feed): one stream-JSON
/// user message, compact, keys in ascending order.
std::string turn_line(std::string_view text);

/// Queues the turn line of `text` for the agent; never waits. Fails with "the Claude session is not
/// running" when the writer has ended.
Result<void, std::string> send_user_turn(const CliSession& session, std::string_view text);

}  // namespace velnor::desktop
