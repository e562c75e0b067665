// The assistant's commands, its announcements, event forwarding and the stream handler, over a session
// whose input queue the test reads (no agent runs).

#include <sys/stat.h>

#include <limits>

#include <gtest/gtest.h>

#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/assistant_config_file.h"
#include "desktop/assistant/assistant_events.h"
#include "desktop/assistant/chat_turn.h"
#include "desktop/assistant/event_forwarding.h"
#include "desktop/assistant/stream_messages.h"
#include "desktop/tests/assistant_test_support.h"

namespace velnor::desktop {
namespace {

using testing::answer_json;
using testing::AssistantShell;
using testing::QueueSession;

// The rule has no prompt text, and an empty name is allowed: it is then shown by its position in
// the list.
PromptRule listening_rule(std::string name, std::vector<std::string> conversations, bool enabled = true) {
  PromptRule r;
  r.name = std::move(name);
  r.events = {"message", "approval"};
  r.conversations = std::move(conversations);
  r.is_enabled = enabled;
  return r;
}

// The id and body are fixed, so repeated calls give identical events. The rate test relies on
// repeats being forwarded like new ones.
CoreEvent new_message(std::string conversation, std::string sender = "ann") {
  CoreEvent::Message m;
  m.conversation = std::move(conversation);
  m.message.id = "msg:1";
  m.message.sender_user = std::move(sender);
  m.message.body = "hi";
  return CoreEvent{std::move(m)};
}

// The list covers everything announced since the shell was built, in order, so later checks in a
// test must include the earlier kinds. The payload is wrapped as a successful reply just to reuse
// the JSON helper.
std::vector<std::string> kinds_emitted(AssistantShell& a) {
  std::vector<std::string> out;
  for (const auto& e : a.shell.fakes().events.named("velnor://assistant"))
    out.push_back(answer_json(platform::ReplyOutcome{true, e.payload}).find("kind")->as_string());
  return out;
}

TEST(AssistantConfigFileTest, LoadAndSave) {
  testing::TempDir dir;
  EXPECT_EQ(load_assistant_config(dir.path()), AssistantConfig{});
  // Loading from an empty folder gives the defaults and must not create the file.
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  // One bad part rejects the whole file: in the last text isEnabled is valid, yet the null model
  // brings back the defaults. A byte order mark, trailing text and 20.0 for a whole number are
  // refused too.
  for (std::string_view bad : {"", "\xEF\xBB\xBF{}", "\"text\"", "{} x", R"({"rateLimitPerMin":20.0})",
                               R"({"model":null,"isEnabled":true})"}) {
    testing::plant(dir.path() / "assistant.json", bad);
    EXPECT_EQ(load_assistant_config(dir.path()), AssistantConfig{}) << bad;
  }
  // An unknown key is ignored and absent keys take their defaults.
  testing::plant(dir.path() / "assistant.json", R"({"isEnabled":true,"extra":[1]})");
  AssistantConfig loaded = load_assistant_config(dir.path());
  EXPECT_TRUE(loaded.is_enabled);
  // The folder "new" does not exist yet, so saving has to create it.
  ASSERT_TRUE(save_assistant_config(dir.path() / "new", AssistantConfig{}));
  const std::string text = testing::slurp(dir.path() / "new" / "assistant.json");
  EXPECT_NE(text.find("\n  \"maxBudgetUsd\": 5.0,\n"), std::string::npos);
  // The number must be written without a fraction, since loading refuses 20.0 here, while the
  // budget keeps its ".0".
  EXPECT_NE(text.find("\n  \"rateLimitPerMin\": 20,\n"), std::string::npos);
  EXPECT_NE(text.find("\n  \"prompts\": [],\n"), std::string::npos);
  EXPECT_EQ(text.back(), '}');
  EXPECT_EQ(load_assistant_config(dir.path() / "new"), AssistantConfig{});
  struct stat st {};
  ASSERT_EQ(::stat((dir.path() / "new" / "assistant.json").c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(AssistantPanel, RightAfterStartUp) {
  AssistantShell a;
  const json::Value panel = answer_json(a.invoke("assistant_state"));
  EXPECT_EQ(*panel.find("status"), answer_json(platform::ReplyOutcome{true, json::to_text(Status{})}));
  EXPECT_EQ(panel.find("log")->as_array().size(), 0u);
  EXPECT_EQ(panel.find("chat")->as_array().size(), 0u);
  ASSERT_EQ(panel.find("kinds")->as_array().size(), 14u);
  // rfind with position 0 tests for a prefix. The raw text is used because it shows the order of
  // the keys, which a parsed value would not prove.
  EXPECT_EQ(a.invoke("assistant_state").body.rfind(R"({"config":{"isEnabled":false,"startsOnLaunch":false,)", 0), 0u);

  // The file is planted after the first state was built, so a second state is made to read it. Its
  // status must already show the assistant as enabled.
  testing::plant(a.data() / "assistant.json", R"({"isEnabled": true})");
  auto again = init_assistant_state(a.data(), a.data());
  EXPECT_TRUE(again->with([](const AssistantFields& f) { return f.status.is_enabled; }));
}

TEST(AssistantPanel, AnnouncementsCarryTheStatus) {
  AssistantShell a;
  // The default time makes "at" 0, so the payload can be compared as a whole.
  push_assistant_log(a.shell.app(), new_log_entry("info", "hello", "", WallTime{}));
  chat_now(a.shell.app(), "you", "hi");
  const auto events = a.shell.fakes().events.named("velnor://assistant");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload, R"({"entry":{"at":0,"detail":"","kind":"info","summary":"hello"},"kind":"log","status":)" +
                                   json::to_json(answer_json(platform::ReplyOutcome{true, json::to_text(Status{})})) +
                                   "}");
  EXPECT_EQ(kinds_emitted(a), (std::vector<std::string>{"log", "chat"}));

  // The count is set by hand to show that clearing the chat removes lines but leaves the number of
  // pending turns alone. Each clear announces one "status".
  a.state().with([](AssistantFields& f) { f.status.pending_chat = 2; });
  EXPECT_EQ(a.invoke("assistant_clear_chat").body, "null");
  EXPECT_EQ(a.invoke("assistant_clear_log").body, "null");
  EXPECT_TRUE(a.chat().empty());
  EXPECT_TRUE(a.log().empty());
  EXPECT_EQ(a.status().pending_chat, 2u);
  EXPECT_EQ(kinds_emitted(a), (std::vector<std::string>{"log", "chat", "status", "status"}));
}

TEST(AssistantForwarding, RateLimitCountersAndLog) {
  AssistantShell a;
  a.configure([](AssistantConfig& c) {
    // With three events a minute, t0, +100 and +200 pass and +300 is skipped. At +60,000 the first
    // is exactly a minute old and still counts, so that one is skipped too. At +60,001 it has aged
    // out and the event passes. Skipped events take no slot, or the last would fail as well.
    c.rate_limit_per_min = 3;
    // Both rules match, yet each event is sent once, with both names in the log; the unnamed one
    // appears as "Prompt 2".
    c.prompts = {listening_rule("One", {"c1"}), listening_rule("", {"c1"})};
  });
  a.state().with([](AssistantFields& f) { f.directory.conversation_directory["c1"] = {"general", "channel"}; });
  QueueSession session(a.state());
  const std::int64_t t0 = 5'000'000;
  for (std::int64_t at : {t0, t0 + 100, t0 + 200, t0 + 300, t0 + 60'000, t0 + 60'001})
    forward_event_at(a.shell.app(), new_message("c1"), at);
  // An event that no rule wants changes neither counter and leaves no log line.
  forward_event_at(a.shell.app(), new_message("c2"), t0 + 60'002);  // no rule lists it
  const Status s = a.status();
  EXPECT_EQ(s.forwarded, 4u);
  EXPECT_EQ(s.dropped, 2u);
  const std::string skipped = "info: Skipped a message event \u2014 rate limit reached | Raise \"events per minute\" in "
                              "Preferences if this is expected.";
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"event: message \u2192 general (One, Prompt 2)",
                                                     "event: message \u2192 general (One, Prompt 2)",
                                                     "event: message \u2192 general (One, Prompt 2)", skipped, skipped,
                                                     "event: message \u2192 general (One, Prompt 2)"}));
  const auto lines = session.taken();
  ASSERT_EQ(lines.size(), 4u);
  // The expected line is built with the same functions the forwarder's output is made of, so this
  // checks that the right event, settings and directory reach the queue, not the wording.
  auto built = build_assistant_event(new_message("c1"), a.state().config_snapshot(),
                                     a.state().with([](const AssistantFields& f) { return f.directory; }));
  EXPECT_EQ(lines[0], turn_line(format_event_turn(built->body)));
  // One entry is queued for each line sent: false for an event turn, true for a chat turn.
  EXPECT_EQ(a.state().with([](const AssistantFields& f) { return f.pending_turns; }),
            (std::deque<bool>{false, false, false, false}));
}

TEST(AssistantForwarding, PlacesOffSwitchAndAClosedSession) {
  AssistantShell a;
  a.configure([](AssistantConfig& c) {
    // A limit of one shows which calls take a slot. The call at 1 finds no session and takes none,
    // so the one at 2 passes. The approval at 70,000 comes 69,998 later, when that slot is free
    // again.
    c.rate_limit_per_min = 1;
    c.prompts = {listening_rule("R", {"c9"})};
  });
  forward_event_at(a.shell.app(), new_message("c9"), 1);  // no session: nothing
  QueueSession session(a.state());
  forward_event_at(a.shell.app(), new_message("c9"), 2);
  // An approval belongs to no conversation, so the rule's list does not hold it back and the log
  // names the account as its place.
  forward_event_at(a.shell.app(), CoreEvent{CoreEvent::Approval{"r", "d", "n", "near", "fp"}}, 70'000);
  // The session is still there and the minute is free, so the missing third log line is due to the
  // switch alone.
  a.state().with([](AssistantFields& f) { f.config.is_enabled = false; });
  forward_event_at(a.shell.app(), new_message("c9"), 200'000);
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"event: message \u2192 c9 (R)", "event: approval \u2192 your account (R)"}));

