/*
 * Answers the questions MCP tools ask about a conversation before they run their own commands, by
 * sending requests to the core and searching the replies. The kind found in the snapshot comes
 * first: it settles where messages are read, and the stored order is asked for just when the kind
 * is empty. After a failed read of an open channel, the same look-up helps to choose a clearer
 * error text.
 */
#include "desktop/mcp/mcp_core_access.h"

#include <algorithm>
#include <utility>

#include "desktop/mcp/mcp_records.h"
#include "desktop/state/app_state.h"
#include "native/commands/request_helpers.h"

namespace velnor::desktop {

Result<CoreCommandSender, std::string> core_handle_for_mcp(platform::App& app) {
  const auto state = app.state.get<AppState>();
  if (!state) return unexpected(std::string(kMcpStillStarting));
  return state->core_sender();
}

// An id the snapshot lacks is a success with an empty text, not an error, so callers must test
// both. `conv` is taken by value because the coroutine still needs it after suspending; `sender`
// is a reference and must outlive the await.
boost::asio::awaitable<Result<std::string, std::string>> conversation_kind_for_mcp(const CoreCommandSender& sender,
                                                                                   std::string conv) {
  auto snapshot = co_await request_conversation_meta_snapshot(sender);
  if (!snapshot) co_return unexpected(std::move(snapshot).error());
  const auto& metas = snapshot->conversations;
  const auto it = std::find_if(metas.begin(), metas.end(), [&](const ConvMeta& m) { return m.id == conv; });
  co_return it == metas.end() ? std::string() : it->kind;
}

// A known kind outweighs the prefix: an "open:" id whose kind is some other non-empty text is not
// an open channel.
bool is_open_channel_for_mcp(std::string_view conv, std::string_view kind) noexcept {
  return kind == kOpenChannelKind || (kind.empty() && conv.starts_with(kOpenChannelPrefix));
}

boost::asio::awaitable<Result<McpHistory, std::string>> history_source_for_mcp(const CoreCommandSender& sender,
                                                                              std::string conv) {
  auto kind = co_await conversation_kind_for_mcp(sender, conv);
  if (!kind) co_return unexpected(std::move(kind).error());
  if (is_open_channel_for_mcp(conv, *kind)) co_return McpHistory::Server;
  // A non-empty kind proves that the snapshot holds the conversation, so the stored order need not
  // be asked.
  if (!kind->empty()) co_return McpHistory::Store;
  // Not in the snapshot: a conversation of this device is still in its stored order.
  auto order = co_await request_command<commands::ListConversationOrder>(sender);
  if (!order) co_return unexpected(std::move(order).error());
  if (std::find(order->begin(), order->end(), conv) == order->end())
    co_return unexpected(std::string(kUnknownConversation));
  co_return McpHistory::Store;
}

boost::asio::awaitable<Result<bool, std::string>> is_listed_open_channel(const CoreCommandSender& sender,
                                                                         std::string conv) {
  auto listed = co_await request_list_open_channels(sender);
  if (!listed) co_return unexpected(std::move(listed).error());
  co_return std::any_of(listed->begin(), listed->end(), [&](const ConvMeta& m) { return m.id == conv; });
}

boost::asio::awaitable<std::string> open_read_error(const CoreCommandSender& sender, std::string conv,
                                                    std::string error) {
  // A channel this device has joined stays the server's to refuse, with its own reason.
  auto kind = co_await conversation_kind_for_mcp(sender, conv);
  // A failed look-up must not hide the read's own error, so that error is returned here and below.
  if (!kind || !kind->empty()) co_return error;
  auto listed = co_await is_listed_open_channel(sender, std::move(conv));
  if (!listed) co_return error;
  co_return std::string(*listed ? kJoinOpenChannelFirst : kUnknownConversation);
}

boost::asio::awaitable<Result<std::string, std::string>> active_workspace_for_mcp(const CoreCommandSender& sender) {
  auto list = co_await request_list_workspaces(sender);
  if (!list) co_return unexpected(std::move(list).error());
  co_return std::move(list->active_id);
}

}  // namespace velnor::desktop
