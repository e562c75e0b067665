#pragma once
// AssistantState: the one shared record of the assistant, every field behind a single lock. It holds the
// settings in force, the status the interface shows, the capped activity log and chat transcript, and
// the signed-in user's conversation directory.
//
// Threading: any thread may call any member. The lock is held only to read, change or copy fields; it is
// not re-entrant, so the function given to with() must not call back into the same state. Writing JSON
// and announcing changes happen after the lock is released.

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "base/locked.h"
#include "desktop/assistant/assistant_records.h"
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
};

class AssistantState {
 public:
  /// The state of a new run: `config` in force, the status zeroed except `isEnabled` (copied from the
  /// settings), empty log, chat and directory.
  explicit AssistantState(AssistantConfig config);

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

 private:
  Locked<AssistantFields> fields_;
};

/// A new state for the settings loaded at start-up (see the constructor).
std::unique_ptr<AssistantState> init_assistant_state(AssistantConfig loaded);

}  // namespace velnor
