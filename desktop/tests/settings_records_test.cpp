/*
 * Checks how settings records are read from file text, from an already parsed json::Value and from
 * an older single-prompt layout. Tables pair an input with the exact error text, and error_of()
 * reduces a result to that text or "ok", so changed wording or a shifted column fails here. The
 * read_ functions take text and end their errors with a line and column; the parse_ functions take
 * a Value, built by arg(), and their errors carry no position. Later tests cover the nesting
 * limit, prompt rule names and the comparison of session settings.
 */
#include "desktop/settings/settings_records.h"

#include <gtest/gtest.h>

#include "desktop/settings/settings_json.h"

namespace velnor {
namespace {

// The text of a reader's error, or "ok".
template <class T>
std::string error_of(const Result<T, json::Error>& r) {
  return r ? std::string("ok") : r.error().text();
}

// An IPC argument as the framework hands it over: members sorted, repeated keys keeping the last value.
json::Value arg(std::string_view text) {
  // A typo in a test's own JSON is reported here with its text. The default Value returned in that
  // case lets the test go on without dereferencing a failed result.
  auto v = json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : json::Value();
}

// The events a rule gets when its "events" key is absent, or null in the legacy layout. An
// explicit empty list is a choice of its own and stays empty.
const std::vector<std::string> kDefaultEvents = {"message", "mention", "reaction", "membership", "reroute", "focus"};

// Empty strings, unknown keys and the array form are accepted, but a field left out is an error
// because this record has no defaults. Columns count from 1: in the case without `kcUrl`, 29 is
// the closing brace, where the reader learns that the field won't come. For the repeated `wsUrl`,
// 37 is the colon after the second key, so the fault is found before its value is read.
TEST(ServerConfigRecord, FileText) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"serverUrl":"","wsUrl":"","kcUrl":""})", "ok"},
      {R"({"serverUrl":"a","wsUrl":"b","kcUrl":"c","note":[1,{"x":null}]})", "ok"},
      {R"(["a","b","c"])", "ok"},
      {R"({"serverUrl":"a","wsUrl":"b"})", "missing field `kcUrl` at line 1 column 29"},
      {R"({"serverUrl":"a","wsUrl":"b","wsUrl":"b","kcUrl":"c"})", "duplicate field `wsUrl` at line 1 column 37"},
      {"{\"serverUrl\":\"a\",\"wsUrl\":\"b\",\n\"kcUrl\":\"c\"} x", "trailing characters at line 2 column 14"},
      {"\xEF\xBB\xBF{\"serverUrl\":\"a\",\"wsUrl\":\"b\",\"kcUrl\":\"c\"}", "byte-order mark is not allowed at line 1 column 1"},
      {R"(["a","b","c","d"])", "trailing characters at line 1 column 13"},
      {"", "unexpected end of input at line 1 column 0"},
      {"null", "invalid type: unit value, expected struct ServerConfig at line 1 column 4"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(error_of(read_server_config(in)), out) << in;
  // The array form fills the fields by position: server, websocket, then kc address.
  auto cfg = read_server_config(R"(["a","b","c"])");
  EXPECT_EQ(*cfg, (ServerConfig{"a", "b", "c"}));
}

