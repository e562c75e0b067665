// Arms of the read-state commands: drafts, bookmarks, read cursors and receipts, and archived
// conversations. The writes answer once their request is sent; the listings answer with the server's list.

#include <utility>
#include <vector>

#include "core/api/read_state.h"
#include "native/dispatch/arms.h"

namespace velnor::dispatch {

using namespace velnor::commands;
namespace rs = api::notifications;

// Waits for the one operation that fits the command, then answers through answer_result. True
// means that an arm took the command, not that the operation succeeded, since the result is handed
// on unchecked. cmd and state are held by reference across the suspension, so the caller must keep
// both alive until the awaitable finishes.
boost::asio::awaitable<bool> dispatch_read_state(CoreCommand& cmd, CoreState& state) {
  switch (cmd.kind()) {
    case CommandKind::SaveDraft: {
      auto& p = cmd.as<SaveDraft>();
      // The save time comes with the payload; no clock is read here. After the moves p serves only
      // for answering, so nothing below may read the moved fields.
      auto result =
          co_await rs::save_draft(state, std::move(p.conversation), std::move(p.text), std::move(p.reply_to), p.saved_at_ms);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListDrafts: {
      auto& p = cmd.as<ListDrafts>();
      auto result = co_await rs::list_drafts(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetBookmark: {
      auto& p = cmd.as<SetBookmark>();
      // p.on is passed through without a branch, so both of its values take this same path, and
      // the note goes along either way.
      auto result = co_await rs::set_bookmark(state, std::move(p.conversation), std::move(p.message_id), p.on,
                                              p.saved_at_ms, std::move(p.note));
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListBookmarks: {
      auto& p = cmd.as<ListBookmarks>();
      auto result = co_await rs::list_bookmarks(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::SetReadCursor: {
      auto& p = cmd.as<SetReadCursor>();
      // The position is not compared with an earlier one: 500 after 900 is forwarded just the
      // same.
      auto result = co_await rs::set_read_cursor(state, std::move(p.conversation), p.last_read_ms);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListReadCursors: {
      auto& p = cmd.as<ListReadCursors>();
      auto result = co_await rs::list_read_cursors(state);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListReadReceipts: {
      auto& p = cmd.as<ListReadReceipts>();
      auto result = co_await rs::list_read_receipts(state, std::move(p.conversation));
      // Turns the fetched records into views, keeping their order and count: two receipts give two
      // views, and an empty list gives an empty one.
      answer_result(p, std::move(result), [](std::vector<proto::ReadReceipt>&& receipts) {
        std::vector<ReadReceiptView> out;
        out.reserve(receipts.size());
        for (proto::ReadReceipt& r : receipts) out.push_back(ReadReceiptView{std::move(r.user), r.last_read_ms});
        return out;
      });
      break;
    }
    case CommandKind::SetConversationArchived: {
      auto& p = cmd.as<SetConversationArchived>();
      auto result =
          co_await rs::set_conversation_archived(state, std::move(p.conversation), p.archived, p.archived_at_ms);
      answer_result(p, std::move(result));
      break;
    }
    case CommandKind::ListArchivedConversations: {
      auto& p = cmd.as<ListArchivedConversations>();
      auto result = co_await rs::list_archived_conversations(state);
      answer_result(p, std::move(result));
      break;
    }
    default:
      // Nothing has been moved out of cmd or answered here, so the caller still holds the whole
      // command.
      co_return false;
  }
  co_return true;
}

}  // namespace velnor::dispatch
