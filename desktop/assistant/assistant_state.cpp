/*
 * Creates the assistant's shared state and implements its locked operations. Settings arrive from
 * the caller or from assistant.json and seed the fields before anyone can share them; from then on
 * each access goes through the lock in `fields_`, and callers receive copies.
 */
#include "desktop/assistant/assistant_state.h"

#include "desktop/assistant/assistant_config_file.h"

namespace velnor {
namespace {

// The flag is copied before `config` is moved away; status and settings thus start in agreement.
AssistantFields initial_fields(AssistantConfig config) {
  AssistantFields f;
  f.status.is_enabled = config.is_enabled;
  f.config = std::move(config);
  return f;
}

// Makes room before adding, so the list never exceeds `cap`, even briefly: at 200 of 200 it drops
// to 199, then returns to 200. `cap` must be at least 1.
template <class T>
void push_capped(std::deque<T>& list, T item, std::size_t cap) {
  while (list.size() >= cap) list.pop_front();
  list.push_back(std::move(item));
}

}  // namespace

AssistantState::AssistantState(AssistantConfig config, std::filesystem::path data_dir,
                               std::filesystem::path session_base_dir)
    : data_dir_(std::move(data_dir)),
      session_base_dir_(std::move(session_base_dir)),
      fields_(initial_fields(std::move(config))) {}

AssistantConfig AssistantState::config_snapshot() const {
  // The lambda returns by value, so the copy is finished while the lock is still held.
  return fields_.with([](const AssistantFields& f) { return f.config; });
}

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

// Leaves both folders empty, unlike the overload below.
std::unique_ptr<AssistantState> init_assistant_state(AssistantConfig loaded) {
  return std::make_unique<AssistantState>(std::move(loaded));
}

std::unique_ptr<AssistantState> init_assistant_state(const std::filesystem::path& data_dir,
                                                     const std::filesystem::path& session_base_dir) {
  return std::make_unique<AssistantState>(desktop::load_assistant_config(data_dir), data_dir, session_base_dir);
}

}  // namespace velnor