// Two fields are wrong in the first case, and the error names `2`, not `1`: sorted members put
// "kcUrl" before "wsUrl". Missing fields go by declaration order instead, so "{}" names
// `serverUrl`. An array with too many elements gets a length error here, where the text reader
// speaks of trailing characters.
TEST(ServerConfigRecord, ArgumentValue) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"serverUrl":"a","wsUrl":1,"kcUrl":2})", "invalid type: integer `2`, expected a string"},
      {"{}", "missing field `serverUrl`"},
      {R"(["a","b"])", "invalid length 2, expected struct ServerConfig with 3 elements"},
      {R"(["a","b","c","d"])", "invalid length 4, expected fewer elements in array"},
      {"null", "invalid type: unit value, expected struct ServerConfig"},
      {R"("https://x")", "invalid type: string \"https://x\", expected struct ServerConfig"},
      {R"({"serverUrl":"a","wsUrl":"b","kcUrl":"c"})", "ok"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(error_of(parse_server_config(arg(in))), out) << in;
  // A value kept in document order still has its duplicates refused.
  auto doc = json::parse(R"({"serverUrl":"a","wsUrl":"b","kcUrl":"c","wsUrl":"d"})",
                         {json::kValueMaxDepth, json::ObjectMode::Document});
  // arg() would have kept "d" and hidden the repeat, so this case parses the text itself in
  // Document mode.
  EXPECT_EQ(error_of(parse_server_config(*doc)), "duplicate field `wsUrl`");
}

// Neither the string "true" nor the number 1 is converted to a boolean. The column is that of the
// value's last character: the quoted "true" fills columns 12 to 17, so the error says 17.
TEST(SyncAndMcpRecords, TypesAndRanges) {
  EXPECT_EQ(read_sync_config(R"({"enabled":true})")->enabled, true);
  EXPECT_EQ(read_sync_config("{}")->enabled, false);
  EXPECT_EQ(error_of(read_sync_config(R"({"enabled":"true"})")),
            "invalid type: string \"true\", expected a boolean at line 1 column 17");
  EXPECT_EQ(error_of(read_sync_config(R"({"enabled":1})")), "invalid type: integer `1`, expected a boolean at line 1 column 12");

  // An empty object is a valid file, with port 41100 and the server switched off.
  EXPECT_EQ(*read_mcp_config("{}"), (McpConfig{false, 41100, ""}));
  EXPECT_EQ(read_mcp_config(R"({"port":80})")->port, 80);
  EXPECT_EQ(read_mcp_config(R"({"port":65535})")->port, 65535);
  // A whole number outside 0 to 65535 is an invalid value, while a fraction or an exponent makes
  // it an invalid type. 8e3 is therefore refused although it equals 8000, and is printed as
  // `8000.0`. A null doesn't stand for an absent key: "token" has a default, yet null is an error.
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"({"port":65536})", "invalid value: integer `65536`, expected u16 at line 1 column 13"},
      {R"({"port":70000})", "invalid value: integer `70000`, expected u16 at line 1 column 13"},
      {R"({"port":-1})", "invalid value: integer `-1`, expected u16 at line 1 column 10"},
      {R"({"port":8080.5})", "invalid type: floating point `8080.5`, expected u16 at line 1 column 14"},
      {R"({"port":8e3})", "invalid type: floating point `8000.0`, expected u16 at line 1 column 11"},
      {R"({"token":null})", "invalid type: unit value, expected a string at line 1 column 13"},
  };
  for (const auto& [in, out] : bad) EXPECT_EQ(error_of(read_mcp_config(in)), out) << in;
}

// A mode may be a plain string or an object with the name as its one key and null as its value.
// Names are case-sensitive in both forms. The number of keys is checked before their names, so
// {"x":null,"y":null} is faulted for its size and not for an unknown variant.
TEST(StartupModeValue, NamesAndSingleKeyObjects) {
  EXPECT_EQ(*parse_startup_mode(arg(R"("window")")), StartupMode::Window);
  EXPECT_EQ(*parse_startup_mode(arg(R"("tray")")), StartupMode::Tray);
  EXPECT_EQ(*parse_startup_mode(arg(R"({"window":null})")), StartupMode::Window);
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"("Tray")", "unknown variant `Tray`, expected `tray` or `window`"},
      {R"({"window":1})", "invalid type: integer `1`, expected unit"},
      {R"({"window":[]})", "invalid type: sequence, expected unit"},
      {R"({"Window":null})", "unknown variant `Window`, expected `tray` or `window`"},
      {R"({"tray":null,"window":null})", "invalid value: map, expected map with a single key"},
      {R"({"x":null,"y":null})", "invalid value: map, expected map with a single key"},
      {"{}", "invalid value: map, expected map with a single key"},
      {"1", "invalid type: integer `1`, expected string or map"},
      {"null", "invalid type: unit value, expected string or map"},
      {"[]", "invalid type: sequence, expected string or map"},
  };
  for (const auto& [in, out] : bad) EXPECT_EQ(error_of(parse_startup_mode(arg(in))), out) << in;
  // Written back by name.
  EXPECT_EQ(json::to_text(StartupMode::Window), R"("window")");
}

