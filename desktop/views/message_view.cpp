/*
 * Writes message records as compact JSON straight into a string. Each entry is written with a
 * comma before it, and the first comma is erased when the object is still empty, so one list of
 * entries serves both a message on its own and a search hit that begins with its conversation. The
 * serialize functions append to the caller's buffer; the two _json functions start a new one.
 */
#include "desktop/views/message_view.h"

#include <optional>
#include <string_view>

#include "json/writer.h"

namespace velnor::desktop {
namespace {

void key(std::string& out, std::string_view k) {
  out.push_back(',');
  json::json_write_str(out, k);
  out.push_back(':');
}

void put(std::string& out, std::string_view k, const std::string& v) {
  key(out, k);
  json::json_write_str(out, v);
}

// An empty optional still gets its key, with null as the value, so the set of keys is the same for
// every message.
void put(std::string& out, std::string_view k, const std::optional<std::string>& v) {
  key(out, k);
  if (v) json::json_write_str(out, *v);
  else out += "null";
}

// A string literal passed as `v` would pick this overload, because a pointer converts to bool
// before it converts to std::string. Pass text as a std::string.
void put(std::string& out, std::string_view k, bool v) {
  key(out, k);
  out += v ? "true" : "false";
}

void put(std::string& out, std::string_view k, const std::optional<std::int64_t>& v) {
  key(out, k);
  if (v) json::write_i64(out, *v);
  else out += "null";
}

void put(std::string& out, std::string_view k, std::int64_t v) {
  key(out, k);
  json::write_i64(out, v);
}

template <class T, class F>
void write_array(const std::vector<T>& items, std::string& out, F each) {
  out.push_back('[');
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) out.push_back(',');
    each(items[i], out);
  }
  out.push_back(']');
}

}  // namespace

// The named parameter is an lvalue, so std::move is what hands its buffer over. This works only
// while MessageView is an alias of WireMessage; a separate type would need converting element by
// element.
std::vector<MessageView> to_message_views(std::vector<WireMessage>&& records) noexcept {
  return std::move(records);
}

void wire_message_camel_serialize(const MessageView& v, std::string& out, bool after_entries) {
  // The first entry carries no comma of its own when the object is still empty.
  const std::size_t first = out.size();
  put(out, "id", v.id);
  // For `{` the value of `first` is 1: the put gives `{,"id":...` and erasing one character at 1
  // leaves `{"id":...`. Doing it now shifts only the id entry, not the whole message.
  if (!after_entries) out.erase(first, 1);
  put(out, "sender", v.sender);
  put(out, "senderUser", v.sender_user);
  put(out, "replyTo", v.reply_to);
  put(out, "reactTarget", v.react_target);
  put(out, "reactRemove", v.react_remove);
  put(out, "editTarget", v.edit_target);
  put(out, "deleteTarget", v.delete_target);
  put(out, "attachment", v.attachment);
  put(out, "meeting", v.meeting);
  put(out, "linkPreview", v.link_preview);
  put(out, "isAction", v.is_action);
  put(out, "forwardedFrom", v.forwarded_from);
  put(out, "systemAction", v.system_action);
  put(out, "systemActor", v.system_actor);
  put(out, "reroute", v.reroute);
  put(out, "focus", v.focus);
  put(out, "expireAt", v.expire_at);
  put(out, "expireTimerMs", v.expire_timer_ms);
  put(out, "decorations", v.decorations);
  put(out, "poll", v.poll);
  put(out, "note", v.note);
  put(out, "artifact", v.artifact);
  put(out, "imported", v.imported);
  put(out, "body", v.body);
  put(out, "sentAt", v.sent_at);
  put(out, "unverified", v.unverified);
}

void message_view_serialize(const MessageView& v, std::string& out) {
  out.push_back('{');
  wire_message_camel_serialize(v, out, false);
  out.push_back('}');
}

// The object already holds an entry, so true keeps the comma before the id:
// `{"conversation":"c1","id":"m1",...`.
void open_search_hit_serialize(const OpenSearchHit& hit, std::string& out) {
  out += "{\"conversation\":";
  json::json_write_str(out, hit.conversation);
  wire_message_camel_serialize(hit.message, out, true);
  out.push_back('}');
}

void message_view_list_serialize(const std::vector<MessageView>& views, std::string& out) {
  write_array(views, out, message_view_serialize);
}

void open_search_hit_list_serialize(const std::vector<OpenSearchHit>& hits, std::string& out) {
  write_array(hits, out, open_search_hit_serialize);
}

std::string message_view_list_json(const std::vector<MessageView>& views) {
  std::string out;
  out.reserve(kListResultReserve);
  message_view_list_serialize(views, out);
  return out;
}

std::string open_search_hit_list_json(const std::vector<OpenSearchHit>& hits) {
  std::string out;
  out.reserve(kListResultReserve);
  open_search_hit_list_serialize(hits, out);
  return out;
}

}  // namespace velnor::desktop
