#pragma once
// The per-user conversation state the server keeps for all of the user's devices: drafts, bookmarks,
// read cursors, read receipts and archived conversations. The core keeps none of it. The writes send one
// request and wait for nothing (what the server answers stays among the inbound frames); the listings
// send one request and wait for one list reply.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/records/workspace_admin_records.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::notifications {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

// Writes: success once the transport took the request, the send's error otherwise.
Op<void> save_draft(CoreState& state, std::string conversation, std::string text, std::string reply_to,
                    std::int64_t saved_at_ms);
Op<void> set_bookmark(CoreState& state, std::string conversation, std::string message_id, bool on,
                      std::int64_t saved_at_ms, std::string note);
Op<void> set_read_cursor(CoreState& state, std::string conversation, std::int64_t last_read_ms);
Op<void> set_conversation_archived(CoreState& state, std::string conversation, bool archived,
                                   std::int64_t archived_at_ms);

// Listings, each the server's list in its order.
Op<std::vector<proto::Draft>> list_drafts(CoreState& state);
Op<std::vector<proto::Bookmark>> list_bookmarks(CoreState& state);
Op<std::vector<proto::ReadCursor>> list_read_cursors(CoreState& state);
/// Only the receipt list of `conversation` (compared byte for byte) is the answer.
Op<std::vector<proto::ReadReceipt>> list_read_receipts(CoreState& state, std::string conversation);
/// Every entry, whatever its `archived` flag says.
Op<std::vector<ArchivedConversationView>> list_archived_conversations(CoreState& state);

}  // namespace velnor::api::notifications
