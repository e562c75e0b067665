/*
 * Declares the coroutines that do the work of the tools, all with one signature so that
 * call_mcp_tool can await whichever one the catalog entry's run names. Both parameters are
 * references, so the app and the arguments must outlive the whole await; call_mcp_tool sees to the
 * arguments by keeping them in its own coroutine frame.
 */
#pragma once
// The bodies of the MCP tools, one per catalog entry (mcp_catalog.cpp names them). Internal to desktop/mcp/.

#include <boost/asio/awaitable.hpp>

#include "desktop/mcp/mcp_tools.h"
#include "json/value.h"
#include "platform/app/app.h"

namespace velnor::desktop {

using McpToolTask = boost::asio::awaitable<ToolOutcome>;

// Reading tools (mcp_reading_tools.cpp).
McpToolTask tool_list_conversations(platform::App& app, const json::Value& args);
McpToolTask tool_list_workspaces(platform::App& app, const json::Value& args);
McpToolTask tool_list_open_channels(platform::App& app, const json::Value& args);
McpToolTask tool_search_users(platform::App& app, const json::Value& args);
McpToolTask tool_read_messages(platform::App& app, const json::Value& args);
McpToolTask tool_read_unreads(platform::App& app, const json::Value& args);
McpToolTask tool_search_messages(platform::App& app, const json::Value& args);
McpToolTask tool_list_pinned(platform::App& app, const json::Value& args);
McpToolTask tool_list_bookmarks(platform::App& app, const json::Value& args);
McpToolTask tool_list_scheduled_messages(platform::App& app, const json::Value& args);

// The attachment reader (mcp_attachment_tool.cpp).
McpToolTask tool_read_attachment(platform::App& app, const json::Value& args);

// Acting tools (mcp_acting_tools.cpp).
McpToolTask tool_set_bookmark(platform::App& app, const json::Value& args);
// Records what it sends in McpState's sent ids, on which tool_edit_message and tool_delete_message
// depend.
McpToolTask tool_send_message(platform::App& app, const json::Value& args);
McpToolTask tool_react(platform::App& app, const json::Value& args);
// Works only on a message that the sent ids hold for that conversation; they last for this run
// only, so one sent before a restart can't be edited.
McpToolTask tool_edit_message(platform::App& app, const json::Value& args);
McpToolTask tool_delete_message(platform::App& app, const json::Value& args);
McpToolTask tool_save_draft(platform::App& app, const json::Value& args);
McpToolTask tool_schedule_message(platform::App& app, const json::Value& args);
McpToolTask tool_cancel_scheduled(platform::App& app, const json::Value& args);
McpToolTask tool_open_dm(platform::App& app, const json::Value& args);
McpToolTask tool_open_group_dm(platform::App& app, const json::Value& args);
McpToolTask tool_join_open(platform::App& app, const json::Value& args);

}  // namespace velnor::desktop
