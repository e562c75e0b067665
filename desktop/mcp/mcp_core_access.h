#pragma once
// How an MCP tool reaches the core: the sender of the running core, and the two look-ups that several
// tools make before their own commands (a conversation's kind, the active workspace). Every command goes
// through the request helpers, so a tool sees the core's own error texts and the queue's.

#include <string>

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

/// The id of the active workspace, from the core's workspace list.
boost::asio::awaitable<Result<std::string, std::string>> active_workspace_for_mcp(const CoreCommandSender& sender);

}  // namespace velnor::desktop
