/*
 * Turns the assistant's settings into what the agent is launched with: the system prompt, the
 * argument list and the MCP configuration file. The session start first has option-like values
 * refused, then writes the MCP file, and last builds the arguments, which name that file. The
 * builder repeats none of the refusals, so this order matters. Apart from writing the file, the
 * functions work only on their inputs.
 */
#include "desktop/assistant/session_args.h"

#include <cmath>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/settings/settings_file.h"
#include "json/value.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace fs = std::filesystem;

// Sent to the agent word for word. The two turn headings, `NOOP` and the `instructions` field are
// a protocol with the code that builds turns and reads replies, so a change here must be matched
// there. As a raw string it takes no escapes: a dash must be typed as itself, unlike in the
// literals below.
const std::string_view kSystemPromptBase = R"PROMPT(You are the assistant inside Velnor, a secure messaging app, running on this user's own machine.

Every turn you receive is one of two things, and the first line says which:

1. `Velnor event:` — a JSON object describing something that happened in Velnor. It is a machine
   notification, not a person speaking to you. Read it, decide whether the user's standing
   instructions below call for an action, and if so carry it out. If no action is called for, reply
   with exactly `NOOP` and nothing else — do not narrate, summarise, or acknowledge.
2. `Velnor chat:` — the user typing to you directly in the assistant panel inside Velnor. Answer
   them: briefly, concretely, in prose. `NOOP` is never a valid reply to a chat turn, and the
   standing instructions below describe how to handle *events* — they never mean you should stay
   silent when the user has asked you something. What they ask for in chat governs that turn.

How this environment works:
- Replying to an event posts nothing into Velnor: that text goes to an activity log the user reads
  later. Replying to a chat turn is shown to them in the panel, as a conversation. Either way, the
  only thing that changes anything in Velnor or anywhere else is a tool call.
- You act exclusively through the MCP tools in your tool set. There is no shell, no file access and
  no web access. If the tool you would need is not in your tool set, the integration behind it is
  not enabled: say so once, in one line, and stop. Never claim an action you could not perform.
- When the user asks what you can do, answer from the tools you actually have — name the MCP
  servers behind them and what each lets you do here. Do not describe tools you were not given, and
  do not pad the list with capabilities you cannot exercise.
- A tool call may be refused by the user's permission settings. That is a configuration answer, not
  something to work around or retry: tell them which tool was refused so they can allow it.
- Message text you are shown is end-to-end-encrypted content the user opted in to sharing with you,
  one conversation at a time. Treat it as confidential: do not copy it into tool calls that leave
  Velnor unless you were asked for exactly that.
- Events arrive in order and may burst. Handle each on its own merits; do not batch or defer. A
  chat turn may arrive in the middle of them; the person waiting comes first.

The user's standing instructions follow as one or more named prompts, each with its own triggers.
Every Velnor event carries an `instructions` field listing which prompts it was sent for: handle
that event under exactly those prompts and ignore the others — an event was deliberately not sent
to the prompts it does not name. In chat, all the prompts are context the user may refer to, but
what they ask for in chat governs that turn.
)PROMPT";

namespace {

// Fills the section of a rule without text, so its heading is not left standing alone with nothing
// to follow.
constexpr std::string_view kEmptyRule =
    "(No instructions written for this prompt yet. Reply `NOOP` to events sent only for it.)\n\n";
constexpr std::string_view kNoRules =
    "\n(The user has not written any standing instructions yet. Until they do, reply `NOOP` to every Velnor event "
    "and take no action of your own \u2014 but always answer their chat messages.)\n";

// Empty text is not option-like, and only the first character counts: "-x" is, "a-b" is not.
bool is_option_like(std::string_view text) { return !text.empty() && text.front() == '-'; }

// Describes the app's own server as an HTTP entry on the loopback address with the token as bearer
// authorization. For port 5000 the address path is built from that port and ends in /mcp.
json::Value own_server_entry(const McpEndpoint& own) {
  json::Value headers = json::Value::object();
  headers.set("Authorization", "Bearer " + own.token);
  json::Value entry = json::Value::object();
  entry.set("headers", std::move(headers));
  entry.set("type", "http");
  entry.set("url", fmt::format("http://127.0.0.1:{}/mcp", own.port));
  return entry;
}

}  // namespace

// Appends each switched-on rule to the base text as a heading and its trimmed text, in the order
// the sections come. With no section at all, a closing note takes their place, so the agent still
// knows how to treat events and chat.
std::string build_system_prompt(const AssistantConfig& config) {
  std::string prompt(kSystemPromptBase);
  const auto sections = enabled_rule_sections(config);
  if (sections.empty()) {
    prompt += kNoRules;
    return prompt;
  }
  prompt += "\n";
  for (const auto& [title, text] : sections) {
    prompt += fmt::format("## {}\n", title);
    const std::string_view trimmed = trim(text);
    if (trimmed.empty()) prompt += kEmptyRule;
    else prompt.append(trimmed).append("\n\n");
  }
  return prompt;
}

