#pragma once
// server.json: the saved server endpoints, one ServerConfig {serverUrl, wsUrl, kcUrl} written
// pretty-printed in that key order.

#include <filesystem>
#include <optional>
#include <string>

#include "base/result.h"
#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

/// The record of server.json; none when the file is missing, unreadable or not a whole ServerConfig
/// (a record lacking any of the three keys counts as no record at all).
std::optional<ServerConfig> load_server_config(const std::filesystem::path& dir);

/// Writes `config` to server.json; the error is the system's text.
Result<void, std::string> save_server_config(const std::filesystem::path& dir, const ServerConfig& config);

}  // namespace velnor::desktop