  // A session whose writer has ended: the send fails, the slot of the minute is still taken.
  AssistantShell b;
  b.configure([](AssistantConfig& c) {
    c.rate_limit_per_min = 1;
    c.prompts = {listening_rule("R", {"c9"})};
  });
  QueueSession closed(b.state(), false);
  forward_event_at(b.shell.app(), new_message("c9"), 1);
  forward_event_at(b.shell.app(), new_message("c9"), 2);
  EXPECT_EQ(b.log_lines().front(), "error: Could not forward event | the Claude session is not running");
  // The failed send at 1 used the single slot, so the event at 2 counts as dropped; the failure
  // itself raises neither counter.
  EXPECT_EQ(b.status().dropped, 1u);
  EXPECT_EQ(b.status().forwarded, 0u);
}

TEST(AssistantForwarding, TheTestEvent) {
  AssistantShell a;
  // The disabled rule gives no instruction but keeps its place in the numbering, so the unnamed
  // third one becomes "Prompt 3". The spaces around "A" are trimmed.
  a.configure([](AssistantConfig& c) { c.prompts = {listening_rule(" A ", {}), listening_rule("B", {}, false), listening_rule("", {})}; });
  EXPECT_EQ(a.invoke("assistant_send", R"({"text":"ping"})").body, "the session is not running");
  EXPECT_EQ(a.invoke("assistant_send", "{}").body, "command assistant_send missing required key text");
  QueueSession session(a.state());
  a.state().with([](AssistantFields& f) {
    f.directory.self_user_id = "me";
    f.config.rate_limit_per_min = 1;
    // A time at the far end of the range does not age out, so the limit of one is used up. The
    // test event must go through all the same.
    f.forward_times = {std::numeric_limits<std::int64_t>::max()};
  });
  EXPECT_EQ(a.invoke("assistant_send", R"({"text":"ping"})").body, "null");
  const auto lines = session.taken();
  ASSERT_EQ(lines.size(), 1u);
  const auto sent = json::parse(lines[0]);
  const std::string turn = sent->find("message")->find("content")->as_array()[0].find("text")->as_string();
  ASSERT_EQ(turn.rfind("Velnor event:\n", 0), 0u);
  // The prefix checked above is 14 characters long with its line break; the rest must be a JSON
  // document.
  auto body = json::parse(std::string_view(turn).substr(14));
  ASSERT_TRUE(body);
  // The time comes from the real clock and is overwritten so that the text can be compared.
  body->set("at", 0);
  EXPECT_EQ(json::to_json(*body),
            R"({"at":0,"instructions":["A","Prompt 3"],"isTest":true,"kind":"test","note":"A manual test from the user's Preferences panel, not a real Velnor event.","text":"ping","you":{"user":"me"}})");
  // A test event leaves the forwarded counter alone, although it is logged and queues a pending
  // turn.
  EXPECT_EQ(a.status().forwarded, 0u);
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"event: test \u2192 your account"}));
  EXPECT_EQ(a.state().with([](const AssistantFields& f) { return f.pending_turns; }), (std::deque<bool>{false}));
}