TEST(AssistantConfigRecord, DefaultsAndRules) {
  auto empty = read_assistant_config("{}");
  ASSERT_TRUE(empty);
  // The text "{}" must give the same record as a default-constructed one, so the reader and the
  // struct can't drift apart in their defaults. The lines below pin the values themselves.
  EXPECT_EQ(*empty, AssistantConfig{});
  EXPECT_FALSE(empty->is_enabled);
  EXPECT_EQ(empty->rate_limit_per_min, 20u);
  EXPECT_EQ(empty->max_budget_usd, 5.0);
  EXPECT_TRUE(empty->includes_message_bodies);
  EXPECT_TRUE(empty->inherits_user_mcp);
  EXPECT_FALSE(empty->persists_transcript);

  // An integer is accepted for a floating point field, but the reverse is refused: 2.5 is no u32
  // in the table below. 4294967296 is 2^32, one past the largest u32.
  EXPECT_EQ(read_assistant_config(R"({"maxBudgetUsd":2})")->max_budget_usd, 2.0);
  const std::pair<std::string_view, std::string_view> bad[] = {
      {R"({"rateLimitPerMin":2.5})", "invalid type: floating point `2.5`, expected u32 at line 1 column 22"},
      {R"({"rateLimitPerMin":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 21"},
      {R"({"rateLimitPerMin":4294967296})", "invalid value: integer `4294967296`, expected u32 at line 1 column 29"},
      {R"({"maxBudgetUsd":"5"})", "invalid type: string \"5\", expected f64 at line 1 column 19"},
      {R"({"allowedTools":null})", "invalid type: unit value, expected a sequence at line 1 column 20"},
      {R"({"allowedTools":["a",1]})", "invalid type: integer `1`, expected a string at line 1 column 22"},
      {R"({"prompts":[7]})", "invalid type: integer `7`, expected struct PromptRule at line 1 column 13"},
      {R"({"prompts":[{"events":"message"}]})", "invalid type: string \"message\", expected a sequence at line 1 column 31"},
  };
  for (const auto& [in, out] : bad) EXPECT_EQ(error_of(read_assistant_config(in)), out) << in;
  // Such a file falls back to the defaults as a whole.
  EXPECT_EQ(assistant_config_from_text(R"({"isEnabled":true,"rateLimitPerMin":-1})"), AssistantConfig{});

  // Three ways to write a rule: an object with some keys, one with an explicit empty list, and an
  // array. The array may stop early because the fields after it have defaults, so ["a","b"] sets
  // name and prompt and leaves the rule enabled with the default events.
  auto rules = read_assistant_config(R"({"prompts":[{"name":"n"},{"events":[]},["a","b"]]})");
  ASSERT_TRUE(rules) << rules.error().text();
  ASSERT_EQ(rules->prompts.size(), 3u);
  EXPECT_EQ(rules->prompts[0], (PromptRule{"n", "", kDefaultEvents, {}, true}));
  EXPECT_TRUE(rules->prompts[1].events.empty());
  EXPECT_EQ(rules->prompts[2], (PromptRule{"a", "b", kDefaultEvents, {}, true}));
}

