#pragma once
// How an MCP tool reaches the core: the sender of the running core, and the look-ups that several tools
// make before their own commands (a conversation's kind and where its messages are read, the active
// workspace). Every command goes through the request helpers, so a tool sees the core's own error texts
// and the queue's.

#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "native/commands/core_command.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// The text of a tool call that comes before setup has registered AppState.
inline constexpr std::string_view kMcpStillStarting = "Velnor is still starting — try again shortly";

/// A sender on the running core's queue; kMcpStillStarting before AppState is registered, else what
/// AppState::core_sender answers ("no server configured — set your server URL first" without a core).
Result<CoreCommandSender, std::string> core_handle_for_mcp(platform::App& app);

/// The kind of the conversation `conv` as the cached snapshot holds it ("open" for an open channel); the
/// empty text when the snapshot does not know it.
boost::asio::awaitable<Result<std::string, std::string>> conversation_kind_for_mcp(const CoreCommandSender& sender,
                                                                                   std::string conv);

/// Whether the messages of `conv` are the server's to page: an open channel by its kind, or by its id
/// ("open:") while this device's conversation list does not hold it yet (one the user has not joined, or
/// joined a moment ago).
bool is_open_channel_for_mcp(std::string_view conv, std::string_view kind) noexcept;

/// Where a tool reads a conversation's messages from.
enum class McpHistory { Server, Store };

/// The text of a conversation id that neither this device nor the open channels know.
inline constexpr std::string_view kUnknownConversation =
    "unknown conversation id — list_conversations gives the user's conversations and list_open_channels "
    "the open channels";

/// Where the messages of `conv` are read: the server's history for an open channel, this device's store
/// for a conversation the snapshot or the stored conversation order holds, and kUnknownConversation for
/// any other id, so that a mistyped id never reads as an empty conversation.
boost::asio::awaitable<Result<McpHistory, std::string>> history_source_for_mcp(const CoreCommandSender& sender,
                                                                              std::string conv);

/// The text of a join_open whose id names no open channel.
inline constexpr std::string_view kUnknownOpenChannel =
    "unknown open channel id — list_open_channels gives the open channels the user can join";
/// The text of a read of an open channel that the user has not joined and whose server will not page it.
inline constexpr std::string_view kJoinOpenChannelFirst =
    "the user hasn't joined that open channel — join it with join_open first, then read it";

/// Whether `conv` is one of the organisation's open channels, joined or not, as the server lists them.
boost::asio::awaitable<Result<bool, std::string>> is_listed_open_channel(const CoreCommandSender& sender,
                                                                         std::string conv);

/// The error of a read of the open channel `conv` that failed with `error`: for a channel this device has
/// not joined, kJoinOpenChannelFirst when the server lists it and kUnknownConversation when it does not;
/// otherwise, or when that cannot be told, `error` as it stands.
boost::asio::awaitable<std::string> open_read_error(const CoreCommandSender& sender, std::string conv,
                                                    std::string error);

/// The id of the active workspace, from the core's workspace list.
boost::asio::awaitable<Result<std::string, std::string>> active_workspace_for_mcp(const CoreCommandSender& sender);

}  // namespace velnor::desktop
