/*
 * Moves the assistant's settings between disk and memory, and at start-up hands the app's managed
 * state an AssistantState built from them.
 */
#include "desktop/assistant/assistant_config_file.h"

#include "desktop/assistant/assistant_state.h"
#include "desktop/settings/settings_file.h"
#include "desktop/settings/settings_json.h"
#include "desktop/setup/setup_hooks.h"

namespace velnor::desktop {

AssistantConfig load_assistant_config(const std::filesystem::path& dir) {
  const auto text = read_settings_file(dir, kAssistantFile);
  if (!text) return AssistantConfig{};
  return assistant_config_from_text(*text);
}

Result<void, std::string> save_assistant_config(const std::filesystem::path& dir, const AssistantConfig& config) {
  return write_settings_file(dir, kAssistantFile, json::to_text(config, json::Writer::Style::Pretty));
}

void init_assistant(platform::App& app, const std::filesystem::path& data_dir) {
  // One folder serves as both data directory and session base. Shared ownership lets code holding
  // a copy of the pointer keep the state alive.
  app.state.manage(std::shared_ptr<AssistantState>(init_assistant_state(data_dir, data_dir)));
}

}  // namespace velnor::desktop