TEST(AssistantChat, RefusalsAndATurn) {
  AssistantShell a;
  // The assistant is still off here, so this answer shows that blank text is refused before the
  // switch is looked at. The malformed context below is reported ahead of the switch too.
  EXPECT_EQ(a.invoke("assistant_chat", R"({"text":" \n "})").body, "nothing to send");
  EXPECT_EQ(a.invoke("assistant_chat", R"({"text":"hi"})").body,
            "turn the assistant on in Preferences \u2192 Assistant first");
  EXPECT_EQ(a.invoke("assistant_chat", R"({"text":"hi","context":5})").body,
            "invalid args `context` for command `assistant_chat`: invalid type: integer `5`, expected struct ChatContext");
  EXPECT_TRUE(a.chat().empty());
  EXPECT_TRUE(a.shell.fakes().events.events().empty());

  a.configure();
  // With a session in place the command writes to its queue instead of starting the CLI.
  QueueSession session(a.state());
  const std::string long_text(9000, 'x');
  // The context may be an array in the order id, name, kind. The spaces around the text are
  // trimmed before it is sent and shown.
  EXPECT_EQ(a.invoke("assistant_chat", R"({"text":"  )" + long_text + R"( ","context":["c1","general","channel"]})").body,
            "null");
  const auto lines = session.taken();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], turn_line(build_chat_turn_text(long_text, ChatContext{"c1", "general", "channel"})));
  // The agent receives all 9000 characters; the chat shows the first 8000 and an ellipsis.
  EXPECT_EQ(a.chat().front().text, std::string(8000, 'x') + "\u2026");
  EXPECT_EQ(a.status().pending_chat, 1u);
  EXPECT_EQ(a.state().with([](const AssistantFields& f) { return f.pending_turns; }), (std::deque<bool>{true}));
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"chat: You asked the assistant something"}));
  EXPECT_EQ(kinds_emitted(a), (std::vector<std::string>{"chat", "log", "status"}));

  // Switched off: refused even while a session runs.
  a.state().with([](AssistantFields& f) { f.config.is_enabled = false; });
  EXPECT_EQ(a.invoke("assistant_chat", R"({"text":"hi"})").body,
            "turn the assistant on in Preferences \u2192 Assistant first");
}

