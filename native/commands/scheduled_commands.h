#pragma once
// The payloads of the core commands of scheduled messages: scheduling once or on a recurrence, the merged
// list, cancel, send now, the flush of due local rows and the template variables. Each payload holds its
// reply slot and then its arguments in declaration order; the comment names its number and what a successful
// reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using ScheduledCommand = Command<K, R, CommandArea::scheduled>;

// 142 → text: the scheduled message's id
struct ScheduleMessage : ScheduledCommand<CommandKind::ScheduleMessage, std::string> {
  ReplySlot reply{};
  std::string conversation{};
  std::string body{};
  std::int64_t send_at_ms = 0;
  std::optional<std::string> reply_to{};
};
// 143 → list of ScheduledEntry
struct ListScheduled : ScheduledCommand<CommandKind::ListScheduled, std::vector<ScheduledEntry>> {
  ReplySlot reply{};
};
// 144 → nothing
struct CancelScheduled : ScheduledCommand<CommandKind::CancelScheduled, void> {
  ReplySlot reply{};
  std::string id{};
};
// 145 → text: the id of the message sent
struct SendScheduledNow : ScheduledCommand<CommandKind::SendScheduledNow, std::string> {
  ReplySlot reply{};
  std::string id{};
};
// 146 → list of text: the ids of the scheduled messages that were sent
struct FlushDueScheduled : ScheduledCommand<CommandKind::FlushDueScheduled, std::vector<std::string>> {
  ReplySlot reply{};
};
// 147 → text: the scheduled message's id
struct ScheduleRecurringMessage : ScheduledCommand<CommandKind::ScheduleRecurringMessage, std::string> {
  ReplySlot reply{};
  std::string conversation{};
  std::string template_text{};  // the message template ("template" is a C++ keyword)
  std::int64_t first_at_ms = 0;
  std::int64_t recurrence_ms = 0;
};
// 148 → nothing
struct SetScheduledVar : ScheduledCommand<CommandKind::SetScheduledVar, void> {
  ReplySlot reply{};
  std::string key{};
  std::string value{};
};
// 149 → map from text (variable name) to text (value)
struct ScheduledVars : ScheduledCommand<CommandKind::ScheduledVars, ::velnor::ScheduledVars> {
  ReplySlot reply{};
};
// 150 → nothing
struct RemoveScheduledVar : ScheduledCommand<CommandKind::RemoveScheduledVar, void> {
  ReplySlot reply{};
  std::string key{};
};

}  // namespace velnor::commands
