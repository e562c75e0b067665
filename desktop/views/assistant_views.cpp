/*
 * Copies the assistant's state out for the interface and puts the user's conversation directory
 * into it. Both ways go through AssistantState::with, whose callback does nothing but copy or
 * swap; the JSON text is made from the finished copy, after the callback has returned.
 */
#include "desktop/views/assistant_views.h"

#include "desktop/views/view_records.h"

namespace velnor::desktop {

AssistantPanel copy_assistant_panel(const AssistantState& state) {
  return state.with([](const AssistantFields& f) {
    return AssistantPanel{f.config, f.status, std::vector<LogEntry>(f.log.begin(), f.log.end()),
                          std::vector<ChatMessage>(f.chat.begin(), f.chat.end())};
  });
}

std::string assistant_panel_serialize(const AssistantPanel& panel) { return json::to_text(panel); }

void update_assistant_directory(AssistantState* state, std::string_view self_user_id,
                                const std::vector<ConvMetaView>& conversations) {
  if (state == nullptr) return;
  AssistantDirectory fresh;
  fresh.self_user_id = self_user_id;
  fresh.conversation_directory.reserve(conversations.size());
  for (const ConvMetaView& c : conversations)
    fresh.conversation_directory.insert_or_assign(c.id, DirectoryEntry{c.name, c.kind});
  // From here `fresh` holds the old directory, so its destructor at the end of the function does
  // the freeing.
  state->with([&](AssistantFields& f) { std::swap(f.directory, fresh); });
}

}  // namespace velnor::desktop
