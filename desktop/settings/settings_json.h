/*
 * Maps the settings structs to their JSON form by pairing member pointers with key strings, and
 * enum values with names. The from_text, from_value and decode calls in the settings code rely on
 * these specialisations, so each must be visible before its type is first used that way. The key
 * strings are the stored format: a member can be renamed freely, but a changed string no longer
 * matches files already written.
 */
#pragma once
// The key tables of the settings records. Include this where a settings record is read or written with
// json/record.h (json::to_text(config, json::Writer::Style::Pretty) writes a settings file).

#include "desktop/settings/settings_records.h"
#include "json/record.h"

namespace velnor::json {

// The rows here are required, unlike those of the other tables in this header. A further required
// key would also be demanded of files saved before it existed.
template <>
struct Record<ServerConfig> {
  static constexpr std::string_view expecting = "struct ServerConfig";
  static constexpr Field<ServerConfig> fields[] = {
      required<&ServerConfig::server_url>("serverUrl"),
      required<&ServerConfig::ws_url>("wsUrl"),
      required<&ServerConfig::kc_url>("kcUrl"),
  };
};

template <>
struct Record<SyncConfig> {
  static constexpr std::string_view expecting = "struct SyncConfig";
  static constexpr Field<SyncConfig> fields[] = {
      field<&SyncConfig::enabled>("enabled"),
  };
};

// startup_mode_name spells the same two words by hand, so a new mode or a changed word has to be
// made in both places; otherwise its fallback would name a third mode "window".
template <>
struct Enum<StartupMode> {
  static constexpr Variant<StartupMode> variants[] = {
      {"tray", StartupMode::Tray},
      {"window", StartupMode::Window},
  };
};

template <>
struct Record<McpConfig> {
  static constexpr std::string_view expecting = "struct McpConfig";
  static constexpr Field<McpConfig> fields[] = {
      field<&McpConfig::enabled>("enabled"),
      field<&McpConfig::port>("port"),
      field<&McpConfig::token>("token"),
  };
};

// One entry of the "prompts" list in AssistantConfig. Its "events" and "conversations" keys also
// occur in LegacySingle, but there they stand at the top level of the file.
template <>
struct Record<PromptRule> {
  static constexpr std::string_view expecting = "struct PromptRule";
  static constexpr Field<PromptRule> fields[] = {
      field<&PromptRule::name>("name"),
      field<&PromptRule::prompt>("prompt"),
      field<&PromptRule::events>("events"),
      field<&PromptRule::conversations>("conversations"),
      field<&PromptRule::is_enabled>("isEnabled"),
  };
};

// When adding a setting here, decide whether session_settings_differ must compare it too. It
// leaves out, for example, rateLimitPerMin and forwardsOwnMessages, so a change to those alone
// does not count as a difference.
template <>
struct Record<AssistantConfig> {
  using C = AssistantConfig;
  static constexpr std::string_view expecting = "struct AssistantConfig";
  static constexpr Field<C> fields[] = {
      field<&C::is_enabled>("isEnabled"),
      field<&C::starts_on_launch>("startsOnLaunch"),
      field<&C::cli_path>("cliPath"),
      field<&C::model>("model"),
      field<&C::prompts>("prompts"),
      field<&C::includes_message_bodies>("includesMessageBodies"),
      field<&C::forwards_own_messages>("forwardsOwnMessages"),
      field<&C::rate_limit_per_min>("rateLimitPerMin"),
      field<&C::max_budget_usd>("maxBudgetUsd"),
      field<&C::allowed_tools>("allowedTools"),
      field<&C::builtin_tools>("builtinTools"),
      field<&C::inherits_user_mcp>("inheritsUserMcp"),
      field<&C::mcp_config_json>("mcpConfigJson"),
      field<&C::permission_mode>("permissionMode"),
      field<&C::persists_transcript>("persistsTranscript"),
  };
};

// The older layout with a single prompt, read from the same text as AssistantConfig, whose table
// has none of these three keys at the top level. assistant_config_from_text turns what it finds
// into one PromptRule.
template <>
struct Record<LegacySingle> {
  static constexpr std::string_view expecting = "struct LegacySingle";
  static constexpr Field<LegacySingle> fields[] = {
      field<&LegacySingle::prompt>("prompt"),
      field<&LegacySingle::events>("events"),
      field<&LegacySingle::conversations>("conversations"),
  };
};

template <>
struct Record<ChatContext> {
  static constexpr std::string_view expecting = "struct ChatContext";
  static constexpr Field<ChatContext> fields[] = {
      field<&ChatContext::id>("id"),
      field<&ChatContext::name>("name"),
      field<&ChatContext::kind>("kind"),
  };
};

}  // namespace velnor::json