TEST(AssistantChat, AFailedStartIsShownInTheChat) {
  AssistantShell a;
  // No session is set up, so the chat command has to start one itself and fails on this path. The
  // question is shown before the error, and no turn stays pending.
  a.configure([&](AssistantConfig& c) { c.cli_path = (a.bin() / "missing").string(); });
  const auto answer = a.invoke("assistant_chat", R"({"text":"hello"})");
  const std::string error = (a.bin() / "missing").string() + " is not an executable Claude CLI (it did not answer --version).";
  EXPECT_EQ(answer.body, error);
  EXPECT_EQ(a.chat_lines(), (std::vector<std::string>{"you: hello", "error: Couldn't start the session | " + error}));
  EXPECT_EQ(a.status().pending_chat, 0u);
}

TEST(AssistantSetConfig, NeedsRestartOnlyForWhatShapesASession) {
  AssistantShell a;
  const auto base = [] {
    AssistantConfig c;
    c.is_enabled = true;
    c.allowed_tools = {"a", "b"};
    PromptRule r;
    r.prompt = "p";
    c.prompts = {r};
    return c;
  };
  struct Case {
    const char* name;
    std::function<void(AssistantConfig&)> change;
    bool needs_restart;
  };
  // A restart is due when a change alters what the session was started with. Events, conversations
  // and the rate limit are not part of that. The order of tools counts as a change, but a name of
  // spaces or "Prompt 1" is the name the rule already has.
  const Case cases[] = {
      {"nothing", [](AssistantConfig&) {}, false},
      {"model", [](AssistantConfig& c) { c.model = "opus"; }, true},
      {"rate limit", [](AssistantConfig& c) { c.rate_limit_per_min = 1; }, false},
      {"starts on launch", [](AssistantConfig& c) { c.starts_on_launch = true; }, false},
      {"a rule's events", [](AssistantConfig& c) { c.prompts[0].events = {"typing"}; }, false},
      {"a rule's conversations", [](AssistantConfig& c) { c.prompts[0].conversations = {"c1"}; }, false},
      {"a rule switched off", [](AssistantConfig& c) { c.prompts[0].is_enabled = false; }, true},
      {"tools reordered", [](AssistantConfig& c) { c.allowed_tools = {"b", "a"}; }, true},
      {"budget", [](AssistantConfig& c) { c.max_budget_usd = 5.01; }, true},
      {"spaces around a name", [](AssistantConfig& c) { c.prompts[0].name = "  "; }, false},
      {"the name it has anyway", [](AssistantConfig& c) { c.prompts[0].name = "Prompt 1"; }, false},
  };
  for (const auto& c : cases) {
    // The state is shared by all cases and the previous one changed it, so the settings are reset.
    // A session must be running, or the answer would be false whatever changed.
    a.state().with([&](AssistantFields& f) { f.config = base(); });
    QueueSession session(a.state());
    AssistantConfig next = base();
    c.change(next);
    const auto answer = a.invoke("assistant_set_config", R"({"config":)" + json::to_text(next) + "}");
    EXPECT_EQ(answer.body, c.needs_restart ? R"({"needsRestart":true})" : R"({"needsRestart":false})") << c.name;
    // Settings are kept and saved as given: the name made of spaces is not trimmed, though it was
    // compared as if blank.
    EXPECT_EQ(a.state().config_snapshot(), next) << c.name;
    EXPECT_EQ(load_assistant_config(a.data()), next) << c.name;
  }
}

