#pragma once
// The shell's settings records and their decoders: the server endpoints (server.json and the `config`
// argument of set_server_config), the sync switch (sync.json), the start-up mode, the MCP server's
// settings (mcp.json), the assistant's settings with their prompt rules (assistant.json and the `config`
// argument of assistant_set_config), the older single-prompt layout of assistant.json, and the
// conversation attached to a chat turn.
//
// Text readers decode a whole settings file (members in document order, errors with line and column);
// value readers decode an IPC argument the framework already parsed (members in ascending key order,
// errors without position). Both follow one key table per record (json/record.h gives the rules and the
// error texts). Every decoder is pure; what a failure means is the caller's decision.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/assistant/event_kinds.h"
#include "json/error.h"
#include "json/reader.h"
#include "json/value.h"

namespace velnor {

inline constexpr std::uint16_t kDefaultMcpPort = 41100;
inline constexpr std::uint32_t kDefaultAssistantRateLimitPerMin = 20;
inline constexpr double kDefaultAssistantMaxBudgetUsd = 5.0;
/// Two budgets closer than this (2^-52) count as equal when deciding whether a session must restart.
inline constexpr double kBudgetTolerance = 2.220446049250313e-16;

struct ServerConfig {
  std::string server_url;  // "serverUrl", required
  std::string ws_url;      // "wsUrl", required
  std::string kc_url;      // "kcUrl", required
  friend bool operator==(const ServerConfig&, const ServerConfig&) = default;
};

struct SyncConfig {
  bool enabled = false;
  friend bool operator==(const SyncConfig&, const SyncConfig&) = default;
};

enum class StartupMode : std::uint8_t { Tray, Window };

struct McpConfig {
  bool enabled = false;
  std::uint16_t port = kDefaultMcpPort;
  std::string token;
  friend bool operator==(const McpConfig&, const McpConfig&) = default;
};

struct PromptRule {
  std::string name;
  std::string prompt;
  std::vector<std::string> events = default_event_kinds();
  std::vector<std::string> conversations;
  bool is_enabled = true;
  friend bool operator==(const PromptRule&, const PromptRule&) = default;
};

struct AssistantConfig {
  bool is_enabled = false;
  bool starts_on_launch = false;
  std::string cli_path;
  std::string model;
  std::vector<PromptRule> prompts;
  bool includes_message_bodies = true;
  bool forwards_own_messages = false;
  std::uint32_t rate_limit_per_min = kDefaultAssistantRateLimitPerMin;
  double max_budget_usd = kDefaultAssistantMaxBudgetUsd;
  std::vector<std::string> allowed_tools;
  std::vector<std::string> builtin_tools;
  bool inherits_user_mcp = true;
  std::string mcp_config_json;
  std::string permission_mode;
  bool persists_transcript = false;
  friend bool operator==(const AssistantConfig&, const AssistantConfig&) = default;
};

/// The older layout of assistant.json: one prompt rule's keys at the top level.
struct LegacySingle {
  std::string prompt;
  std::optional<std::vector<std::string>> events;  // null counts as absent
  std::vector<std::string> conversations;
  friend bool operator==(const LegacySingle&, const LegacySingle&) = default;
};

struct ChatContext {
  std::string id;
  std::string name;
  std::string kind;
  friend bool operator==(const ChatContext&, const ChatContext&) = default;
};

// Text readers: the whole content of a settings file.
Result<ServerConfig, json::Error> read_server_config(std::string_view text);
Result<SyncConfig, json::Error> read_sync_config(std::string_view text);
Result<McpConfig, json::Error> read_mcp_config(std::string_view text);
Result<AssistantConfig, json::Error> read_assistant_config(std::string_view text);
Result<LegacySingle, json::Error> read_legacy_single(std::string_view text);

// Value readers: one IPC argument value.
Result<ServerConfig, json::Error> parse_server_config(const json::Value& v);
Result<StartupMode, json::Error> parse_startup_mode(const json::Value& v);
Result<AssistantConfig, json::Error> parse_assistant_config(const json::Value& v);
Result<ChatContext, json::Error> chat_context_deserialize(const json::Value& v);

/// One element of `prompts`, read from text or from a value.
Result<PromptRule, json::Error> read_prompt_rule(json::Reader& r);
Result<PromptRule, json::Error> read_prompt_rule(json::ValueReader& r);

/// The settings of assistant.json's content: the record when it decodes, with the older single-prompt
/// layout turned into one rule when the record has none; the all-default record when it does not decode.
AssistantConfig assistant_config_from_text(std::string_view text);

/// The trimmed name of the rule at `index` of its list, or "Prompt N" (N = index + 1) when it is blank.
std::string prompt_rule_display_name(const PromptRule& rule, std::size_t index);

/// The switched-on rules as (display name, prompt as stored) pairs, in list order; the prompts are views
/// into `config`.
std::vector<std::pair<std::string, std::string_view>> enabled_rule_sections(const AssistantConfig& config);

/// True when the two records differ in a setting with which an assistant session starts.
bool session_settings_differ(const AssistantConfig& a, const AssistantConfig& b);

/// Names of the start-up modes in their JSON form ("tray", "window").
std::string_view startup_mode_name(StartupMode mode) noexcept;

}  // namespace velnor
