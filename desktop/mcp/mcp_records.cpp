/*
 * Turns the core's records into the JSON objects that the tools answer with, and writes and reads
 * the text cursors used for paging. Each builder copies chosen fields into a new object; search
 * hits and message lists are both built on the single message row, so a change to that row shows
 * in all of them. The cursor functions are a pair: what make_cursor writes, parse_cursor reads
 * back, provided that both are given the same prefix.
 */
#include "desktop/mcp/mcp_records.h"

#include <charconv>
#include <utility>

namespace velnor::desktop {

namespace {

// An absent text becomes null, which stays distinct from an empty string.
json::Value mcp_optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value mcp_text_list(const std::vector<std::string>& texts) {
  json::Value out = json::Value::array();
  for (const auto& t : texts) out.push_back(t);
  return out;
}

}  // namespace

json::Value mcp_message_json(const WireMessage& m) {
  json::Value o = json::Value::object();
  o.set("id", m.id);
  o.set("sender", m.sender_user);
  o.set("body", m.body);
  o.set("sent_at_ms", m.sent_at);
  o.set("reply_to", mcp_optional_text(m.reply_to));
  o.set("is_action", m.is_action);
  // Only the presence of an attachment or a meeting is told, not its content.
  o.set("has_attachment", m.attachment.has_value());
  o.set("has_meeting", m.meeting.has_value());
  // The sender's device had no attested owner: `sender` is only the server's word for who wrote it.
  o.set("unverified", m.unverified);
  return o;
}

json::Value mcp_search_hit_json(std::string_view conversation, const WireMessage& m) {
  // Starts from the plain message row, so a hit has the same keys as a listed message plus the
  // conversation's id.
  json::Value o = mcp_message_json(m);
  o.set("conversation_id", conversation);
  return o;
}

json::Value mcp_message_list_json(const std::vector<WireMessage>& messages) {
  json::Value out = json::Value::array();
  for (const auto& m : messages) out.push_back(mcp_message_json(m));
  return out;
}

Result<std::uint64_t, std::string> parse_cursor(std::string_view cursor, std::string_view prefix) {
  const auto refuse = [] { return unexpected(std::string(kInvalidCursor)); };
  // The length is tested first, which keeps the index of the colon in range. "local:" passes this
  // line and is refused below for having no digits.
  if (cursor.size() <= prefix.size() || !cursor.starts_with(prefix) || cursor[prefix.size()] != ':') return refuse();
  std::string_view digits = cursor.substr(prefix.size() + 1);
  // std::from_chars takes no leading plus, so one is removed by hand; a second one is refused, as
  // is a minus, because the target is unsigned.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return refuse();
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
  // The error code catches a number over 18446744073709551615, and the end pointer catches
  // trailing text: "local:12x" stops at the x and is refused.
  if (ec != std::errc() || end != digits.data() + digits.size()) return refuse();
  return n;
}

std::string make_cursor(std::string_view prefix, std::uint64_t n) {
  return std::string(prefix) + ":" + std::to_string(n);
}

// Only the two named kinds count as unencrypted, so any unknown kind is reported as encrypted.
// This is not the test for where messages are kept: "unsecured_dm" is unencrypted, yet is not an
// open channel.
bool is_encrypted_kind(std::string_view kind) noexcept { return kind != "open" && kind != "unsecured_dm"; }

json::Value mcp_conversation_json(const ConvMeta& meta, std::optional<std::int64_t> last_read_ms) {
  json::Value o = json::Value::object();
  o.set("id", meta.id);
  o.set("kind", meta.kind);
  o.set("name", meta.name);
  o.set("topic", meta.topic);
  o.set("members", mcp_text_list(meta.member_users));
  o.set("workspace_id", meta.workspace_id);
  o.set("encrypted", is_encrypted_kind(meta.kind));
  o.set("last_read_ms", last_read_ms ? json::Value(*last_read_ms) : json::Value(nullptr));
  return o;
}

json::Value mcp_channel_json(const ConvMeta& meta) {
  json::Value o = json::Value::object();
  o.set("id", meta.id);
  o.set("name", meta.name);
  o.set("topic", meta.topic);
  o.set("workspace_id", meta.workspace_id);
  // Only the number of members is given here, while mcp_conversation_json lists them.
  o.set("member_count", meta.member_users.size());
  return o;
}

json::Value mcp_workspace_json(const WorkspaceInfo& info) {
  json::Value o = json::Value::object();
  o.set("id", info.id);
  o.set("slug", info.slug);
  o.set("name", info.name);
  o.set("your_role", info.your_role);
  return o;
}

json::Value mcp_user_json(const proto::UserMatch& user) {
  json::Value o = json::Value::object();
  o.set("user_id", user.user_id);
  o.set("display_name", user.display_name);
  return o;
}

json::Value mcp_bookmark_json(const proto::Bookmark& bookmark) {
  json::Value o = json::Value::object();
  o.set("conversation_id", bookmark.conversation);
  o.set("message_id", bookmark.message_id);
  o.set("saved_at_ms", bookmark.saved_at_ms);
  o.set("note", bookmark.note);
  return o;
}

json::Value mcp_scheduled_json(const commands::ScheduledEntry& entry) {
  json::Value o = json::Value::object();
  o.set("scheduled_id", entry.id);
  o.set("conversation_id", entry.conversation);
  o.set("text", entry.text);
  o.set("reply_to", entry.reply_to);
  o.set("send_at_ms", entry.send_at_ms);
  o.set("created_at_ms", entry.created_at_ms);
  o.set("server_held", entry.server_held);
  return o;
}

}  // namespace velnor::desktop
