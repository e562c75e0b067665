#pragma once
// The setup steps whose features are not built yet. Each is called at its place in the setup sequence and
// does nothing until its feature fills it.

#include <filesystem>

#include "platform/app/app.h"

namespace velnor::desktop {

/// The notification check thread and its notification state.
void start_notification_check(platform::App& app);

/// The deep-link listener, the start-up deep-link thread and the registration of the URL scheme.
void start_deep_links(platform::App& app);

/// mcp.json: registers the MCP server's state and starts the server when the configuration enables it.
void load_mcp_config(platform::App& app, const std::filesystem::path& data_dir);

/// The assistant's state from the assistant settings of `data_dir`.
void init_assistant(platform::App& app, const std::filesystem::path& data_dir);

}  // namespace velnor::desktop
