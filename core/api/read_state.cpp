/*
 * Turns each operation into one client frame for the transport. The writes return the result of
 * the send itself, so a refusal by the server does not show up in them. The listings go through
 * request_reply, whose matcher picks the reply by message type and, for read receipts, also by
 * conversation; other frames read meanwhile return to the stash. Two listings of one kind waiting
 * together could take each other's answer, so they have to run one after the other.
 */
#include "core/api/read_state.h"

#include <string_view>
#include <utility>

#include "core/api/checked_reply.h"

namespace velnor::api::notifications {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<void> save_draft(CoreState& state, std::string conversation, std::string text, std::string reply_to,
                    std::int64_t saved_at_ms) {
  proto::ClientFrame request = client_frame(proto::SaveDraftRequest{std::move(conversation), std::move(text), std::move(reply_to), saved_at_ms});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

Op<void> set_bookmark(CoreState& state, std::string conversation, std::string message_id, bool on,
                      std::int64_t saved_at_ms, std::string note) {
  // Clearing a bookmark takes the same path: with `on` false the note and the time are still sent
  // as given.
  proto::ClientFrame request = client_frame(proto::SetBookmarkRequest{std::move(conversation), std::move(message_id), on, saved_at_ms, std::move(note)});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

Op<void> set_read_cursor(CoreState& state, std::string conversation, std::int64_t last_read_ms) {
  // The cursor is not compared with an earlier one here, so a smaller time than the last one sent
  // goes out unchanged.
  proto::ClientFrame request = client_frame(proto::SetReadCursorRequest{std::move(conversation), last_read_ms});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

Op<void> set_conversation_archived(CoreState& state, std::string conversation, bool archived,
                                   std::int64_t archived_at_ms) {
  proto::ClientFrame request = client_frame(proto::SetConversationArchivedRequest{std::move(conversation), archived, archived_at_ms});
  auto sent = co_await state.transport->send(std::move(request));
  co_return sent;
}

Op<std::vector<proto::Draft>> list_drafts(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListDraftsRequest{});
  // The label appears only in error texts: a refusal without a reason reads "request refused (list
  // drafts)", a lost link "closed awaiting list drafts".
  auto reply = co_await request_reply(state, std::move(request), "list drafts", match_kind<proto::DraftList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The matcher copied the message out of its frame, so the list belongs to this call and can be
  // moved. An empty list is a success, not an error.
  co_return std::move(reply->drafts);
}

Op<std::vector<proto::Bookmark>> list_bookmarks(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListBookmarksRequest{});
  auto reply = co_await request_reply(state, std::move(request), "list bookmarks", match_kind<proto::BookmarkList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->bookmarks);
}

Op<std::vector<proto::ReadCursor>> list_read_cursors(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListReadCursorsRequest{});
  auto reply = co_await request_reply(state, std::move(request), "list read cursors", match_kind<proto::ReadCursorList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->cursors);
}

Op<std::vector<proto::ReadReceipt>> list_read_receipts(CoreState& state, std::string conversation) {
  // This view points into the `conversation` parameter, which lives in the coroutine frame until
  // the call ends. The request below therefore copies the string: moving it out would leave the
  // matcher comparing against a moved-from value.
  const std::string_view asked = conversation;
  // A receipt list of another conversation does not end the wait; it is held like an unrelated
  // frame and goes back to the stash.
  auto of_conversation = match_kind_if<proto::ReadReceiptList>(
      [asked](const proto::ReadReceiptList& list) { return list.conversation == asked; });
  proto::ClientFrame request = client_frame(proto::ListReadReceiptsRequest{conversation});
  auto reply = co_await request_reply(state, std::move(request), "list read receipts", of_conversation);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->receipts);
}

Op<std::vector<ArchivedConversationView>> list_archived_conversations(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::ListArchivedConversationsRequest{});
  auto reply = co_await request_reply(state, std::move(request), "list archived conversations",
                                      match_kind<proto::ArchivedConversationList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  std::vector<ArchivedConversationView> list;
  list.reserve(reply->conversations.size());
  // The reference is non-const so that each id can be moved out of the reply, which is not read
  // again afterwards.
  for (proto::ArchivedConversation& c : reply->conversations)
    list.push_back(ArchivedConversationView{std::move(c.conversation), c.archived_at_ms});
  co_return list;
}

}  // namespace velnor::api::notifications
