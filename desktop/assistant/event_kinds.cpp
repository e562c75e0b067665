/*
 * Holds the one table of event kinds and three ways of reading it: a lookup by id, the ids
 * switched on for a new rule, and the catalog as JSON. Each walks the rows from first to last, so
 * a new row reaches them without further change here. The array's size must grow with the rows:
 * too many rows fail to compile, while too few leave entries with an empty id that the lookup and
 * the JSON would still see.
 */
#include "desktop/assistant/event_kinds.h"

#include "json/writer.h"

namespace velnor {

// The detail of `focus` holds two runs of eighteen spaces; they belong to the text.
const std::array<EventKindInfo, 14> EVENT_KINDS = {{
    {"message", "New messages",
     "Any message posted to an allowed conversation (excluding ones that mention you — those arrive as @mentions).",
     true, true, true},
    {"mention", "@mentions of you",
     "A message in an allowed conversation that mentions you personally or broadcasts to the channel.",
     true, true, true},
    {"reaction", "Reactions",
     "Someone reacted to a message. The emoji is included; the reacted-to message text is not.",
     true, true, true},
    {"edit", "Message edits",
     "A message was edited. The new text is included.",
     true, true, false},
    {"delete", "Message deletions",
     "A message was deleted. Metadata only — never the deleted text.",
     false, true, false},
    {"membership", "Joins, leaves, adds and removes",
     "Channel membership changed. Metadata only.",
     false, true, true},
    {"reroute", "Rerouted and consolidated conversations",
     "A moderator moved a conversation to another public channel, or folded a run of messages into a thread. Metadata only — neither the notice's quoted synopsis of the messages nor the moderator's note crosses; you learn only that a note exists.",
     false, true, true},
    {"focus", "Published focus conversations",
     "A moderator made a held conversation visible to the whole channel (DN72).                  Metadata only — the channel, who published it and how many messages, never the                  conversation's text. Held conversations are never forwarded at all.",
     false, true, true},
    {"typing", "Typing indicators",
     "Someone started typing. High volume — usually not worth a turn.",
     false, true, false},
    {"read_receipt", "Read receipts",
     "A member's read watermark moved. Metadata only, high volume.",
     false, true, false},
    {"delivered", "Delivery acks",
     "A device acknowledged a message you sent. Metadata only, high volume.",
     false, true, false},
    {"approval", "Device-approval requests",
     "Someone is asking to add a new device to your account. Metadata only. The assistant cannot approve devices — approval is a human act (OB7).",
     false, false, false},
    {"trust", "Trust and verification changes",
     "A user or device was verified or marked distrusted. Metadata only.",
     false, false, false},
    {"settings", "Settings changed elsewhere",
     "Your settings were changed on another of your devices. Metadata only.",
     false, false, false},
}};

// Scans the table row by row and returns the address of the row itself. The pointer stays valid as
// long as the table does, and the caller must not free it.
const EventKindInfo* find_event_kind(std::string_view id) noexcept {
  for (const auto& k : EVENT_KINDS)
    if (k.id == id) return &k;
  return nullptr;
}

// Copies the ids into strings of their own, so a rule can keep and edit its list apart from the
// table. With the present rows the result is message, mention, reaction, membership, reroute,
// focus.
std::vector<std::string> default_event_kinds() {
  std::vector<std::string> ids;
  for (const auto& k : EVENT_KINDS)
    if (k.is_default_on) ids.emplace_back(k.id);
  return ids;
}

// Leaves exactly one complete array in the writer, so the caller can place it wherever a value may
// stand.
void serialize_event_kind(json::Writer& w) {
  w.begin_array();
  for (const auto& k : EVENT_KINDS) {
    w.begin_object();
    w.key("id").string(k.id);
    // The flags are written under camel-case names that differ from the field names; renaming a
    // field must leave these keys as they are.
    w.key("label").string(k.label);
    w.key("detail").string(k.detail);
    w.key("carriesContent").boolean(k.carries_content);
    w.key("isConversationScoped").boolean(k.is_conversation_scoped);
    w.key("isDefaultOn").boolean(k.is_default_on);
    w.end_object();
  }
  w.end_array();
}

}  // namespace velnor
