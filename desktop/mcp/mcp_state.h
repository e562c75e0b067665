#pragma once
// The local MCP server's shared record, registered once by setup and kept for the life of the program:
// its settings (mcp.json's {enabled, port, token}), the running listener, the text of the listener's
// last failed start, and the messages sent through the server in this run, each behind its own lock.
// Locks are taken in the order settings, listener, last error, never the other way round; the sent
// messages' lock is always taken alone; none is held across a wait.
//
// The settings change only through the MCP commands, and mcp.json is written only by them, under the
// settings lock; start-up only reads it and never makes a token.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "base/locked.h"
#include "base/result.h"
#include "desktop/mcp/mcp_shutdown.h"
#include "desktop/mcp/mcp_token.h"
#include "desktop/settings/settings_records.h"
#include "json/record.h"
#include "native/actor/actor_text.h"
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
  std::uint16_t port = 0;                   // the port it is bound to
  std::shared_ptr<McpShutdown> shutdown;    // shared with its accept loop
};

/// A message sent through the MCP server: only these can be edited or deleted through it, and only in
/// the conversation they were sent to.
struct McpSentMessage {
  std::string conversation;
  std::string message;
  friend auto operator<=>(const McpSentMessage&, const McpSentMessage&) = default;
};

/// Where a running MCP server answers, for a client that is to be pointed at it.
struct McpEndpoint {
  std::uint16_t port = 0;
  std::string token;
  friend bool operator==(const McpEndpoint&, const McpEndpoint&) = default;
};

class McpState {
 public:
  McpState(std::filesystem::path data_dir, McpConfig config)
      : data_dir_(std::move(data_dir)), config_(std::move(config)) {}

  const std::filesystem::path& data_dir() const noexcept { return data_dir_; }

  /// Where the server's diagnostic lines go: standard error unless a test set another sink, which it
  /// does before the server answers anything.
  void set_diagnostics(actor::DiagnosticSink sink) { diagnostics_ = std::move(sink); }
  void diagnose(std::string_view line) const {
    if (diagnostics_) return diagnostics_(line);
    actor::write_stderr_line(line);
  }

  Locked<McpConfig>& config() noexcept { return config_; }
  Locked<std::optional<RunningServer>>& server() noexcept { return server_; }
  Locked<std::string>& last_error() noexcept { return last_error_; }
  Locked<std::set<McpSentMessage>>& sent_ids() noexcept { return sent_ids_; }
  const Locked<McpConfig>& config() const noexcept { return config_; }
  const Locked<std::optional<RunningServer>>& server() const noexcept { return server_; }
  const Locked<std::string>& last_error() const noexcept { return last_error_; }
  const Locked<std::set<McpSentMessage>>& sent_ids() const noexcept { return sent_ids_; }

 private:
  std::filesystem::path data_dir_;
  Locked<McpConfig> config_;
  Locked<std::optional<RunningServer>> server_;
  Locked<std::string> last_error_;
  Locked<std::set<McpSentMessage>> sent_ids_;  // this run only; never stored
  actor::DiagnosticSink diagnostics_;
};

/// The status: the settings copied under their lock, then whether a listener runs and the last error, the
/// last error's lock taken while the listener's is held. Cannot fail.
McpStatus mcp_status_snapshot(const McpState& state);

/// Under the settings lock: a new token in place of the old one and mcp.json written with the whole
/// settings. Without randomness the old token stays and the answer is that error; a failed write answers
/// its text while the new token stays in force in memory. The listener is not touched: it reads the token
/// for every request.
Result<McpStatus, std::string> regenerate_mcp_token(McpState& state, const RandomFill& fill = system_random());

/// The refusal of a port below 1024 when the server is switched on.
inline constexpr std::string_view kMcpPortRange = "pick a port between 1024 and 65535";

/// The settings page's change: stores `enabled` and, from 1024 on, `port` (a smaller port is refused
/// when switching on and ignored when switching off), makes a token when switching on without one,
/// writes mcp.json, then starts the listener (a failed start's text becomes the last error and the
/// answer) or stops it and empties the last error. A failed token or write answers its text with the new
/// settings in force in memory and the listener untouched.
Result<McpStatus, std::string> configure_mcp_server(platform::App& app, McpState& state, bool enabled,
                                                    std::uint16_t port, const RandomFill& fill = system_random());

/// Stops the running listener, if any: its slot is emptied and its accept loop signalled. Connections
/// already accepted run to their end.
void take_mcp_server_handle(McpState& state);

/// The port and token to point a client at: set only while the settings enable the server, a token
/// exists and a listener runs. The port is the one the listener is bound to (the configured one, or the
/// system's choice when port 0 was asked for).
std::optional<McpEndpoint> running_mcp_endpoint(const McpState& state);

/// The setup step: registers the McpState of mcp.json in `data_dir` and, when its settings enable the
/// server, has the server started in the background (ensure_mcp_server). Reports nothing.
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
