/*
 * Maps an event kind to its interface text by using the kind's number as a table index.
 */
#include "core/events/core_event.h"

#include <array>

namespace velnor {

namespace {
// Entry order must follow the CoreEventKind numbers. The mixed spellings are what the interface
// receives, so evening them out would change its input.
constexpr std::array<std::string_view, kCoreEventKindCount> kKindTexts = {
    "message",     "approval",         "settings",  "membership", "decorations", "typing",
    "pluginSignal", "read_receipt",    "delivered", "sent",       "approved",    "approvalResolved",
    "history",     "scheduled",        "deleted",   "readCursor", "conversationArchived",
    "orgSettings", "workspaceMembership", "trust",  "trustdoc", "notDelivered",
};
}  // namespace

std::string_view core_event_kind_text(CoreEventKind kind) noexcept {
  auto index = static_cast<std::size_t>(kind);
  return index < kKindTexts.size() ? kKindTexts[index] : std::string_view{};
}

}  // namespace velnor
