#pragma once
// The catalog of the event kinds the user can ask the assistant to receive. Constant data: the settings
// take a new prompt rule's default event list from it, the assistant panel hands it to the interface, and
// the event builder classifies core events by it. Lookups compare kind ids exactly (case-sensitive).

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace velnor {

namespace json {
class Writer;
}

struct EventKindInfo {
  std::string_view id;          // the `kind` of assistant events and the entries of a rule's `events`
  std::string_view label;       // short title shown in the interface
  std::string_view detail;      // description shown in the interface
  bool carries_content;         // may carry message text or an emoji (withheld unless bodies are included)
  bool is_conversation_scoped;  // belongs to one conversation (a rule's `conversations` applies)
  bool is_default_on;           // in the default `events` of a new prompt rule
};

/// The fourteen kinds, in the order of the interface's list and of default event lists.
extern const std::array<EventKindInfo, 14> EVENT_KINDS;

/// The entry of `id`, or nullptr.
const EventKindInfo* find_event_kind(std::string_view id) noexcept;

/// The ids of the default-on kinds, in catalog order.
std::vector<std::string> default_event_kinds();

/// Writes the catalog as a JSON array of objects {id, label, detail, carriesContent,
/// isConversationScoped, isDefaultOn}, in catalog order.
void serialize_event_kind(json::Writer& w);

}  // namespace velnor
