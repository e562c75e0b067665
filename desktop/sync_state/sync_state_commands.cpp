/*
 * Describes as constexpr data how the JSON arguments of the sync-state commands fill the core's
 * command structs, and which struct each command name sends. A row of the final table instantiates
 * core_command either with a field table, for a command with arguments, or with the command type
 * itself. The field tables are template arguments of those rows, so they must be defined first and
 * have static storage.
 */
#include "desktop/sync_state/sync_state_commands.h"

#include "desktop/road/core_road.h"
#include "desktop/views/shell_views.h"
#include "native/commands/core_commands.h"

namespace velnor::desktop {
namespace {

using road::arg;
namespace c = commands;

// Drafts, bookmarks and archives: the writes succeed once the request is sent; the lists are the server's.
constexpr json::Field<c::SaveDraft> kSaveDraftArgs[] = {
    arg<&c::SaveDraft::conversation>("conversation"),
    arg<&c::SaveDraft::text>("text"),
    arg<&c::SaveDraft::reply_to>("replyTo"),  // required: "" is no reply, null is refused
    arg<&c::SaveDraft::saved_at_ms>("savedAtMs"),
};
// One command both sets and removes a bookmark, told apart by `on`. The time comes from the
// caller, as nothing here reads a clock.
constexpr json::Field<c::SetBookmark> kSetBookmarkArgs[] = {
    arg<&c::SetBookmark::conversation>("conversation"),
    arg<&c::SetBookmark::message_id>("messageId"),
    arg<&c::SetBookmark::on>("on"),
    arg<&c::SetBookmark::saved_at_ms>("savedAtMs"),
    arg<&c::SetBookmark::note>("note"),
};
// `archivedAtMs` is listed whichever way `archived` points, so un-archiving uses the same keys.
constexpr json::Field<c::SetConversationArchived> kSetConversationArchivedArgs[] = {
    arg<&c::SetConversationArchived::conversation>("conversation"),
    arg<&c::SetConversationArchived::archived>("archived"),
    arg<&c::SetConversationArchived::archived_at_ms>("archivedAtMs"),
};

// Read state and push.
constexpr json::Field<c::SetReadCursor> kSetReadCursorArgs[] = {
    arg<&c::SetReadCursor::conversation>("conversation"),
    arg<&c::SetReadCursor::last_read_ms>("lastReadMs"),
};
// Receipts are asked for one conversation at a time, while list_read_cursors has no argument
// table.
constexpr json::Field<c::ListReadReceipts> kListReadReceiptsArgs[] = {
    arg<&c::ListReadReceipts::conversation>("conversation"),
};
constexpr json::Field<c::RegisterPushToken> kRegisterPushTokenArgs[] = {
    arg<&c::RegisterPushToken::platform>("platform"),
    arg<&c::RegisterPushToken::token>("token"),
};

/// `replyTo` of schedule_message: absent, null and the empty text all mean no reply target.
constexpr json::Field<c::ScheduleMessage> schedule_reply_arg(std::string_view key) {
  // Built by hand because arg would take the value as it comes. The false leaves the key optional,
  // so an absent one keeps the empty default; the plus sign turns the captureless lambda into a
  // plain function pointer.
  return json::Field<c::ScheduleMessage>{
      key, false, nullptr,
      +[](json::ValueReader& s, c::ScheduleMessage& p) -> Result<void, json::Error> {
        if (auto r = json::decode(s, p.reply_to); !r) return r;
        // Runs after the decoding, which leaves null as an empty optional: "" arrives as an
        // optional holding an empty text and is reset here, while "m-1" stays.
        if (p.reply_to && p.reply_to->empty()) p.reply_to.reset();
        return {};
      },
      nullptr};
}

// Scheduled messages and their template variables.
constexpr json::Field<c::ScheduleMessage> kScheduleMessageArgs[] = {
    arg<&c::ScheduleMessage::conversation>("conversation"),
    arg<&c::ScheduleMessage::body>("body"),
    arg<&c::ScheduleMessage::send_at_ms>("sendAtMs"),
    schedule_reply_arg("replyTo"),
};
// The key is `template`, a reserved word in C++, hence the different member name.
constexpr json::Field<c::ScheduleRecurringMessage> kScheduleRecurringMessageArgs[] = {
    arg<&c::ScheduleRecurringMessage::conversation>("conversation"),
    arg<&c::ScheduleRecurringMessage::template_text>("template"),
    arg<&c::ScheduleRecurringMessage::first_at_ms>("firstAtMs"),
    arg<&c::ScheduleRecurringMessage::recurrence_ms>("recurrenceMs"),
};
constexpr json::Field<c::CancelScheduled> kCancelScheduledArgs[] = {
    arg<&c::CancelScheduled::id>("id"),
};
constexpr json::Field<c::SendScheduledNow> kSendScheduledNowArgs[] = {
    arg<&c::SendScheduledNow::id>("id"),
};
constexpr json::Field<c::SetScheduledVar> kSetScheduledVarArgs[] = {
    arg<&c::SetScheduledVar::key>("key"),
    arg<&c::SetScheduledVar::value>("value"),
};
constexpr json::Field<c::RemoveScheduledVar> kRemoveScheduledVarArgs[] = {
    arg<&c::RemoveScheduledVar::key>("key"),
};

// The text is the name the interface calls and may differ from the struct's: scheduled_messages
// sends ListScheduled. A command added here needs its field table above, unless it takes no
// arguments.
constexpr shell::CommandRow kSyncStateRows[] = {
    core_command<kSaveDraftArgs>("save_draft"),
    core_command<c::ListDrafts>("list_drafts"),
    core_command<kSetBookmarkArgs>("set_bookmark"),
    core_command<c::ListBookmarks>("list_bookmarks"),
    core_command<kSetConversationArchivedArgs>("set_conversation_archived"),
    core_command<c::ListArchivedConversations>("list_archived_conversations"),
    core_command<kSetReadCursorArgs>("set_read_cursor"),
    core_command<c::ListReadCursors>("list_read_cursors"),
    core_command<kListReadReceiptsArgs>("list_read_receipts"),
    core_command<kRegisterPushTokenArgs>("register_push_token"),
    core_command<c::TestPush>("test_push"),
    core_command<kScheduleMessageArgs>("schedule_message"),
    core_command<kScheduleRecurringMessageArgs>("schedule_recurring_message"),
    core_command<c::ListScheduled>("scheduled_messages"),
    core_command<kCancelScheduledArgs>("cancel_scheduled"),
    core_command<kSendScheduledNowArgs>("send_scheduled_now"),
    core_command<c::FlushDueScheduled>("flush_due_scheduled"),
    core_command<c::ScheduledVars>("scheduled_vars"),  // an object in ascending byte order of the keys
    core_command<kSetScheduledVarArgs>("set_scheduled_var"),
    core_command<kRemoveScheduledVarArgs>("remove_scheduled_var"),
};

}  // namespace

// The span points into a static array, so callers may keep it for the life of the program.
std::span<const shell::CommandRow> sync_state_command_rows() { return kSyncStateRows; }

}  // namespace velnor::desktop
