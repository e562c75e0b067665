#pragma once
// WireContent: the JSON body of every message that travels inside a group. Ordinary messages, reactions,
// edits, deletions, signals, polls, notes, artifacts and the synchronisation between the user's own devices
// are all this one record with different fields filled. The rich parts (a poll event, a settings document,
// ...) are JSON texts of their own, carried as JSON string values.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/reader.h"

namespace velnor {

/// The fields after `v`, `id` and `text`, in the order the body writes them.
struct ContentFields {
  std::optional<std::string> reply_to;
  std::optional<std::string> react_target;
  bool react_remove = false;
  std::optional<std::string> edit_target;
  std::optional<std::string> delete_target;
  std::optional<std::string> attachment;    // JSON text from the interface, carried unchanged
  std::optional<std::string> meeting;       // JSON text from the interface, carried unchanged
  std::optional<std::string> link_preview;  // JSON text from the interface, carried unchanged
  bool is_action = false;
  std::optional<std::int64_t> expire_after_ms;
  std::optional<std::int64_t> expire_timer_ms;
  std::optional<std::string> forwarded_from;  // forward origin JSON
  bool typing = false;
  std::optional<std::string> plugin;           // PluginEnvelope JSON
  std::optional<std::string> poll;             // PollEvent JSON
  std::optional<std::string> note;             // NoteEvent JSON
  std::optional<std::string> artifact;         // ArtifactEvent JSON
  std::optional<std::string> settings_sync;    // UserSettings JSON
  std::optional<std::string> history_sync;     // HistoryBundle JSON
  std::optional<std::string> history_request;  // HistoryRequest JSON
  std::optional<std::string> trust_sync;       // TrustDoc JSON
  std::optional<std::vector<std::uint8_t>> identity_provision;  // the account identity secret
  friend bool operator==(const ContentFields&, const ContentFields&) = default;
};

/// The record as written and as read strictly.
struct WireContent : ContentFields {
  std::uint8_t v = 1;  // format version; the writer always writes 1
  std::string id;      // "msg:" id; empty for signals and synchronisation contents
  std::string text;
  friend bool operator==(const WireContent&, const WireContent&) = default;
};

/// What a receiver works with: the version is dropped and an empty or missing id is absent.
struct DecodedContent : ContentFields {
  std::optional<std::string> id;
  std::string text;
  friend bool operator==(const DecodedContent&, const DecodedContent&) = default;
};

/// The compact JSON body: "v" (always 1), "id", "text", then each other field only when present or true.
/// Never fails: should writing ever fail the body is the text alone.
std::string build_wire_content(const WireContent& content);

/// Reads one record (object or positional array) at the reader's position and leaves the reader after it.
/// Members it does not list are skipped; an optional field given as null is absent.
Result<WireContent, json::Error> read_wire_content(json::Reader& reader);

/// Reads a body strictly (object or positional-array form, nesting at most 127 levels, nothing but white
/// space after it). The error names no part of the body.
Result<WireContent, json::Error> parse_wire_content_json(std::string_view body);

/// The receiver's view of a record read strictly.
DecodedContent decoded_content(WireContent content);

/// Reads a body and never fails: a body that is not a sound record becomes its own text (invalid UTF-8
/// replaced by U+FFFD) with every other field absent, so no message is dropped.
DecodedContent parse_wire_content(std::string_view body);
inline DecodedContent parse_wire_content(std::span<const std::uint8_t> body) {
  return parse_wire_content(std::string_view(reinterpret_cast<const char*>(body.data()), body.size()));
}

}  // namespace velnor
