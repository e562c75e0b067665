#pragma once
// WireMessage: one entry of a conversation as the core keeps it and hands it to the shell: a message a user
// wrote, a reaction, edit or deletion naming another message, or a system entry. JSON-text fields are opaque:
// carried byte for byte, never parsed here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "json/error.h"
#include "json/reader.h"

namespace velnor {

struct WireMessage {
  std::string id;
  std::string sender;       // device id of the sender
  std::string sender_user;  // user id owning that device; empty when unknown
  std::string body;
  std::optional<std::string> reply_to;
  std::optional<std::string> react_target;
  bool react_remove = false;
  std::optional<std::string> edit_target;
  std::optional<std::string> delete_target;
  std::optional<std::string> attachment;    // JSON text
  std::optional<std::string> meeting;       // JSON text
  std::optional<std::string> link_preview;  // JSON text
  bool is_action = false;
  std::optional<std::string> forwarded_from;  // JSON text
  std::optional<std::string> system_action;
  std::optional<std::string> system_actor;
  std::optional<std::string> reroute;  // JSON text
  std::optional<std::string> focus;    // JSON text
  std::optional<std::int64_t> expire_at;
  std::optional<std::int64_t> expire_timer_ms;
  std::optional<std::string> decorations;  // JSON text
  std::optional<std::string> poll;         // PollEvent JSON
  std::optional<std::string> note;         // NoteEvent JSON
  std::optional<std::string> artifact;     // ArtifactEvent JSON
  std::optional<std::string> imported;     // JSON text
  std::int64_t sent_at = 0;
  // The sender's device had no attested owner when the message arrived: `sender_user` is only what the
  // server said (never the signed-in user), until the device's attestation attributes it.
  bool unverified = false;

  friend bool operator==(const WireMessage&, const WireMessage&) = default;
};

/// Appends the compact JSON object of `m`: all 27 keys in field order, absent optionals as null.
void wire_message_serialize(const WireMessage& m, std::string& out);

/// Reads the one value at the reader's position as a record (object or positional array form) and leaves
/// the reader after it. Keys outside the record are skipped; "id" and "sender" are required; texts of
/// fields 1 to 4 refuse null; integers must be integer tokens within i64. Errors carry the reader's
/// position.
Result<WireMessage, json::Error> wire_message_deserialize(json::Reader& reader);

/// The field number (1 to 27) of a snake_case key, exact and case-sensitive; nullopt for any other key.
std::optional<int> wire_message_field(std::string_view key) noexcept;

/// Reads records up to the closing bracket of an array whose opening bracket the caller consumed. Stops at
/// the first element that fails and returns its error; nothing read so far is kept.
Result<std::vector<WireMessage>, json::Error> wire_message_list_deserialize(json::Reader& reader);

/// A whole text holding one JSON array of records, with only white space around it.
Result<std::vector<WireMessage>, json::Error> wire_message_list_from_json(std::string_view text);

}  // namespace velnor
