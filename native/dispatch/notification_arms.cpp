// Arms of the notification and read-state commands: the notification decision and levels, mutes,
// do-not-disturb, schedule and sounds (immediate, each answering the whole settings document), push
// registration, and the read state: read cursors and receipts, drafts, bookmarks and archived conversations,
// whose writes answer once their request is sent and whose listings answer with the server's list.

#include <utility>
#include <vector>

#include "core/api/notifications.h"
#include "core/api/read_state.h"
#include "core/api/settings_ops.h"
#include "core/trust_change.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace notifications = api::notifications;

namespace {

std::vector<ReadReceiptView> receipt_views(std::vector<proto::ReadReceipt>&& receipts) {
  std::vector<ReadReceiptView> out;
  out.reserve(receipts.size());
  for (proto::ReadReceipt& r : receipts) out.push_back(ReadReceiptView{std::move(r.user), r.last_read_ms});
  return out;
}

}  // namespace

constinit const AreaArms<CommandArea::notification> kNotificationArms = area_arms<CommandArea::notification>({
    row<EvaluateNotification, on_state(&core_evaluate_notification)>(),
    row<SetDefaultLevel, on_state(&core_set_default_level)>(),
    row<SetConversationLevel, on_state(&core_set_conversation_level)>(),
    row<SetWorkspaceLevel, on_state(&core_set_workspace_level)>(),
    row<MuteConversation, on_state(&core_mute_conversation)>(),
    row<MuteWorkspace, on_state(&core_mute_workspace)>(),
    row<SetGlobalDnd, on_state(&core_set_global_dnd)>(),
    row<SetNotifySchedule, on_state(&core_set_notify_schedule)>(),
    row<SetSoundPrefs, on_state(&core_set_sound_prefs)>(),
    row<SetReadCursor, &notifications::set_read_cursor>(),
    row<RegisterPushToken, &notifications::register_push_token>(),
    row<TestPush, &notifications::test_push>(),
    row<ListReadCursors, &notifications::list_read_cursors>(),
    row<ListReadReceipts, &notifications::list_read_receipts, &receipt_views>(),
    row<SaveDraft, &notifications::save_draft>(),
    row<ListDrafts, &notifications::list_drafts>(),
    row<SetBookmark, &notifications::set_bookmark>(),
    row<ListBookmarks, &notifications::list_bookmarks>(),
    row<SetConversationArchived, &notifications::set_conversation_archived>(),
    row<ListArchivedConversations, &notifications::list_archived_conversations>(),
});

}  // namespace velnor::dispatch