TEST(AssistantConfigRecord, ArgumentValueAndPrettyFile) {
  auto cfg = parse_assistant_config(arg(R"({"model":"m","prompts":[{"prompt":"p","isEnabled":false}],"maxBudgetUsd":1.5})"));
  ASSERT_TRUE(cfg) << cfg.error().text();
  EXPECT_EQ(cfg->model, "m");
  EXPECT_FALSE(cfg->prompts.at(0).is_enabled);
  // Sorted order decides which fault is named: "model" comes before "rateLimitPerMin".
  EXPECT_EQ(error_of(parse_assistant_config(arg(R"({"rateLimitPerMin":-1,"model":5})"))),
            "invalid type: integer `5`, expected a string");
  // A settings file is written pretty, keys in declaration order, and reads back the same.
  const std::string file = json::to_text(*cfg, json::Writer::Style::Pretty);
  EXPECT_TRUE(file.starts_with("{\n  \"isEnabled\": false,\n  \"startsOnLaunch\": false,\n  \"cliPath\": \"\",")) << file;
  // The file ends at the brace, with no newline after it.
  EXPECT_EQ(file.back(), '}');
  EXPECT_EQ(*read_assistant_config(file), *cfg);
}

// A file without "prompts" may hold one rule spread over its top-level keys. It becomes an
// unnamed, enabled rule if the prompt isn't blank or a conversation is listed. Blankness is judged
// on trimmed text, but the prompt is stored as written: " p " keeps its spaces. When "prompts" is
// present, the legacy keys are ignored.
TEST(AssistantConfigFile, LegacySingleLayout) {
  struct Case {
    std::string_view text;
    std::optional<PromptRule> rule;  // the one rule expected, or none
  };
  const Case cases[] = {
      {R"({"isEnabled":true,"prompt":"watch"})", PromptRule{"", "watch", kDefaultEvents, {}, true}},
      {R"({"prompt":"  "})", std::nullopt},
      {R"({"prompt":"","conversations":["dm:1"]})", PromptRule{"", "", kDefaultEvents, {"dm:1"}, true}},
      {R"({"prompt":" p ","events":null})", PromptRule{"", " p ", kDefaultEvents, {}, true}},
      {R"({"prompt":"p","events":["edit"]})", PromptRule{"", "p", {"edit"}, {}, true}},
      {R"({"prompt":"p","events":"message"})", std::nullopt},
      {R"({"prompts":[{"name":"r"}],"prompt":"legacy"})", PromptRule{"r", "", kDefaultEvents, {}, true}},
  };
  // A faulty legacy part, such as "events" given as a string, costs the rule and isn't reported to
  // the caller. The error itself can be seen through read_legacy_single() at the end of this test.
  for (const auto& c : cases) {
    const AssistantConfig cfg = assistant_config_from_text(c.text);
    if (c.rule) {
      ASSERT_EQ(cfg.prompts.size(), 1u) << c.text;
      EXPECT_EQ(cfg.prompts[0], *c.rule) << c.text;
    } else {
      EXPECT_TRUE(cfg.prompts.empty()) << c.text;
    }
  }
  // The switch for the whole assistant is read separately from the converted rule, whose own flag
  // is true in any case.
  EXPECT_TRUE(assistant_config_from_text(R"({"isEnabled":true,"prompt":"watch"})").is_enabled);
  EXPECT_EQ(assistant_config_from_text("not json"), AssistantConfig{});
  EXPECT_EQ(error_of(read_legacy_single(R"({"events":"message"})")),
            "invalid type: string \"message\", expected a sequence at line 1 column 19");
}

// Absent keys become empty strings, so "{}" is a valid context. A key that is present must still
// have the right type.
TEST(ChatContextValue, Decoding) {
  EXPECT_EQ(*chat_context_deserialize(arg("{}")), ChatContext{});
  EXPECT_EQ(*chat_context_deserialize(arg(R"({"kind":"dm","id":"dm:1","name":"Ann"})")), (ChatContext{"dm:1", "Ann", "dm"}));
  EXPECT_EQ(error_of(chat_context_deserialize(arg(R"({"id":5})"))), "invalid type: integer `5`, expected a string");
}

