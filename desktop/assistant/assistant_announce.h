#pragma once
// Recording and announcing the assistant's changes: appending to the activity log and the chat
// transcript, and telling the interface through "velnor://assistant". Every payload carries the status as
// it stood right after the change, copied in the same locked step; payloads are JSON values written with
// their keys in ascending order at every level. With no assistant state registered they do nothing.
//
// Each takes the state's lock itself: a caller releases it first. An emit that fails changes nothing.

#include <string_view>

#include "desktop/assistant/assistant_records.h"
#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kAssistantEventName = "velnor://assistant";

/// Appends `entry` to the log and emits {kind: "log", entry, status}.
void push_assistant_log(platform::App& app, LogEntry entry);
/// Appends `message` to the chat and emits {kind: "chat", message, status}.
void push_assistant_chat(platform::App& app, ChatMessage message);
/// Emits {kind: "status", status}.
void emit_assistant_status(platform::App& app);

/// A log entry stamped now, pushed.
void log_now(platform::App& app, std::string_view kind, std::string_view summary, std::string_view detail = {});
/// A chat message stamped now, pushed.
void chat_now(platform::App& app, std::string_view role, std::string_view text, std::string_view detail = {});

}  // namespace velnor::desktop
