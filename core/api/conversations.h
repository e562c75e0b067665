#pragma once
// Conversation operations of the core.

#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::conversations {

/// The stored conversation ids in the order they were first added; the store's error unchanged.
boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_conversation_order(CoreState& state);

}  // namespace velnor::api::conversations
