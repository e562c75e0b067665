#include "desktop/mcp/mcp_state.h"

#include <memory>
#include <utility>

#include "desktop/mcp/mcp_config_file.h"
#include "desktop/setup/setup_hooks.h"

namespace velnor::desktop {

McpStatus mcp_status_snapshot(const McpState& state) {
  McpStatus status;
  state.config().with([&](const McpConfig& c) {
    status.enabled = c.enabled;
    status.port = c.port;
    status.token = c.token;
  });
  state.server().with([&](const std::optional<RunningServer>& server) {
    status.running = server.has_value();
    status.last_error = state.last_error().get();
  });
  return status;
}

Result<McpStatus, std::string> regenerate_mcp_token(McpState& state, const RandomFill& fill) {
  auto changed = state.config().with([&](McpConfig& c) -> Result<void, std::string> {
    auto token = generate_mcp_token(fill);
    if (!token) return unexpected(std::move(token).error());
    c.token = std::move(*token);
    return save_mcp_config(state.data_dir(), c);
  });
  if (!changed) return unexpected(std::move(changed).error());
  return mcp_status_snapshot(state);
}

void load_mcp_config(platform::App& app, const std::filesystem::path& data_dir) {
  auto state = std::make_shared<McpState>(data_dir, load_mcp_config_file(data_dir));
  const bool enabled = state->config().get().enabled;
  app.state.manage(std::move(state));
  if (enabled) start_mcp_server_on_launch(app);
}

}  // namespace velnor::desktop
