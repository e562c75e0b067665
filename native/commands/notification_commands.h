#pragma once
// The payloads of the core commands of notifications and read state: the notification levels, mutes,
// do-not-disturb, schedule and sounds, push registration, and the read state: read cursors and receipts,
// drafts, bookmarks and archived conversations. Each payload holds its reply slot and then its arguments in
// declaration order; the comment names its number and what a successful reply carries.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "native/commands/core_command.h"
#include "native/commands/reply_records.h"

namespace velnor::commands {

/// The base of this area's payloads.
template <CommandKind K, class R>
using NotificationCommand = Command<K, R, CommandArea::notification>;

// 108 → pair of bools: should_alert, should_increment_unread
struct EvaluateNotification : NotificationCommand<CommandKind::EvaluateNotification, NotificationDecision> {
  ReplySlot reply{};
  std::string conv{};
  std::string workspace_id{};
  bool is_mention = false;
  std::uint16_t local_week_minute = 0;
};
// 109 → text: JSON text of UserSettings
struct SetDefaultLevel : NotificationCommand<CommandKind::SetDefaultLevel, std::string> {
  ReplySlot reply{};
  std::string level{};
};
// 110 → text: JSON text of UserSettings
struct SetConversationLevel : NotificationCommand<CommandKind::SetConversationLevel, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::string level{};
};
// 111 → text: JSON text of UserSettings
struct SetWorkspaceLevel : NotificationCommand<CommandKind::SetWorkspaceLevel, std::string> {
  ReplySlot reply{};
  std::string ws{};
  std::string level{};
};
// 115 → text: JSON text of UserSettings
struct MuteConversation : NotificationCommand<CommandKind::MuteConversation, std::string> {
  ReplySlot reply{};
  std::string conv{};
  std::optional<std::int64_t> until_ms{};
};
// 116 → text: JSON text of UserSettings
struct MuteWorkspace : NotificationCommand<CommandKind::MuteWorkspace, std::string> {
  ReplySlot reply{};
  std::string ws{};
  std::optional<std::int64_t> until_ms{};
};
// 117 → text: JSON text of UserSettings
struct SetGlobalDnd : NotificationCommand<CommandKind::SetGlobalDnd, std::string> {
  ReplySlot reply{};
  std::optional<std::int64_t> until_ms{};
};
// 118 → text: JSON text of UserSettings
struct SetNotifySchedule : NotificationCommand<CommandKind::SetNotifySchedule, std::string> {
  ReplySlot reply{};
  std::string schedule_json{};
};
// 119 → text: JSON text of UserSettings
struct SetSoundPrefs : NotificationCommand<CommandKind::SetSoundPrefs, std::string> {
  ReplySlot reply{};
  bool play_sound = false;
  std::string sound_choice{};
};
// 135 → nothing
struct SetReadCursor : NotificationCommand<CommandKind::SetReadCursor, void> {
  ReplySlot reply{};
  std::string conversation{};
  std::int64_t last_read_ms = 0;
};
// 136 → nothing
struct RegisterPushToken : NotificationCommand<CommandKind::RegisterPushToken, void> {
  ReplySlot reply{};
  std::string platform{};
  std::string token{};
};
// 137 → nothing
struct TestPush : NotificationCommand<CommandKind::TestPush, void> { ReplySlot reply{}; };
// 138 → list of ReadCursor
struct ListReadCursors : NotificationCommand<CommandKind::ListReadCursors, std::vector<proto::ReadCursor>> {
  ReplySlot reply{};
};
// 139 → list of pairs: user text, last_read_ms int64
struct ListReadReceipts : NotificationCommand<CommandKind::ListReadReceipts, std::vector<ReadReceiptView>> {
  ReplySlot reply{};
  std::string conversation{};
};
// 140 → nothing
struct SaveDraft : NotificationCommand<CommandKind::SaveDraft, void> {
  ReplySlot reply{};
  std::string conversation{};
  std::string text{};
  std::string reply_to{};
  std::int64_t saved_at_ms = 0;
};
// 141 → list of Draft
struct ListDrafts : NotificationCommand<CommandKind::ListDrafts, std::vector<proto::Draft>> {
  ReplySlot reply{};
};
// 151 → nothing
struct SetBookmark : NotificationCommand<CommandKind::SetBookmark, void> {
  ReplySlot reply{};
  std::string conversation{};
  std::string message_id{};
  bool on = false;
  std::int64_t saved_at_ms = 0;
  std::string note{};
};
// 152 → list of Bookmark
struct ListBookmarks : NotificationCommand<CommandKind::ListBookmarks, std::vector<proto::Bookmark>> {
  ReplySlot reply{};
};
// 153 → nothing
struct SetConversationArchived : NotificationCommand<CommandKind::SetConversationArchived, void> {
  ReplySlot reply{};
  std::string conversation{};
  bool archived = false;
  std::int64_t archived_at_ms = 0;
};
// 154 → list of ArchivedConversationView
struct ListArchivedConversations
    : NotificationCommand<CommandKind::ListArchivedConversations, std::vector<ArchivedConversationView>> {
  ReplySlot reply{};
};

}  // namespace velnor::commands
