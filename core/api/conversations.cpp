#include "core/api/conversations.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_conversation_order(CoreState& state) {
  auto ids = co_await state.store->list_conversations();
  co_return ids;
}

}  // namespace velnor::api::conversations