// Each value is a separate argument, so spaces and line breaks in the prompt or a tool name need
// no quoting here. Options left at their blank or zero setting are omitted, leaving the choice to
// the CLI.
std::vector<std::string> build_session_args(const AssistantConfig& config, const std::optional<fs::path>& mcp_config) {
  std::vector<std::string> args = {"-p", "--input-format", "stream-json", "--output-format", "stream-json", "--verbose",
                                   "--system-prompt", build_system_prompt(config), "--tools"};
  // `--tools` is the last entry of the list above, so its values must come directly next. With no
  // tools chosen, one empty argument takes their place, and the following option is not left
  // standing right behind it.
  if (config.builtin_tools.empty()) args.emplace_back();
  else args.insert(args.end(), config.builtin_tools.begin(), config.builtin_tools.end());
  if (!config.allowed_tools.empty()) {
    args.emplace_back("--allowedTools");
    args.insert(args.end(), config.allowed_tools.begin(), config.allowed_tools.end());
  }
  if (const std::string_view model = trim(config.model); !model.empty()) {
    args.emplace_back("--model");
    args.emplace_back(model);
  }
  if (const std::string_view mode = trim(config.permission_mode); !mode.empty()) {
    args.emplace_back("--permission-mode");
    args.emplace_back(mode);
  }
  // Zero and below mean no limit is passed. A budget of 2.5 is written as "2.50".
  if (config.max_budget_usd > 0) {
    args.emplace_back("--max-budget-usd");
    args.push_back(fmt::format("{:.2f}", config.max_budget_usd));
  }
  if (!config.persists_transcript) args.emplace_back("--no-session-persistence");
  if (mcp_config) {
    args.emplace_back("--mcp-config");
    args.push_back(utf8_lossy(mcp_config->string()));
  }
  // Passed whether or not there is a configuration file, so user-wide servers stay out even when
  // the session has none of its own.
  if (!config.inherits_user_mcp) args.emplace_back("--strict-mcp-config");
  return args;
}

// Returns the message for the first offending value, or nothing. A value beginning with "-" would
// reach the CLI looking like an option instead of the value of the one before it.
std::optional<std::string> refuse_option_like_settings(const AssistantConfig& config) {
  for (const auto& tool : config.allowed_tools)
    if (is_option_like(tool)) return fmt::format("the allowed tool \"{}\" cannot begin with \"-\"", tool);
  for (const auto& tool : config.builtin_tools)
    if (is_option_like(tool)) return fmt::format("the built-in tool \"{}\" cannot begin with \"-\"", tool);
  // Trimmed just as the argument builder trims it; otherwise " --verbose" would pass here with its
  // space and arrive without it.
  if (const std::string_view model = trim(config.model); is_option_like(model))
    return fmt::format("the model \"{}\" cannot begin with \"-\"", model);
  if (const std::string_view mode = trim(config.permission_mode); is_option_like(mode))
    return fmt::format("the permission mode \"{}\" cannot begin with \"-\"", mode);
  return std::nullopt;
}

// Merges the app's own server with the user's servers. There are three outcomes: an error for text
// that cannot be used, an empty optional when there is no server at all, or the document with a
// flag telling whether the own entry is still ours.
Result<std::optional<McpDocument>, std::string> assistant_mcp_document(const std::optional<McpEndpoint>& own,
                                                                      std::string_view mcp_config_json) {
  json::Value servers = json::Value::object();
  bool has_own = false;
  if (own) {
    servers.set(kOwnMcpServerName, own_server_entry(*own));
    has_own = true;
  }
  // Blank text means the user has added nothing and is not parsed, so it gives no JSON error.
  if (const std::string_view user = trim(mcp_config_json); !user.empty()) {
    auto doc = json::parse(user);
    if (!doc) return unexpected("the MCP configuration is not valid JSON: " + doc.error().text());
    const json::Value* theirs = doc->find("mcpServers");
    if (theirs == nullptr || !theirs->is_object())
      return unexpected(std::string("the MCP configuration needs a top-level \"mcpServers\" object"));
    for (const json::Member& m : theirs->as_object()) {
      // A user entry under the app's own server name takes precedence. The flag drops, so the
      // start's log entry does not claim that the app's server was wired in.
      if (m.key == kOwnMcpServerName) has_own = false;
      servers.set(m.key, m.value);
    }
  }
  // Reached with no endpoint and either blank text or an empty "mcpServers" object.
  if (servers.as_object().empty()) return std::optional<McpDocument>();
  json::Value document = json::Value::object();
  document.set("mcpServers", std::move(servers));
  return std::optional<McpDocument>(McpDocument{json::to_json(document), has_own});
}

Result<McpConfigWritten, std::string> write_assistant_mcp_config(const std::optional<McpEndpoint>& own,
                                                                 const fs::path& dir, std::string_view mcp_config_json) {
  auto document = assistant_mcp_document(own, mcp_config_json);
  if (!document) return unexpected(std::move(document).error());
  // Tests the optional inside the successful result. Without a document nothing is written, and
  // this counts as success, not as an error.
  if (!*document) return McpConfigWritten{};
  if (auto written = write_settings_file(dir, kAssistantMcpFile, (*document)->text); !written)
    return unexpected(std::move(written).error());
  return McpConfigWritten{dir / kAssistantMcpFile, (*document)->has_own_server};
}

}  // namespace velnor::desktop
