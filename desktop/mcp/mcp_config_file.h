#pragma once
// mcp.json in the application data directory: the local MCP server's settings {enabled, port, token}.
// The token is the bearer secret that local clients present, so the file is written like every file that
// holds a secret: mode 0600 and replaced whole (settings_file.h).

#include <filesystem>
#include <string>
#include <string_view>

#include "base/result.h"
#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

inline constexpr std::string_view kMcpFile = "mcp.json";

/// The settings of mcp.json in `dir`; all the defaults at once (disabled, port 41100, no token) when the
/// file is missing, unreadable or does not decode. Nothing is reported and nothing is written.
McpConfig load_mcp_config_file(const std::filesystem::path& dir);

/// Writes mcp.json as one object, pretty-printed, keys enabled, port, token; `dir` is created first (with
/// its missing parents) and ends with mode 0700. The error is the system's text.
Result<void, std::string> save_mcp_config(const std::filesystem::path& dir, const McpConfig& config);

}  // namespace velnor::desktop
