/*
 * Reads and writes the small JSON records carried inside message content. Reading goes from a
 * read_* function through read_record into json::from_text, which is steered by the Record tables.
 * Writing takes two routes: the history bundle and request go through those same tables, while the
 * plugin envelope and forward origin are put together by hand with json::Writer. A change to a
 * table therefore reaches only the table-driven writers.
 */
#include "core/content/sub_records.h"

#include "base/text.h"
#include "core/content/content_json.h"
#include "json/record.h"

namespace velnor::json {

// Serves reading only; write_plugin_envelope spells out its keys itself, so a new member has to be
// added in both places.
template <>
struct Record<PluginEnvelope> {
  static constexpr std::string_view expecting = "struct PluginEnvelope";
  // Positional order; the writer puts the keys in byte order instead.
  static constexpr Field<PluginEnvelope> fields[] = {field<&PluginEnvelope::id>("id"),
                                                     field<&PluginEnvelope::to>("to"),
                                                     field<&PluginEnvelope::payload>("payload")};
};

namespace {
// Message lists are read straight from the text by the WireMessage list reader; bundles are never read
// from a built value.
constexpr Field<HistoryBundle> messages_field{
    "messages", true,
    +[](Reader& s, HistoryBundle& b) -> Result<void, Error> {
      auto t = s.peek();
      if (!t) return unexpected(std::move(t).error());
      if (*t != Type::Array) return unexpected(type_error(s, "a sequence"));
      // The list reader starts inside the array, so the opening bracket is consumed first. Nothing
      // here closes the array, which leaves the closing bracket to the list reader.
      if (auto r = s.begin_array(); !r) return r;
      auto list = wire_message_list_deserialize(s);
      if (!list) return unexpected(std::move(list).error());
      b.messages = std::move(*list);
      return {};
    },
    +[](ValueReader& s, HistoryBundle&) -> Result<void, Error> {
      return unexpected(s.error_here("history bundles are read from text"));
    },
    +[](Writer& w, const HistoryBundle& b) {
      // Bundles can be large: the records go straight into the output after the opening bracket.
      w.raw("[");
      for (std::size_t i = 0; i < b.messages.size(); ++i) {
        // The elements are appended to the output text directly, so the commas are placed by hand:
        // two messages give [m0,m1] and none gives [].
        if (i != 0) w.out() += ',';
        wire_message_serialize(b.messages[i], w.out());
      }
      w.out() += ']';
    }};
}  // namespace

template <>
struct Record<HistoryBundle> {
  static constexpr std::string_view expecting = "struct HistoryBundle";
  static constexpr Field<HistoryBundle> fields[] = {required<&HistoryBundle::conv>("conv"), messages_field};
};

template <>
struct Record<HistoryRequest> {
  static constexpr std::string_view expecting = "struct HistoryRequest";
  static constexpr Field<HistoryRequest> fields[] = {field<&HistoryRequest::conv>("conv")};
};

}  // namespace velnor::json

namespace velnor {
namespace {

// The three readers share this path so that the depth limit and the redaction of errors hold for
// each of them.
template <class T>
Result<T, json::Error> read_record(std::string_view text) {
  auto r = json::from_text<T>(text, json::kRecordMaxDepth);
  if (!r) return unexpected(content_json::redact(std::move(r).error()));
  return r;
}

}  // namespace

std::string write_plugin_envelope(const PluginEnvelope& env) {
  std::string out;
  json::Writer(out).begin_object().key("id").string(env.id).key("payload").string(env.payload).key("to").string(
      env.to).end_object();
  return out;
}

Result<PluginEnvelope, json::Error> read_plugin_envelope(std::string_view text) {
  return read_record<PluginEnvelope>(text);
}

void message_bundle_serialize(const HistoryBundle& bundle, std::string& out) { json::write(out, bundle); }

std::string backup_bundle_to_json(const HistoryBundle& bundle) {
  std::string out;
  message_bundle_serialize(bundle, out);
  return out;
}

Result<HistoryBundle, json::Error> read_history_bundle(std::string_view text) {
  return read_record<HistoryBundle>(text);
}

std::string conv_payload_serialize(const HistoryRequest& req) { return json::to_text(req); }

Result<HistoryRequest, json::Error> read_history_request(std::string_view text) {
  return read_record<HistoryRequest>(text);
}

std::string write_forward_origin(const ForwardOrigin& fwd) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  if (fwd.origin) {
    // Trimming comes before the cut, so surrounding blanks do not use up the 64 scalars: three
    // spaces and a 70-scalar name keep the name's first 64.
    const std::string_view name = trim(*fwd.origin);
    if (!name.empty()) w.key("origin").string(first_scalars(name, kForwardOriginNameScalars));
  }
  w.key("sender").string(fwd.sender).key("sent_at").i64(fwd.sent_at).end_object();
  return out;
}

}  // namespace velnor
