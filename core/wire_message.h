#pragma once
// WireMessage: one entry of a conversation as the core keeps it and hands it to the shell: a message a user
// wrote, a reaction, edit or deletion naming another message, or a system entry. JSON-text fields are opaque:
// carried byte for byte, never parsed here.

#include <cstdint>
#include <optional>
#include <string>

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

  friend bool operator==(const WireMessage&, const WireMessage&) = default;
};

}  // namespace velnor
