// The user's sync state: drafts, bookmarks, archived conversations and read cursors, kept per user so
// that every device of the user lists the same; read receipts, which are the other members' cursors; and
// push registration with its test push, kept per device.
//
// The server's rules, which are its own: a draft replaces the conversation's former one and an empty text
// removes it; a bookmark is one per conversation and message, set with its note and time and removed by
// an unmark; an archive is kept while the conversation is archived and removed when it is not; a read cursor
// holds the last time written, forward or back. Lists come in ascending byte order of their keys; receipts
// in the order of the conversation's members, only for the asker's fellow members who have a cursor there,
// and only to a member ("not a member" otherwise); a cursor written is pushed to the fellow members as a
// receipt. A reader whose profile hides their receipts is neither pushed nor listed as a receipt. A push
// registration needs a token ("missing_token"); a
// test push needs a registration of the asking device ("no_push_token"). The writes that await no answer
// are dropped from a connection without a registered device.

#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

/// The user of the device bound to `ex`'s connection, or null.
UserRecord* sync_user_of(Exchange& ex, const DeviceRecord& device) {
  auto it = ex.state.users.find(device.user_id);
  return it == ex.state.users.end() ? nullptr : &it->second;
}

/// Whether `reader`'s cursors are told to their fellow members as receipts.
bool shows_receipts(const UserRecord& reader) { return !(reader.profile && reader.profile->hide_read_receipts); }

}  // namespace

void handle(Exchange& ex, const proto::SaveDraftRequest& r) {
  DeviceRecord* device = ex.device();
  UserRecord* user = device == nullptr ? nullptr : sync_user_of(ex, *device);
  if (user == nullptr) return;  // unanswered
  if (r.text.empty()) {
    user->drafts.erase(r.conversation);
    return;
  }
  user->drafts[r.conversation] = proto::Draft{r.conversation, r.text, r.reply_to, r.saved_at_ms};
}

void handle(Exchange& ex, const proto::ListDraftsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::DraftList list;
  if (UserRecord* user = sync_user_of(ex, *device)) {
    for (const auto& [conv, draft] : user->drafts) list.drafts.push_back(draft);
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SetBookmarkRequest& r) {
  DeviceRecord* device = ex.device();
  UserRecord* user = device == nullptr ? nullptr : sync_user_of(ex, *device);
  if (user == nullptr) return;  // unanswered
  auto key = std::pair(r.conversation, r.message_id);
  if (!r.on) {
    user->bookmarks.erase(key);
    return;
  }
  user->bookmarks[std::move(key)] = proto::Bookmark{r.conversation, r.message_id, r.saved_at_ms, r.note};
}

void handle(Exchange& ex, const proto::ListBookmarksRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::BookmarkList list;
  if (UserRecord* user = sync_user_of(ex, *device)) {
    for (const auto& [key, bookmark] : user->bookmarks) list.bookmarks.push_back(bookmark);
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SetConversationArchivedRequest& r) {
  DeviceRecord* device = ex.device();
  UserRecord* user = device == nullptr ? nullptr : sync_user_of(ex, *device);
  if (user == nullptr) return;  // unanswered
  if (!r.archived) {
    user->archived.erase(r.conversation);
    return;
  }
  user->archived[r.conversation] = proto::ArchivedConversation{r.conversation, true, r.archived_at_ms};
}

void handle(Exchange& ex, const proto::ListArchivedConversationsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::ArchivedConversationList list;
  if (UserRecord* user = sync_user_of(ex, *device)) {
    for (const auto& [conv, archived] : user->archived) list.conversations.push_back(archived);
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::SetReadCursorRequest& r) {
  DeviceRecord* device = ex.device();
  UserRecord* user = device == nullptr ? nullptr : sync_user_of(ex, *device);
  if (user == nullptr) return;  // unanswered
  user->read_cursors[r.conversation] = r.last_read_ms;
  // The fellow members hear of it as a read receipt, unless the reader hides their receipts.
  auto conv = ex.state.conversations.find(r.conversation);
  if (conv == ex.state.conversations.end() || !has_member(conv->second.meta, device->user_id)) return;
  if (!shows_receipts(*user)) return;
  const proto::ReadReceipt receipt{r.conversation, device->user_id, r.last_read_ms};
  for (const std::string& member : conv->second.meta.member_users) {
    if (member != device->user_id) ex.push_to_user(member, receipt);
  }
}

void handle(Exchange& ex, const proto::ListReadCursorsRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  proto::ReadCursorList list;
  if (UserRecord* user = sync_user_of(ex, *device)) {
    for (const auto& [conv, at] : user->read_cursors) list.cursors.push_back(proto::ReadCursor{conv, at});
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::ListReadReceiptsRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  auto conv = ex.state.conversations.find(r.conversation);
  if (conv == ex.state.conversations.end() || !has_member(conv->second.meta, device->user_id)) {
    return ex.reject("not a member");
  }
  proto::ReadReceiptList list{.conversation = r.conversation};
  for (const std::string& member : conv->second.meta.member_users) {
    if (member == device->user_id) continue;
    auto user = ex.state.users.find(member);
    if (user == ex.state.users.end() || !shows_receipts(user->second)) continue;
    auto cursor = user->second.read_cursors.find(r.conversation);
    if (cursor == user->second.read_cursors.end()) continue;
    list.receipts.push_back(proto::ReadReceipt{r.conversation, member, cursor->second});
  }
  ex.reply(std::move(list));
}

void handle(Exchange& ex, const proto::RegisterPushTokenRequest& r) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  if (r.token.empty()) return ex.reply(proto::PushTokenRegistered{.error = "missing_token"});
  device->push_platform = r.platform;
  device->push_token = r.token;
  ex.reply(proto::PushTokenRegistered{});
}

void handle(Exchange& ex, const proto::TestPushRequest&) {
  DeviceRecord* device = ex.require_device();
  if (device == nullptr) return;
  ex.reply(proto::TestPushResult{.error = device->push_token.empty() ? "no_push_token" : ""});
}

}  // namespace velnor::test_server
