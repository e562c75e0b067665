#pragma once
// What an assistant session is started with: the agent's argument vector with its system prompt (a fixed
// text about this environment, then the user's switched-on prompt rules), and the MCP configuration file
// that points the agent at this program's own MCP server and at the servers the user added.
//
// The system prompt and the arguments are pure; the file is written whole through a temporary file (mode
// 0600, for it holds the MCP server's token) renamed over assistant-mcp.json.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "desktop/mcp/mcp_state.h"
#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

inline constexpr std::string_view kAssistantMcpFile = "assistant-mcp.json";
/// The name of this program's own MCP server in the file.
inline constexpr std::string_view kOwnMcpServerName = "velnor";

/// The text every system prompt opens with.
extern const std::string_view kSystemPromptBase;

/// The system prompt for `config`'s switched-on rules.
std::string build_system_prompt(const AssistantConfig& config);

/// The session's arguments after the launch's own, `mcp_config` being the MCP configuration file when one
/// was written.
std::vector<std::string> build_session_args(const AssistantConfig& config,
                                            const std::optional<std::filesystem::path>& mcp_config);

/// Why the settings cannot start a session, or none: a tool entry, the model or the permission mode that
/// begins with "-" would reach the agent as an option of its own.
std::optional<std::string> refuse_option_like_settings(const AssistantConfig& config);

/// The MCP configuration: the document's text and whether it names our own server, or none when it would
/// name no server at all. Fails with the user's document's fault.
struct McpDocument {
  std::string text;
  bool has_own_server = false;
};
Result<std::optional<McpDocument>, std::string> assistant_mcp_document(const std::optional<McpEndpoint>& own,
                                                                      std::string_view mcp_config_json);

/// Where the file was written (none when there was nothing to write) and whether it names our own server.
struct McpConfigWritten {
  std::optional<std::filesystem::path> path;
  bool has_own_server = false;
};

/// Writes `dir`/assistant-mcp.json for the session (a file left from an earlier session stays when there
/// is nothing to write). Fails with the document's fault or the system's text.
Result<McpConfigWritten, std::string> write_assistant_mcp_config(const std::optional<McpEndpoint>& own,
                                                                 const std::filesystem::path& dir,
                                                                 std::string_view mcp_config_json);

}  // namespace velnor::desktop
