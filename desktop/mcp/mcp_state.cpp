/*
 * Keeps the MCP server's settings, the record of its running listener and its last error in step.
 * Changes are made to the configuration and saved first; the listener is then started or stopped
 * to match, and the caller gets a fresh status. At launch the saved settings are loaded into the
 * app's state, and the listener is started if they enable it.
 */
#include "desktop/mcp/mcp_state.h"

#include <memory>
#include <utility>

#include "desktop/mcp/mcp_config_file.h"
#include "desktop/mcp/mcp_listener.h"

namespace velnor::desktop {

// The configuration and the listener's record are read one after the other, so a change made
// between the two can show in only one of them.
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
    // A failed generation leaves the old token in place and saves nothing.
    if (!token) return unexpected(std::move(token).error());
    c.token = std::move(*token);
    return save_mcp_config(state.data_dir(), c);
  });
  if (!changed) return unexpected(std::move(changed).error());
  // Taken after the `with` above has ended, because the snapshot enters the configuration's `with`
  // itself.
  return mcp_status_snapshot(state);
}

Result<McpStatus, std::string> configure_mcp_server(platform::App& app, McpState& state, bool enabled,
                                                    std::uint16_t port, const RandomFill& fill) {
  constexpr std::uint16_t kLowestPort = 1024;
  if (enabled && port < kLowestPort) return unexpected(std::string(kMcpPortRange));
  auto saved = state.config().with([&](McpConfig& c) -> Result<void, std::string> {
    c.enabled = enabled;
    // Turning the server off with a port below 1024 keeps the stored one: disabled with port 0, a
    // configured 41100 remains.
    if (port >= kLowestPort) c.port = port;
    // An existing token is kept, so clients set up with it go on working when the server is turned
    // on again.
    if (enabled && c.token.empty()) {
      auto token = generate_mcp_token(fill);
      if (!token) return unexpected(std::move(token).error());
      c.token = std::move(*token);
    }
    return save_mcp_config(state.data_dir(), c);
  });
  if (!saved) return unexpected(std::move(saved).error());
  if (enabled) {
    // Runs after the new port is in the configuration, since the listener is matched to the
    // configured port.
    if (auto started = start_mcp_server(app); !started) {
      // The text is copied here and moved only in the return below; the order matters.
      record_failed_mcp_start(state, started.error());
      return unexpected(std::move(started).error());
    }
  } else {
    take_mcp_server_handle(state);
    // A server turned off on request has no failure to report, so an older error is cleared.
    state.last_error().set(std::string());
  }
  return mcp_status_snapshot(state);
}

void take_mcp_server_handle(McpState& state) {
  // Declared outside the `with`, so the record swapped into it is destroyed only after the `with`
  // has ended. With no listener running, the swap changes nothing and no signal is given.
  std::optional<RunningServer> running;
  state.server().with([&](std::optional<RunningServer>& server) {
    running.swap(server);
    if (running && running->shutdown) running->shutdown->signal();
  });
}

std::optional<McpEndpoint> running_mcp_endpoint(const McpState& state) {
  const McpConfig config = state.config().get();
  if (!config.enabled || config.token.empty()) return std::nullopt;
  // The port the listener is bound to: the configured one, or the system's choice for port 0.
  const auto bound = state.server().with([](const std::optional<RunningServer>& server) {
    return server ? std::optional<std::uint16_t>(server->port) : std::nullopt;
  });
  if (!bound) return std::nullopt;
  return McpEndpoint{*bound, config.token};
}

void load_mcp_config(platform::App& app, const std::filesystem::path& data_dir) {
  auto state = std::make_shared<McpState>(data_dir, load_mcp_config_file(data_dir));
  // Read before the state is moved into the app, as the pointer is empty afterwards. The start
  // comes last because it is given only the app and must find the state there.
  const bool enabled = state->config().get().enabled;
  app.state.manage(std::move(state));
  if (enabled) ensure_mcp_server(app);
}

}  // namespace velnor::desktop