// Unknown keys are skipped, but their values still count towards the depth. At 127 the object and
// 126 arrays just fit. At 128 the error points at the bracket that goes too far: `{"note":` takes
// 8 columns and the 127th bracket is at 8 + 127 = 135.
TEST(DepthLimit, SettingsFilesAllow127OpenContainers) {
  const auto with_note = [](std::size_t depth) {  // the record itself is the first level
    // Needs a depth of at least 1, since depth - 1 is unsigned and would wrap at 0.
    return "{\"note\":" + std::string(depth - 1, '[') + std::string(depth - 1, ']') + "}";
  };
  EXPECT_EQ(error_of(read_sync_config(with_note(127))), "ok");
  EXPECT_EQ(error_of(read_sync_config(with_note(128))), "nesting too deep at line 1 column 135");
}

// Trimming covers Unicode spaces as well as ASCII ones: C2 A0 is the no-break space and E3 80 80
// the ideographic space. A name that is blank after trimming gives way to the position counted
// from 1, so index 2 shows as "Prompt 3".
TEST(PromptRuleDisplayName, TrimmedNameOrPosition) {
  const std::pair<PromptRule, std::size_t> named[] = {
      {PromptRule{"  word \xC2\xA0", "", {}, {}, true}, 0},
      {PromptRule{"word", "", {}, {}, false}, 5},
  };
  for (const auto& [rule, index] : named) EXPECT_EQ(prompt_rule_display_name(rule, index), "word");
  EXPECT_EQ(prompt_rule_display_name(PromptRule{"", "", {}, {}, true}, 0), "Prompt 1");
  EXPECT_EQ(prompt_rule_display_name(PromptRule{" \t\xE3\x80\x80", "", {}, {}, true}, 2), "Prompt 3");
}

TEST(SessionSettingsDiffer, ComparesOnlySessionSettings) {
  AssistantConfig base;
  base.prompts = {PromptRule{"first", "p1", kDefaultEvents, {}, true}, PromptRule{"", "p2", kDefaultEvents, {}, true}};
  // Applies one change to a fresh copy of base, so that each check below tests a single
  // difference.
  const auto changed = [&](auto change) {
    AssistantConfig other = base;
    change(other);
    return session_settings_differ(base, other);
  };
  // Not compared.
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.is_enabled = true; }));
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.rate_limit_per_min = 1; }));
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.includes_message_bodies = false; }));
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.prompts[0].events = {"edit"}; }));
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.prompts[1].conversations = {"dm:1"}; }));
  // Rules are compared by display name. The second rule is unnamed and already shows as "Prompt
  // 2", so writing that name out changes nothing.
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.prompts[1].name = "Prompt 2"; }));
  // A disabled rule at the end takes no part in the comparison.
  EXPECT_FALSE(changed([](AssistantConfig& c) { c.prompts.push_back(PromptRule{"x", "y", {}, {}, false}); }));
  // Compared.
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.prompts[0].prompt += ' '; }));
  // This inserted rule is disabled too, yet it moves the unnamed rule from second to third place.
  // Its display name goes from "Prompt 2" to "Prompt 3", which counts as a difference.
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.prompts.insert(c.prompts.begin() + 1, PromptRule{"", "", {}, {}, false}); }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.prompts[0].is_enabled = false; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.cli_path = "/x"; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.model = "m"; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.allowed_tools = {"t"}; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.builtin_tools = {"t"}; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.inherits_user_mcp = false; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.mcp_config_json = "{}"; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.permission_mode = "plan"; }));
  EXPECT_TRUE(changed([](AssistantConfig& c) { c.persists_transcript = true; }));

  // Budgets are compared with a tiny tolerance. A gap of 2^-52 passes as equal, but the next
  // double after 5 is 2^-50 away, four times as far, and counts as a change.
  AssistantConfig one, other;
  one.max_budget_usd = 1.0;
  other.max_budget_usd = 1.0000000000000002;  // exactly 2^-52 apart
  EXPECT_FALSE(session_settings_differ(one, other));
  one.max_budget_usd = 5.0;
  other.max_budget_usd = 5.000000000000001;
  EXPECT_TRUE(session_settings_differ(one, other));
}

}  // namespace
}  // namespace velnor
