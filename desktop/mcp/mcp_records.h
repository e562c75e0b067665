#pragma once
// The records the MCP tools answer with, built from the core's records, and the paging cursors of
// read_messages. A timeline read whole is folded into its visible messages by the core's rule
// (fold_timeline, core/message_authorship.h). Objects are JSON values, written with their keys in ascending byte order.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/conv_meta.h"
#include "core/message_authorship.h"
#include "core/records/workspace_info.h"
#include "core/wire_message.h"
#include "json/value.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

/// A message as a client sees it: {id, sender, body, sent_at_ms, reply_to, is_action, has_attachment,
/// has_meeting, unverified}; no other field of the record reaches the client. `unverified` is the record's
/// own mark (the window's too): true when the sending device had no attested owner, so that `sender` is
/// only what the server named. Every message row of every tool is written here.
json::Value mcp_message_json(const WireMessage& m);
/// The message with the conversation it belongs to, as `conversation_id`.
json::Value mcp_search_hit_json(std::string_view conversation, const WireMessage& m);
/// mcp_message_json of every message, in order.
json::Value mcp_message_list_json(const std::vector<WireMessage>& messages);

/// The text of every refused paging cursor.
inline constexpr std::string_view kInvalidCursor =
    "invalid cursor — pass the next_cursor value from the previous read_messages result for this conversation";
/// The cursor prefix of conversations read from this device's store, and of open channels.
inline constexpr std::string_view kLocalCursor = "local";
inline constexpr std::string_view kOpenCursor = "open";

/// The number of "{prefix}:{n}": n decimal, an optional leading "+", nothing else, within 64 bits.
Result<std::uint64_t, std::string> parse_cursor(std::string_view cursor, std::string_view prefix);
/// "{prefix}:{n}".
std::string make_cursor(std::string_view prefix, std::uint64_t n);

/// The kind of an open channel, whose messages the server keeps; every other kind is read from this
/// device's store.
inline constexpr std::string_view kOpenChannelKind = "open";
/// How an open channel's id begins.
inline constexpr std::string_view kOpenChannelPrefix = "open:";

/// Whether a conversation of `kind` keeps its content end-to-end encrypted.
bool is_encrypted_kind(std::string_view kind) noexcept;

json::Value mcp_conversation_json(const ConvMeta& meta, std::optional<std::int64_t> last_read_ms);
json::Value mcp_channel_json(const ConvMeta& meta);
json::Value mcp_workspace_json(const WorkspaceInfo& info);
json::Value mcp_user_json(const proto::UserMatch& user);
json::Value mcp_bookmark_json(const proto::Bookmark& bookmark);
json::Value mcp_scheduled_json(const commands::ScheduledEntry& entry);

}  // namespace velnor::desktop
