#pragma once
// Conversation operations of the core: the stored conversation order, and the shared steps of every
// operation that learns of or creates a conversation: the one converter from the server's conversation
// record to the stored one, storing it, and announcing a new conversation to the server.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/conv_meta.h"
#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::conversations {

/// The stored conversation ids in the order they were first added; the store's error unchanged.
boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_conversation_order(CoreState& state);

/// The stored record of a conversation the server describes: every field under its own name, the plugin
/// policies field for field, and neither device list (those only say what to repair and are never kept).
ConvMeta conv_meta_of(const proto::ConversationMeta& meta);

/// The one way a server conversation record enters the cache and the store: converts it, puts it in the
/// cache under its id (replacing an older entry), then writes it to the store. The cache stays updated
/// when the store write fails; the store's error is returned then.
boost::asio::awaitable<CoreResult<ConvMeta>> store_conversation_meta(CoreState& state,
                                                                      const proto::ConversationMeta& meta);

/// Announces a new conversation to the server (client request 10 with an empty topic and no members).
/// Only the send is awaited; its result is returned.
boost::asio::awaitable<CoreResult<void>> send_create_conversation(CoreState& state, std::string id, std::string kind,
                                                                   std::string name, std::string peer,
                                                                   std::string workspace_id);

/// The common start of a new secure conversation: its group (this device alone, created under the engine
/// lock), its place in the stored order, then the announcement to the server. The first failure ends it;
/// earlier steps stay done.
boost::asio::awaitable<CoreResult<void>> create_secure_conversation(CoreState& state, std::string id,
                                                                     std::string kind, std::string name,
                                                                     std::string peer, std::string workspace_id);

}  // namespace velnor::api::conversations
