#include "desktop/assistant/assistant_state.h"

namespace velnor {
namespace {

AssistantFields initial_fields(AssistantConfig config) {
  AssistantFields f;
  f.status.is_enabled = config.is_enabled;
  f.config = std::move(config);
  return f;
}

template <class T>
void push_capped(std::deque<T>& list, T item, std::size_t cap) {
  while (list.size() >= cap) list.pop_front();
  list.push_back(std::move(item));
}

}  // namespace

AssistantState::AssistantState(AssistantConfig config) : fields_(initial_fields(std::move(config))) {}

Status AssistantState::append_log(LogEntry entry) {
  return fields_.with([&](AssistantFields& f) {
    push_capped(f.log, std::move(entry), kAssistantLogCap);
    return f.status;
  });
}

Status AssistantState::append_chat(ChatMessage message) {
  return fields_.with([&](AssistantFields& f) {
    push_capped(f.chat, std::move(message), kAssistantChatCap);
    return f.status;
  });
}

std::unique_ptr<AssistantState> init_assistant_state(AssistantConfig loaded) {
  return std::make_unique<AssistantState>(std::move(loaded));
}

}  // namespace velnor
