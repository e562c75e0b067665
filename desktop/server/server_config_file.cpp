/*
 * Loads and saves the endpoint record through the shared settings-file helpers; loading turns a
 * failed read and a failed parse into the same empty answer, while saving passes the writer's
 * error on.
 */
#include "desktop/server/server_config_file.h"

#include "desktop/settings/settings_file.h"
#include "desktop/settings/settings_json.h"

namespace velnor::desktop {

std::optional<ServerConfig> load_server_config(const std::filesystem::path& dir) {
  const auto text = read_settings_file(dir, kServerFile);
  if (!text) return std::nullopt;
  auto config = read_server_config(*text);
  if (!config) return std::nullopt;
  return std::move(*config);
}

Result<void, std::string> save_server_config(const std::filesystem::path& dir, const ServerConfig& config) {
  return write_settings_file(dir, kServerFile, json::to_text(config, json::Writer::Style::Pretty));
}

}  // namespace velnor::desktop
