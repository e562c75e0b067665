/*
 * Reads the settings records from JSON and answers questions about the assistant's configuration.
 * The read functions take raw text and the parse functions an already parsed value; both report
 * errors to the caller. assistant_config_from_text adds a fallback to defaults and the conversion
 * of the older layout, while session_settings_differ compares two configurations through the
 * enabled rules' names and prompts.
 */
#include "desktop/settings/settings_records.h"

#include <cmath>

#include "base/text.h"
#include "desktop/settings/settings_json.h"

namespace velnor {

Result<ServerConfig, json::Error> read_server_config(std::string_view text) { return json::from_text<ServerConfig>(text); }
Result<SyncConfig, json::Error> read_sync_config(std::string_view text) { return json::from_text<SyncConfig>(text); }
Result<McpConfig, json::Error> read_mcp_config(std::string_view text) { return json::from_text<McpConfig>(text); }
Result<AssistantConfig, json::Error> read_assistant_config(std::string_view text) {
  return json::from_text<AssistantConfig>(text);
}
Result<LegacySingle, json::Error> read_legacy_single(std::string_view text) { return json::from_text<LegacySingle>(text); }

Result<ServerConfig, json::Error> parse_server_config(const json::Value& v) { return json::from_value<ServerConfig>(v); }
Result<StartupMode, json::Error> parse_startup_mode(const json::Value& v) { return json::from_value<StartupMode>(v); }
Result<AssistantConfig, json::Error> parse_assistant_config(const json::Value& v) {
  return json::from_value<AssistantConfig>(v);
}
Result<ChatContext, json::Error> chat_context_deserialize(const json::Value& v) { return json::from_value<ChatContext>(v); }

namespace {
// One body serves both JSON sources, a text reader and a reader over a parsed value, so the two
// overloads below cannot drift apart.
template <class Src>
Result<PromptRule, json::Error> read_rule(Src& r) {
  PromptRule rule;
  if (auto d = json::decode(r, rule); !d) return unexpected(std::move(d).error());
  return rule;
}
}  // namespace

Result<PromptRule, json::Error> read_prompt_rule(json::Reader& r) { return read_rule(r); }
Result<PromptRule, json::Error> read_prompt_rule(json::ValueReader& r) { return read_rule(r); }

// Text that cannot be read as a configuration gives the defaults, with no error. An existing
// prompt list wins; the older keys are looked at only when that list is empty.
AssistantConfig assistant_config_from_text(std::string_view text) {
  auto config = read_assistant_config(text);
  if (!config) return AssistantConfig{};
  if (!config->prompts.empty()) return std::move(*config);
  auto legacy = read_legacy_single(text);
  if (!legacy) return std::move(*config);
  // A blank prompt still makes a rule if conversations were chosen. {"prompt":"Hi"} gives one
  // enabled rule, while a prompt of spaces without conversations gives none.
  if (!is_blank(legacy->prompt) || !legacy->conversations.empty()) {
    PromptRule rule;
    rule.prompt = std::move(legacy->prompt);
    // When no events were stored, the rule keeps PromptRule's own default.
    if (legacy->events) rule.events = std::move(*legacy->events);
    rule.conversations = std::move(legacy->conversations);
    rule.is_enabled = true;
    config->prompts.push_back(std::move(rule));
  }
  return std::move(*config);
}

// index is the zero-based position in the full list: a blank name at index 1 shows as "Prompt 2".
std::string prompt_rule_display_name(const PromptRule& rule, std::size_t index) {
  const std::string_view name = trim(rule.name);
  if (!name.empty()) return std::string(name);
  return "Prompt " + std::to_string(index + 1);
}

// The names are owned strings, but the prompts are views into c, so the result must not outlive c
// or a change to its prompts. Numbering counts disabled rules too: with the first rule off, an
// unnamed second one stays "Prompt 2".
std::vector<std::pair<std::string, std::string_view>> enabled_rule_sections(const AssistantConfig& c) {
  std::vector<std::pair<std::string, std::string_view>> rules;
  for (std::size_t i = 0; i < c.prompts.size(); ++i)
    if (c.prompts[i].is_enabled) rules.emplace_back(prompt_rule_display_name(c.prompts[i], i), c.prompts[i].prompt);
  return rules;
}

bool session_settings_differ(const AssistantConfig& a, const AssistantConfig& b) {
  if (a.cli_path != b.cli_path) return true;
  if (a.model != b.model) return true;
  // Edits to a disabled rule, or to a rule's events or conversations, make no difference here.
  // Order does, and so does removing a disabled rule ahead of an unnamed one, which turns "Prompt
  // 2" into "Prompt 1".
  if (enabled_rule_sections(a) != enabled_rule_sections(b)) return true;
  if (a.allowed_tools != b.allowed_tools) return true;
  if (a.builtin_tools != b.builtin_tools) return true;
  if (a.inherits_user_mcp != b.inherits_user_mcp) return true;
  if (a.mcp_config_json != b.mcp_config_json) return true;
  if (a.permission_mode != b.permission_mode) return true;
  if (a.persists_transcript != b.persists_transcript) return true;
  // Budgets are floating-point, so a gap up to and including the tolerance counts as equal.
  return std::fabs(a.max_budget_usd - b.max_budget_usd) > kBudgetTolerance;
}

std::string_view startup_mode_name(StartupMode mode) noexcept {
  return mode == StartupMode::Tray ? "tray" : "window";
}

}  // namespace velnor