TEST(AssistantSetConfig, SwitchingOffSavingAndArguments) {
  AssistantShell a;
  a.configure();
  QueueSession session(a.state());
  // The answer still says a restart is needed although this call stops the session, because one
  // was running when the change came in.
  EXPECT_EQ(a.invoke("assistant_set_config", R"({"config":{"isEnabled":false,"model":"m"}})").body,
            R"({"needsRestart":true})");
  EXPECT_FALSE(a.status().is_running);
  EXPECT_FALSE(a.status().is_enabled);
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"info: Assistant turned off \u2014 session stopped"}));

  // Not running: no restart, the status announced; already off with a session: no stop.
  EXPECT_EQ(a.invoke("assistant_set_config", R"({"config":{"model":"other"}})").body, R"({"needsRestart":false})");
  EXPECT_EQ(kinds_emitted(a).back(), "status");
  QueueSession still(a.state());
  // The empty object puts the model back from "other" to its default, which calls for a restart.
  // The assistant was already off, so this is no switching off and the session keeps running
  // without a new log line.
  EXPECT_EQ(a.invoke("assistant_set_config", R"({"config":{}})").body, R"({"needsRestart":true})");
  EXPECT_TRUE(a.status().is_running);
  EXPECT_EQ(a.log().size(), 1u);

  EXPECT_EQ(a.invoke("assistant_set_config", "{}").body, "command assistant_set_config missing required key config");
  // The prefix alone is compared; the decoder's own message about the negative number follows it.
  EXPECT_EQ(a.invoke("assistant_set_config", R"({"config":{"rateLimitPerMin":-1}})").body.rfind(
                "invalid args `config` for command `assistant_set_config`: ", 0),
            0u);

  // The folder cannot be written: the error, the new settings in force all the same.
  std::filesystem::remove_all(a.data());
  // A plain file in the folder's place makes saving fail whatever rights the test runs with. The
  // command reports the error, but the new model is already in force.
  testing::plant(a.data(), "not a folder");
  const auto failed = a.invoke("assistant_set_config", R"({"config":{"model":"third"}})");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.body.empty());
  EXPECT_EQ(answer_json(a.invoke("assistant_state")).find("config")->find("model")->as_string(), "third");
}

