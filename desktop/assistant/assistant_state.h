#pragma once
// AssistantState: the one shared record of the assistant, every field behind a single lock. It holds the
// settings in force, the status the interface shows, the capped activity log and chat transcript, the
// signed-in user's conversation directory, the turns written to the agent and not yet finished, the rate
// limit's window, the running session and the bookkeeping of starts. The folders it was made with never
// change and need no lock.
//
// Threading: any thread may call any member. The lock is held only to read, change or copy fields; it is
// not re-entrant, so the function given to with() must not call back into the same state. Writing JSON
// and announcing changes happen after the lock is released.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/locked.h"
#include "desktop/assistant/assistant_records.h"
#include "desktop/assistant/cli_limits.h"
#include "desktop/assistant/cli_session.h"
#include "desktop/settings/settings_records.h"

namespace velnor {

/// The activity log keeps the newest this many entries.
inline constexpr std::size_t kAssistantLogCap = 200;
/// The chat transcript keeps the newest this many messages.
inline constexpr std::size_t kAssistantChatCap = 400;

/// How a conversation is named on the events the assistant receives.
struct DirectoryEntry {
  std::string name;
  std::string kind;
  friend bool operator==(const DirectoryEntry&, const DirectoryEntry&) = default;
};

/// The signed-in user and their conversations, as of the interface's last synchronisation. Both are
/// replaced together.
struct AssistantDirectory {
  std::string self_user_id;  // empty until reported
  std::unordered_map<std::string, DirectoryEntry> conversation_directory;
};

/// The fields behind the state's lock.
struct AssistantFields {
  AssistantConfig config;
  Status status;
  std::deque<LogEntry> log;      // oldest first, at most kAssistantLogCap
  std::deque<ChatMessage> chat;  // oldest first, at most kAssistantChatCap
  AssistantDirectory directory;
  std::deque<bool> pending_turns;           // one per turn written and not finished, oldest first; true: a chat turn
  std::deque<std::int64_t> forward_times;   // ms stamps of the events forwarded under a rate limit, oldest first
  std::optional<desktop::CliSession> session;  // present exactly while a session runs
  bool starting = false;                    // a start is under way
  std::uint64_t generation = 0;             // moves at every start and every stop
  desktop::CliLimits limits;                // the time limits of the agent's short runs
};

class AssistantState {
 public:
  /// The state of a new run: `config` in force, the status zeroed except `isEnabled` (copied from the
  /// settings), empty log, chat and directory, no session. assistant.json is saved in `data_dir`; the
  /// session's working folder is made under `session_base_dir`.
  explicit AssistantState(AssistantConfig config, std::filesystem::path data_dir = {},
                          std::filesystem::path session_base_dir = {});

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }
  const std::filesystem::path& session_base_dir() const noexcept { return session_base_dir_; }

  /// Held while the settings are written, so that the file ends with the settings last put in force.
  std::mutex& save_mutex() noexcept { return save_mutex_; }

  /// Runs `f` on the fields under the lock and returns its result.
  template <class F>
  decltype(auto) with(F&& f) {
    return fields_.with(std::forward<F>(f));
  }
  template <class F>
  decltype(auto) with(F&& f) const {
    return fields_.with(std::forward<F>(f));
  }

  /// Appends `entry` at the newest end of the log, first dropping the oldest entry when the log is full.
  /// Returns the status as it stood in the same locked step, for announcing the change.
  Status append_log(LogEntry entry);
  /// The same for the chat transcript.
  Status append_chat(ChatMessage message);

  /// A copy of the settings in force.
  AssistantConfig config_snapshot() const;

 private:
  std::filesystem::path data_dir_;
  std::filesystem::path session_base_dir_;
  std::mutex save_mutex_;
  Locked<AssistantFields> fields_;
};

/// A new state for the settings loaded at start-up (see the constructor).
std::unique_ptr<AssistantState> init_assistant_state(AssistantConfig loaded);
/// The start-up step's state: the settings of assistant.json in `data_dir` (the defaults when it is
/// missing or unusable).
std::unique_ptr<AssistantState> init_assistant_state(const std::filesystem::path& data_dir,
                                                     const std::filesystem::path& session_base_dir);

}  // namespace velnor
