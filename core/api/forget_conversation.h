#pragma once
// Forgetting a conversation on this device: its stored history and records, its MLS group state, its
// cached metadata and its backup bookkeeping. Used once the server has let the user go (leave, delete)
// and when the server tells us a conversation is gone.
//
// Threading: on the core actor thread; the engine lock and the cache lock are held for one call each.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::conversations {

/// Deletes the conversation's stored messages, order entry, timer, metadata, scheduled sends, waiting
/// messages and notices of messages not delivered, in one transaction (the store's failure ends it, and
/// nothing is removed), then drop_local_conversation_state.
boost::asio::awaitable<CoreResult<void>> forget_conversation_locally(CoreState& state, std::string conv);

/// What forgetting does beyond the store: the waiting messages of `conv` are forgotten in memory, their
/// text wiped, the MLS group state of `conv` is deleted, its cached metadata entry removed and its backup
/// bookkeeping dropped. Reports nothing.
boost::asio::awaitable<void> drop_local_conversation_state(CoreState& state, std::string conv);

}  // namespace velnor::api::conversations
