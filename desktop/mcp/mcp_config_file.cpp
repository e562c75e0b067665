/*
 * Loads and saves the MCP settings through the settings-file helpers; a failed load becomes the
 * defaults, while a failed save hands its error to the caller.
 */
#include "desktop/mcp/mcp_config_file.h"

#include "desktop/settings/settings_file.h"
#include "desktop/settings/settings_json.h"
#include "native/sqlcipher/whole_file.h"

namespace velnor::desktop {

McpConfig load_mcp_config_file(const std::filesystem::path& dir) {
  const auto text = read_settings_file(dir, kMcpFile);
  if (!text) return {};
  auto config = read_mcp_config(*text);
  // Text that does not decode counts as a missing file: none of its fields is kept.
  return config ? std::move(*config) : McpConfig{};
}

Result<void, std::string> save_mcp_config(const std::filesystem::path& dir, const McpConfig& config) {
  // The folder that holds the bearer token is this user's alone.
  if (auto made = native::make_private_dir(dir); !made) return made;
  return write_settings_file(dir, kMcpFile, json::to_text(config, json::Writer::Style::Pretty));
}

}  // namespace velnor::desktop
