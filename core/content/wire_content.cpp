/*
 * Turns WireContent records into JSON bodies and bodies back into records. The Record table drives
 * strict reading, while build_wire_content names the fields itself, so the two lists have to be
 * kept in step by hand. Receiving runs from parse_wire_content through parse_wire_content_json and
 * read_wire_content, then decoded_content changes the strict record into the receiver's form. A
 * body that fails the strict reading is kept as plain text instead.
 */
#include "core/content/wire_content.h"

#include "base/text.h"
#include "core/content/content_json.h"
#include "core/content/field_writers.h"
#include "json/record.h"

namespace velnor::json {
namespace {
// The fields after `text` live in ContentFields, which WireContent shares with DecodedContent.
template <auto M>
constexpr Field<WireContent> base(std::string_view key) {
  return content_json::base_field<M, WireContent>(key);
}
}  // namespace

template <>
struct Record<WireContent> {
  using W = WireContent;
  using F = ContentFields;
  static constexpr std::string_view expecting = "struct WireContent";
  // Row order is the element order of the positional-array form, so a row put in the middle would
  // shift the meaning of the elements after it.
  static constexpr Field<W> fields[] = {
      field<&W::v>("v"),
      field<&W::id>("id"),
      required<&W::text>("text"),
      base<&F::reply_to>("reply_to"),
      base<&F::react_target>("react_target"),
      base<&F::react_remove>("react_remove"),
      base<&F::edit_target>("edit_target"),
      base<&F::delete_target>("delete_target"),
      base<&F::attachment>("attachment"),
      base<&F::meeting>("meeting"),
      base<&F::link_preview>("link_preview"),
      base<&F::is_action>("is_action"),
      base<&F::expire_after_ms>("expire_after_ms"),
      base<&F::expire_timer_ms>("expire_timer_ms"),
      base<&F::forwarded_from>("forwarded_from"),
      base<&F::typing>("typing"),
      base<&F::plugin>("plugin"),
      base<&F::poll>("poll"),
      base<&F::note>("note"),
      base<&F::artifact>("artifact"),
      base<&F::settings_sync>("settings_sync"),
      base<&F::history_sync>("history_sync"),
      base<&F::history_request>("history_request"),
      base<&F::trust_sync>("trust_sync"),
      base<&F::identity_provision>("identity_provision"),
  };
  // Three own fields plus the 22 of ContentFields make 25. The check catches a changed count but
  // not swapped rows.
  static_assert(std::size(fields) == 25);
};

}  // namespace velnor::json

namespace velnor {
namespace {

/// The format version every writer puts down.
constexpr std::uint8_t kContentVersion = 1;

void text_if(json::Writer& w, std::string_view key, const std::optional<std::string>& v) {
  if (v) write_str_field_a(w, key, v);
}
void flag_if(json::Writer& w, std::string_view key, bool v) {
  if (v) w.key(key).boolean(true);
}
// Presence decides, not the value: an expiry of 0 is still written as 0, and only an absent one
// leaves the key out.
void int_if(json::Writer& w, std::string_view key, const std::optional<std::int64_t>& v) {
  if (v) w.key(key).i64(*v);
}

}  // namespace

std::string build_wire_content(const WireContent& c) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  // The constant is written rather than c.v, so a record read with another version goes out again
  // as version 1.
  write_u8_field(w, "v", kContentVersion);
  w.key("id").string(c.id);
  w.key("text").string(c.text);
  text_if(w, "reply_to", c.reply_to);
  text_if(w, "react_target", c.react_target);
  flag_if(w, "react_remove", c.react_remove);
  text_if(w, "edit_target", c.edit_target);
  text_if(w, "delete_target", c.delete_target);
  text_if(w, "attachment", c.attachment);
  text_if(w, "meeting", c.meeting);
  text_if(w, "link_preview", c.link_preview);
  flag_if(w, "is_action", c.is_action);
  int_if(w, "expire_after_ms", c.expire_after_ms);
  int_if(w, "expire_timer_ms", c.expire_timer_ms);
  text_if(w, "forwarded_from", c.forwarded_from);
  flag_if(w, "typing", c.typing);
  text_if(w, "plugin", c.plugin);
  text_if(w, "poll", c.poll);
  text_if(w, "note", c.note);
  text_if(w, "artifact", c.artifact);
  text_if(w, "settings_sync", c.settings_sync);
  text_if(w, "history_sync", c.history_sync);
  text_if(w, "history_request", c.history_request);
  text_if(w, "trust_sync", c.trust_sync);
  if (c.identity_provision) write_identity_provision(w, "identity_provision", c.identity_provision);
  w.end_object();
  // The writer cannot fail; were it ever to, the text alone would keep the message deliverable.
  return out;
}

Result<WireContent, json::Error> read_wire_content(json::Reader& reader) {
  WireContent c;
  if (auto r = json::decode(reader, c); !r) return unexpected(content_json::redact(std::move(r).error()));
  return c;
}

Result<WireContent, json::Error> parse_wire_content_json(std::string_view body) {
  json::Reader reader(body, json::kRecordMaxDepth);
  auto c = read_wire_content(reader);
  if (!c) return c;
  // read_wire_content stops after the record, so finish is what turns down a body such as
  // {"text":"a"} followed by more text.
  if (auto end = reader.finish(); !end) return unexpected(std::move(end).error());
  return c;
}

DecodedContent decoded_content(WireContent content) {
  DecodedContent out;
  // Only the ContentFields part is moved here; id and text belong to the derived types and stay
  // intact for the steps below.
  static_cast<ContentFields&>(out) = std::move(static_cast<ContentFields&>(content));
  if (!content.id.empty()) out.id = std::move(content.id);
  out.text = std::move(content.text);
  return out;
}

DecodedContent parse_wire_content(std::string_view body) {
  auto c = parse_wire_content_json(body);
  // Any strict failure takes this path: {"id":"x"} lacks the required text, so the whole body
  // becomes the text and id stays absent.
  if (!c) {
    DecodedContent out;
    out.text = utf8_lossy(body);
    return out;
  }
  return decoded_content(std::move(*c));
}

}  // namespace velnor
