#pragma once
// The local MCP server's shared record, registered once by setup and kept for the life of the program:
// its settings (mcp.json's {enabled, port, token}), the running listener, and the text of the listener's
// last failed start, each behind its own lock. Locks are taken in that order (settings, listener, last
// error) and never the other way round; none is held across a wait.
//
// The settings change only through the MCP commands, and mcp.json is written only by them, under the
// settings lock; start-up only reads it and never makes a token.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/locked.h"
#include "base/result.h"
#include "desktop/mcp/mcp_token.h"
#include "desktop/settings/settings_records.h"
#include "json/record.h"
#include "platform/app/app.h"

namespace velnor::desktop {

/// What the interface's settings page shows: {"enabled", "running", "port", "token", "lastError"}.
struct McpStatus {
  bool enabled = false;
  bool running = false;
  std::uint16_t port = kDefaultMcpPort;  // the configured port
  std::string token;
  std::string last_error;  // empty when there is none
  friend bool operator==(const McpStatus&, const McpStatus&) = default;
};

/// A listener that runs, as the MCP server records it.
struct RunningServer {
  std::uint16_t port = 0;  // the port it is bound to
};

class McpState {
 public:
  McpState(std::filesystem::path data_dir, McpConfig config)
      : data_dir_(std::move(data_dir)), config_(std::move(config)) {}

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }

  Locked<McpConfig>& config() noexcept { return config_; }
  Locked<std::optional<RunningServer>>& server() noexcept { return server_; }
  Locked<std::string>& last_error() noexcept { return last_error_; }
  const Locked<McpConfig>& config() const noexcept { return config_; }
  const Locked<std::optional<RunningServer>>& server() const noexcept { return server_; }
  const Locked<std::string>& last_error() const noexcept { return last_error_; }

 private:
  std::filesystem::path data_dir_;
  Locked<McpConfig> config_;
  Locked<std::optional<RunningServer>> server_;
  Locked<std::string> last_error_;
};

/// The status: the settings copied under their lock, then whether a listener runs and the last error, the
/// last error's lock taken while the listener's is held. Cannot fail.
McpStatus mcp_status_snapshot(const McpState& state);

/// Under the settings lock: a new token in place of the old one and mcp.json written with the whole
/// settings. Without randomness the old token stays and the answer is that error; a failed write answers
/// its text while the new token stays in force in memory. The listener is not touched: it reads the token
/// for every request.
Result<McpStatus, std::string> regenerate_mcp_token(McpState& state, const RandomFill& fill = system_random());

/// The setup step: registers the McpState of mcp.json in `data_dir` and, when its settings enable the
/// server, has the server started in the background. Reports nothing.
void load_mcp_config(platform::App& app, const std::filesystem::path& data_dir);

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::McpStatus> {
  using T = velnor::desktop::McpStatus;
  static constexpr std::string_view expecting = "struct McpStatus";
  static constexpr Field<T> fields[] = {
      field<&T::enabled>("enabled"), field<&T::running>("running"),        field<&T::port>("port"),
      field<&T::token>("token"),     field<&T::last_error>("lastError"),
  };
};