TEST(AssistantStream, ReadingRules) {
  AssistantShell a;
  // ASSERT_TRUE leaves just this lambda on failure, so the test goes on with the next message.
  const auto handle = [&](std::string_view text) {
    auto v = json::parse(text);
    ASSERT_TRUE(v) << text;
    handle_cli_stream_message(a.shell.app(), *v);
  };
  // Values of the wrong type are handled by place: a numeric model becomes blank, bad server
  // entries stay in the list as blanks, and tools that are not strings are dropped. That gives
  // three servers and two tools.
  handle(R"({"type":"system","subtype":"init","model":5,"mcp_servers":[{"name":"velnor","status":"connected"},{"name":1},7],"tools":["a",2,"b"]})");
  // An unknown subtype, an unknown type and a type that is no string are passed over without a log
  // line, and the model stays blank.
  handle(R"({"type":"system","subtype":"other","model":"x"})");
  handle(R"({"type":"surprise"})");
  handle(R"({"type":5})");
  // A tool call without a name is logged as "unknown" and counts as the one action. Both texts are
  // logged, and the image block is ignored.
  handle(R"({"type":"assistant","message":{"content":[{"type":"tool_use"},{"type":"text","text":"NOOP."},{"type":"text","text":"NOOP, and more"},{"type":"image"}]}})");
  handle(R"({"type":"result","total_cost_usd":2,"subtype":"success"})");
  const Status s = a.status();
  EXPECT_EQ(s.model, "");
  EXPECT_EQ(s.mcp_servers, (std::vector<McpServer>{{"velnor", "connected"}, {"", ""}, {"", ""}}));
  EXPECT_EQ(s.tools, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(s.actions, 1u);
  EXPECT_EQ(s.turns, 1u);
  EXPECT_EQ(s.cost_usd, 2.0);
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{
                               "info: Session ready on  \u2014 velnor (connected),  (),  (), 2 tools available | a, b",
                               "tool: Called unknown", "assistant: NOOP.", "assistant: NOOP, and more",
                               "turn: Turn finished \u2014 $2.0000 total this session"}));
  // Empty lists get their own wording, and the part after the bar disappears with the tools.
  handle(R"({"type":"system","subtype":"init","mcp_servers":[]})");
  EXPECT_EQ(a.log_lines().back(), "info: Session ready on  \u2014 no MCP servers, 0 tools available");
  // A result without a cost keeps the earlier total of 2 dollars; is_error changes the kind of the
  // line from "turn" to "error".
  handle(R"({"type":"result","is_error":true})");
  EXPECT_EQ(a.log_lines().back(), "error: Turn finished \u2014 $2.0000 total this session");
}

}  // namespace
}  // namespace velnor::desktop
