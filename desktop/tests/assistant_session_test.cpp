// The session's life and its stream-JSON traffic against the stand-in agent.

#include <stdlib.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "desktop/assistant/assistant_announce.h"
#include "desktop/assistant/cli_discovery.h"
#include "desktop/assistant/event_forwarding.h"
#include "desktop/assistant/session.h"
#include "desktop/tests/assistant_test_support.h"

namespace velnor::desktop {
namespace {

using namespace std::chrono_literals;
using testing::answer_json;
using testing::AssistantShell;
using testing::eventually_holds;

// A missing value or one that is not an array gives an empty list. An element that is not a string
// is kept as its JSON text, so ["a", 1] becomes "a" and "1" and a wrong type shows up in the
// comparison instead of being dropped.
std::vector<std::string> string_list(const json::Value* v) {
  std::vector<std::string> out;
  if (v == nullptr || !v->is_array()) return out;
  for (const auto& e : v->as_array()) out.push_back(e.is_string() ? e.as_string() : json::to_json(e));
  return out;
}

class AssistantSession : public ::testing::Test {
 protected:
  // The secrets of this program are in the environment when the agent starts; none may reach it.
  static void SetUpTestSuite() {
    // setenv needs a terminated string, which a string_view does not promise, hence the copy. The
    // last argument replaces a value that the machine running the tests may already have set.
    for (std::string_view name : kSecretVariables) ::setenv(std::string(name).c_str(), "secret-value", 1);
  }
  // The environment outlives the suite, so the variables are taken out again for the suites that
  // run after it in the same process.
  static void TearDownTestSuite() {
    for (std::string_view name : kSecretVariables) ::unsetenv(std::string(name).c_str());
  }

  // A chat turn whose text is `directives`; waits for its result.
  void chat(std::string_view directives) {
    // The directives go through the JSON writer because some hold quotes themselves, such as
    // [[tool x {"a":1}]]. An ok answer says that the turn was accepted; its result arrives later,
    // which is what turns_done() waits for. A failed ASSERT here leaves this helper, not the test
    // that called it.
    const auto answer = a.invoke("assistant_chat", json::to_json(json::Value::Object{{"text", json::Value(directives)}}));
    ASSERT_TRUE(answer.ok) << answer.body;
    ASSERT_TRUE(a.turns_done());
  }

  AssistantShell a;
};

TEST_F(AssistantSession, StartsTheAgentAndReportsItReady) {
  a.configure();
  // Returns once the newest "Session ready" entry is later than the newest "Started the Claude
  // CLI" entry, so the status fields read below have been filled from the agent's initialisation.
  a.start_ready();
  const Status s = a.status();
  EXPECT_TRUE(s.is_running);
  EXPECT_EQ(s.cli_path, a.cli().string());
  EXPECT_EQ(s.cli_version, "2.0.0 (stand-in)");
  EXPECT_EQ(s.session_id, "stand-in-session");
  EXPECT_EQ(s.model, "stand-in-model");
  EXPECT_EQ(s.tools, (std::vector<std::string>{"mcp__velnor__send_message"}));
  EXPECT_FALSE(s.has_local_velnor_mcp);
  EXPECT_GT(s.started_at, 0);
  EXPECT_TRUE(eventually_holds([&] {
    return a.log_has("info: Session ready on stand-in-model \u2014 no MCP servers, 1 tools available | "
                     "mcp__velnor__send_message");
  }));
  // The log of a new shell is empty, so its front is the first thing this start logged. The
  // version in it comes from the probe, which runs before the session.
  EXPECT_EQ(a.log_lines().front(), "info: Started the Claude CLI (2.0.0 (stand-in))");

  // The probe's run and the session's, each from an argument vector, in the session's folder, without the
  // program's secrets and without any descriptor but the three streams.
  const auto starts = a.starts();
  // Stops the test here if the count is off, since both records are indexed below: 0 is the
  // --version probe, 1 the session.
  ASSERT_EQ(starts.size(), 2u);
  EXPECT_EQ(string_list(starts[0].find("argv")), (std::vector<std::string>{a.cli().string(), "--version"}));
  auto argv = string_list(starts[1].find("argv"));
  // Index 8 is read and erased below, so the vector must reach past it.
  ASSERT_GT(argv.size(), 8u);
  // Counting from the path at 0, "--system-prompt" is at 7 and its text at 8. The text is checked
  // by its beginning and then taken out, so that the rest can be compared whole.
  EXPECT_EQ(argv[8].rfind("You are the assistant inside Velnor", 0), 0u);
  argv.erase(argv.begin() + 8);
  // Compares the whole vector in order, so an option added, dropped or moved in the session's
  // command line fails here and has to be entered here too.
  EXPECT_EQ(argv, (std::vector<std::string>{a.cli().string(), "-p", "--input-format", "stream-json", "--output-format",
                                            "stream-json", "--verbose", "--system-prompt", "--tools", "",
                                            "--max-budget-usd", "5.00", "--no-session-persistence"}));
  // The session runs in a folder of its own under the app's data, not in the folder the program
  // was started from.
  EXPECT_EQ(starts[1].find("cwd")->as_string(), (a.data() / "assistant-session").string());
  for (const auto& start : starts) {
    EXPECT_EQ(json::to_json(*start.find("fds")), "[0,1,2]");
    // The search below compares whole entries with a variable's name, so it relies on the record
    // listing names and not NAME=value pairs. The check that the list is not empty keeps a missing
    // record from passing as an environment without secrets.
    const auto env = string_list(start.find("env"));
    EXPECT_FALSE(env.empty());
    for (std::string_view secret : kSecretVariables)
      EXPECT_EQ(std::count(env.begin(), env.end(), secret), 0) << secret;
  }
}

// Sends four turns through one session, two from events and two from the chat, and then checks the
// counters, the log, the chat and the agent's input against each other. A directive added to one
// turn changes several of the expected lists.
TEST_F(AssistantSession, RepliesGoToTheLogOrTheChatByTheirTurn) {
  // The rule is bound to conversation c1, the one the message below arrives in; its name is what
  // the log shows in brackets.
  a.configure([](AssistantConfig& c) {
    PromptRule rule;
    rule.name = "Triage";
    rule.conversations = {"c1"};
    c.prompts = {rule};
  });
  // The directory turns the id c1 into the name "general", which the log entry shows in place of
  // the id.
  a.state().with([](AssistantFields& f) { f.directory.conversation_directory["c1"] = {"general", "channel"}; });
  a.start_ready();

  // An event turn answered NOOP: counted, not logged.
  CoreEvent::Message m;
  m.conversation = "c1";
  m.message.id = "msg:1";
  m.message.sender_user = "ann";
  m.message.body = "hello";
  // The body "hello" holds no directive, and the turn is expected to count as one NOOP. Waiting
  // for it before the next event keeps the order of the results fixed for the sequence compared
  // below.
  forward_event_to_assistant(a.shell.app(), CoreEvent{m});
  ASSERT_TRUE(a.turns_done());
  EXPECT_EQ(a.status().noops, 1u);
  EXPECT_EQ(a.status().forwarded, 1u);
  EXPECT_TRUE(a.log_has("event: message \u2192 general (Triage)"));

  // An event turn with a reply, a tool call and a cost: all in the log.
  // (Inside an event the text is a JSON string: directives there take no quoted arguments.)
  m.message.body = "[[text on it]] [[tool mcp__velnor__react 7]] [[tool_ok done]] [[cost 1.25]]";
  forward_event_to_assistant(a.shell.app(), CoreEvent{m});
  ASSERT_TRUE(a.turns_done());

  // A chat turn: its replies, tool calls and refusals go to the chat as well; a lower cost keeps the highest.
  chat("[[text hello there]] [[tool x {\"a\":1}]] [[tool_err boom]] [[deny Bash]] [[cost 0.5]]");
  // The reply is still taken as NOOP with blanks around it and in mixed case. In a chat turn that
  // becomes a note to the user, because somebody is waiting for an answer.
  chat("[[text  nOoP ]]");

  const Status s = a.status();
  // Still 1 after the chat's NOOP: the counter is for event turns.
  EXPECT_EQ(s.noops, 1u);
  // The two are mcp__velnor__react from the event and x from the chat. x counts although its
  // result was an error; the refused Bash does not.
  EXPECT_EQ(s.actions, 2u);
  EXPECT_EQ(s.turns, 4u);
  // The agent reported 1.25 and later 0.5, and the status keeps the larger. The "Turn finished"
  // entries after that go on showing $1.2500 for the same reason.
  EXPECT_EQ(s.cost_usd, 1.25);
  EXPECT_EQ(s.pending_chat, 0u);
  // What the agent said, in the order it said it (the entries of the turns written are logged by the
  // writer, whose order against the reader's is not fixed).
  std::vector<std::string> said;
  std::size_t written = 0;
  // Sorts the log into three groups: entries of the turns written are counted, info entries are
  // passed over, and the rest is kept in order. Only that last group comes from one source in a
  // fixed order and can be compared as a sequence.
  for (const auto& line : a.log_lines()) {
    if (line.rfind("event: ", 0) == 0 || line.rfind("chat: ", 0) == 0) ++written;
    else if (line.rfind("info: ", 0) != 0) said.push_back(line);
  }
  EXPECT_EQ(written, 4u);
  EXPECT_TRUE(a.log_has("event: message \u2192 general (Triage)"));
  EXPECT_TRUE(a.log_has("chat: You asked the assistant something"));
  // The chat's reply "hello there" is absent, as are both NOOPs: a chat reply is shown in the chat
  // alone, while tool calls, failures and refusals of a chat turn are in both places. The opening
  // entry belongs to the first event, which left nothing else here.
  EXPECT_EQ(said, (std::vector<std::string>{
                      "turn: Turn finished \u2014 $0.0000 total this session",
                      "assistant: on it",
                      "tool: Called mcp__velnor__react | 7",
                      "tool_result: Tool call succeeded | \"done\"",
                      "turn: Turn finished \u2014 $1.2500 total this session",
                      "tool: Called x | {\"a\":1}",
                      "error: A tool call failed | \"boom\"",
                      "denied: Refused: Bash is not in the allowed-tools list | Bash",
                      "turn: Turn finished \u2014 $1.2500 total this session",
                      "turn: Turn finished \u2014 $1.2500 total this session",
                  }));
  // The user's own lines are kept exactly as typed, and nothing of the event turns appears. The
  // refusal is worded differently from its log entry, since here it tells the user where to allow
  // the tool.
  EXPECT_EQ(a.chat_lines(),
            (std::vector<std::string>{
                "you: [[text hello there]] [[tool x {\"a\":1}]] [[tool_err boom]] [[deny Bash]] [[cost 0.5]]",
                "assistant: hello there",
                "tool: Called x | {\"a\":1}",
                "error: A tool call failed | \"boom\"",
                "error: Bash was refused \u2014 it isn't in the allowed-tools list. Allow it in Preferences \u2192 "
                "Assistant and restart the session. | Bash",
                "you: [[text  nOoP ]]",
                "note: The assistant declined to answer (it replied NOOP). Your instructions in Preferences \u2192 "
                "Assistant may be telling it to stay silent \u2014 they apply to events, not to this chat.",
            }));
  // The agent read each turn as one line.
  const auto lines = a.lines_read();
  // One line for each turn, in the order sent: two events, then two chats, so index 2 is the first
  // chat turn.
  ASSERT_EQ(lines.size(), 4u);
  // In the raw string \n is a backslash and an n. The line break after "Velnor chat:" must reach
  // the agent escaped, because its input is read line by line and a real break would cut the turn
  // in two.
  EXPECT_EQ(lines[2].rfind(R"({"message":{"content":[{"text":"Velnor chat:\n[[text hello there]])", 0), 0u);
}

TEST_F(AssistantSession, FailedTurnsErrorLinesAndUnreadableOutput) {
  a.configure();
  a.start_ready();
  // The second directive writes only blanks to the error stream; the loop at the end of the test
  // checks that it left no entry.
  chat("[[stderr something broke]] [[stderr    ]]");
  // chat() returns when the turn's result is in, which says nothing about how far the error stream
  // has been read, so this entry is waited for separately.
  ASSERT_TRUE(eventually_holds([&] { return a.log_has("error: Claude CLI reported a problem | something broke"); }));
  EXPECT_EQ(a.status().last_error, "something broke");
  // Puts unreadable output in front of a good reply: the reader has to go on with the next line,
  // or "after" and the failed result would be lost.
  chat("[[bad]] [[badutf8]] [[text after]] [[fail error_max_turns ran out]]");
  // A failed turn's chat line follows its log line.
  ASSERT_TRUE(eventually_holds([&] {
    const auto lines = a.chat_lines();
    return !lines.empty() && lines.back().starts_with("error: That turn failed");
  })) << ::testing::PrintToString(a.chat_lines());
  EXPECT_TRUE(a.log_has("error: Turn finished (error_max_turns) \u2014 $0.0000 total this session | ran out"));
  // The status takes the kind of failure, error_max_turns; the agent's text "ran out" is kept as
  // the detail of the log and chat lines.
  EXPECT_EQ(a.status().last_error, "error_max_turns");
  const auto chat = a.chat_lines();
  // The first two entries are the user's own two turns. The invalid bytes after "caf" have become
  // U+FFFD, written here as ef bf bd, and the rest of that reply is kept. The unreadable line
  // leaves nothing in the chat.
  EXPECT_EQ(std::vector<std::string>(chat.begin() + 2, chat.end()),
            (std::vector<std::string>{"assistant: caf\xef\xbf\xbd", "assistant: after",
                                      "error: That turn failed (error_max_turns) \u2014 nothing was answered. | ran out"}));
  // A line of blanks on the error stream is no problem.
  for (const auto& line : a.log_lines()) EXPECT_EQ(line.find("problem |    "), std::string::npos);
}

// Runs the three endings one after another in the same shell, so it also shows that a new session
// can start after the agent ended by itself.
TEST_F(AssistantSession, AnAgentThatEndsByItselfEndsTheSession) {
  // The one reason text is expected in the log entry, in last_error and in the chat note, so all
  // three are built from it here.
  struct Case {
    const char* directive;
    const char* reason;
  };
  // A status of 0 is left out of the reason, while 3 and signal 9 are named. The short reason is
  // the beginning of the other two, but log_has() compares whole lines, so the entries of earlier
  // rounds cannot stand in for it.
  for (const Case c : {Case{"[[exit 3]]", "the Claude CLI exited with status exit code: 3"},
                       Case{"[[signal 9]]", "the Claude CLI exited with status signal: 9"},
                       Case{"[[exit 0]]", "the Claude CLI exited"}}) {
    a.configure();
    a.start_ready();
    // Invoked directly because chat() waits for a turn's result, and here the agent ends before
    // giving one.
    const auto answer = a.invoke("assistant_chat", json::to_json(json::Value::Object{{"text", json::Value(c.directive)}}));
    ASSERT_TRUE(answer.ok) << answer.body;
    // The next round's start would be refused while this session is still held, so the test has to
    // see it idle first.
    ASSERT_TRUE(eventually_holds([&] { return a.idle(); })) << c.directive;
    ASSERT_TRUE(eventually_holds([&] { return a.log_has(std::string("info: Session ended \u2014 ") + c.reason); }));
    EXPECT_EQ(a.status().last_error, c.reason);
    EXPECT_EQ(a.status().pending_chat, 0u);
    EXPECT_EQ(a.chat_lines().back(), std::string("note: The session ended before that was answered \u2014 ") + c.reason + ".");
    EXPECT_EQ(a.invoke("assistant_send", R"({"text":"t"})").body, "the session is not running");
  }
}

TEST_F(AssistantSession, StopEndsTheAgentAndSettlesPendingChat) {
  a.configure();
  a.start_ready();
  // The delay keeps the turn unanswered, so that the stop finds it pending.
  const auto asked = a.invoke("assistant_chat", R"({"text":"[[delay 30000]]"})");
  ASSERT_TRUE(asked.ok);
  // The state is read right after this answer without waiting, so is_running must be false by the
  // time the stop answers. The chat note may follow later and is polled for.
  EXPECT_EQ(a.invoke("assistant_stop").body, "null");
  EXPECT_FALSE(a.status().is_running);
  ASSERT_TRUE(eventually_holds([&] {
    const auto lines = a.chat_lines();
    return !lines.empty() && lines.back() == "note: The session ended before that was answered \u2014 stopped.";
  })) << ::testing::PrintToString(a.chat_lines());
  EXPECT_EQ(a.status().pending_chat, 0u);
  EXPECT_EQ(a.log_lines().back(), "info: Session stopped");
  EXPECT_TRUE(a.status().last_error.empty());
  // A stop the user asked for is not reported as an ending of the agent's own: it logs "Session
  // stopped", adds no "Session ended" entry and leaves last_error empty.
  for (const auto& line : a.log_lines()) EXPECT_EQ(line.find("Session ended"), std::string::npos);

  // A stop with nothing running still answers and logs.
  EXPECT_EQ(a.invoke("assistant_stop").body, "null");
  EXPECT_EQ(a.log_lines().back(), "info: Session stopped");
  // A new session starts with a full allowance and a clean slate, the counters kept.
  const auto turns = a.status().turns;
  a.start_ready();
  EXPECT_EQ(a.status().turns, turns);
  EXPECT_TRUE(a.status().last_error.empty());
}

TEST_F(AssistantSession, AccountChange) {
  // Idle: the transcript is emptied, nothing is logged or announced.
  chat_now(a.shell.app(), "you", "x");
  // Counted after the chat line was put in, so that an event that line may have caused is already
  // included and only the account change is measured.
  const auto events = a.shell.fakes().events.events().size();
  stop_assistant_for_account_change(a.shell.app());
  EXPECT_TRUE(a.chat().empty());
  EXPECT_TRUE(a.log().empty());
  EXPECT_EQ(a.shell.fakes().events.events().size(), events);

  // Running: the session stops too, with its note in the log.
  a.configure();
  a.start_ready();
  chat("[[text hi]]");
  // Gives the directory an owner, so that the check below can show the account change clearing it.
  a.state().with([](AssistantFields& f) { f.directory.self_user_id = "me"; });
  stop_assistant_for_account_change(a.shell.app());
  EXPECT_FALSE(a.status().is_running);
  EXPECT_TRUE(a.chat().empty());
  EXPECT_EQ(a.log_lines().back(), "info: Session stopped \u2014 the signed-in account changed");
  EXPECT_TRUE(a.state().with([](const AssistantFields& f) { return f.directory.self_user_id.empty(); }));
  // is_running is false as soon as the call returns, but idle() also needs the session handle to
  // be gone, which may come later.
  ASSERT_TRUE(eventually_holds([&] { return a.idle(); }));
}

TEST_F(AssistantSession, TwoQuickStartsAndAStartThatAStopOvertook) {
  // The search's "--version" is held until the gate file is in place, so each start stays in its probe
  // for as long as the test needs.
  a.configure();
  a.stand_in(R"({"versionGate": "gate"})");
  const auto gate = a.bin() / "gate";
  // Begins the command without waiting for its answer; the answer is collected further down, once
  // the gate is open.
  auto first = a.shell.start("assistant_start", shell::testing::TestShell::payload("{}"));
  // Waiting for the starting flag makes sure that the second start arrives while the first is in
  // its probe. It must be refused then, although is_running is not yet set.
  ASSERT_TRUE(eventually_holds([&] { return a.state().with([](const AssistantFields& f) { return f.starting; }); }));
  const auto second = a.invoke("assistant_start");
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.body, "the session is already running");
  testing::plant(gate, "");
  EXPECT_EQ(shell::testing::wait_answer(first).body, "null");
  EXPECT_TRUE(a.status().is_running);
  EXPECT_EQ(a.invoke("assistant_stop").body, "null");
  ASSERT_TRUE(eventually_holds([&] { return a.idle(); }));

  // Without the gate file the next probe is held again, as the first one was.
  std::filesystem::remove(gate);
  auto overtaken = a.shell.start("assistant_start", shell::testing::TestShell::payload("{}"));
  ASSERT_TRUE(eventually_holds([&] { return a.state().with([](const AssistantFields& f) { return f.starting; }); }));
  // The stop answers while the start is still held, so it does not wait for the probe. When the
  // gate opens, the start has to notice the stop and give up instead of bringing up a session
  // nobody wants.
  EXPECT_EQ(a.invoke("assistant_stop").body, "null");
  testing::plant(gate, "");
  const auto answer = shell::testing::wait_answer(overtaken);
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "the session was stopped while it was starting");
  EXPECT_TRUE(a.idle());
}

TEST_F(AssistantSession, AnAgentThatEndsAtOnceIsNotLeftRunning) {
  a.configure();
  // The setting concerns the session's run; the --version probe still answers, so the start gets
  // past the search.
  a.stand_in(R"({"session": {"exitAtStart": 7}})");
  // The start succeeds even so: the process was started, and its end is reported through the log
  // and last_error.
  EXPECT_EQ(a.invoke("assistant_start").body, "null");
  // The end is logged just after the state shows it.
  ASSERT_TRUE(eventually_holds([&] { return a.idle() && a.log().size() == 2; })) << ::testing::PrintToString(a.log_lines());
  EXPECT_EQ(a.status().last_error, "the Claude CLI exited with status exit code: 7");
  EXPECT_EQ(a.log_lines(), (std::vector<std::string>{"info: Started the Claude CLI (2.0.0 (stand-in))",
                                                     "info: Session ended \u2014 the Claude CLI exited with status exit code: 7"}));
}

TEST_F(AssistantSession, StartRefusalsAndFailures) {
  // Nothing has been configured yet, so the assistant is off. This refusal leaves no log entry,
  // unlike the failures below.
  EXPECT_EQ(a.invoke("assistant_start").body, "turn the assistant on first");
  EXPECT_TRUE(a.log().empty());

  struct Case {
    const char* name;
    std::function<void(AssistantConfig&)> change;
    std::string error;
  };
  const std::string missing = (a.shell.root() / "nowhere" / "claude").string();
  // The path's two leading blanks are expected back in the message, which shows the setting as it
  // was entered. A model that begins with "-" is refused because the CLI could read it as an
  // option of its own.
  const Case cases[] = {
      {"no agent there", [&](AssistantConfig& c) { c.cli_path = "  " + missing; },
       "  " + missing + " is not an executable Claude CLI (it did not answer --version)."},
      {"bad MCP settings", [](AssistantConfig& c) { c.mcp_config_json = "[]"; },
       "the MCP configuration needs a top-level \"mcpServers\" object"},
      {"an option for a model", [](AssistantConfig& c) { c.model = "--dangerously-skip-permissions"; },
       "the model \"--dangerously-skip-permissions\" cannot begin with \"-\""},
  };
  for (const auto& c : cases) {
    // configure() builds its settings anew, so the change of one case does not carry over into the
    // next.
    a.configure(c.change);
    const auto answer = a.invoke("assistant_start");
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(answer.body, c.error) << c.name;
    EXPECT_EQ(a.status().last_error, c.error) << c.name;
    EXPECT_EQ(a.log_lines().back(), "error: Could not start the session | " + c.error) << c.name;
    // The starting flag must be cleared on failure too, or the next case would be told that a
    // session is already running.
    EXPECT_TRUE(a.idle()) << c.name;
  }
  // A working folder that cannot be made.
  a.configure();
  // A plain file with the folder's name is in the way, so the folder cannot be created. Only the
  // beginning of the message is compared, since its end depends on the error the system gives.
  testing::plant(a.data() / "assistant-session", "a file");
  const auto answer = a.invoke("assistant_start");
  EXPECT_EQ(answer.body.rfind("could not create " + (a.data() / "assistant-session").string() + ": ", 0), 0u)
      << answer.body;
}

TEST_F(AssistantSession, AShimThatCannotStartPointsAtTheInstallationPage) {
  // A ".cmd" started as itself that answers the search and then cannot be started any more.
  const auto shim = a.bin() / "claude.cmd";
  // The script takes away its own execute permission before it prints a version. The search
  // therefore accepts it, and the session's start a moment later fails with "Permission denied".
  testing::plant(shim, "#!/bin/sh\nchmod a-x \"$0\"\necho 1.0\n");
  std::filesystem::permissions(shim, std::filesystem::perms::owner_all);
  a.configure([&](AssistantConfig& c) { c.cli_path = shim.string(); });
  const auto answer = a.invoke("assistant_start");
  EXPECT_FALSE(answer.ok);
  EXPECT_EQ(answer.body, "could not start the Claude CLI at " + shim.string() +
                             ": Permission denied. This is an npm `.cmd` shim, which cannot carry the session's "
                             "arguments on Windows. Reinstall the CLI with the native installer (the installation "
                             "page of the Claude CLI's documentation explains how), or point \"Claude CLI path\" in "
                             "Preferences at a claude.exe.");
  EXPECT_TRUE(a.idle());
}

TEST_F(AssistantSession, StartsAtLaunchOnlyWhenAsked) {
  a.configure();
  start_assistant_on_launch(a.shell.app());
  // That nothing starts cannot be waited for, so the test gives a wrongly begun start some time to
  // show itself.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(a.idle());
  EXPECT_TRUE(a.log().empty());
  a.configure([](AssistantConfig& c) { c.starts_on_launch = true; });
  start_assistant_on_launch(a.shell.app());
  ASSERT_TRUE(eventually_holds([&] { return a.status().is_running; }));
  // A second start (the forwarder started again) fails harmlessly.
  start_assistant_on_launch(a.shell.app());
  ASSERT_TRUE(eventually_holds([&] { return !a.status().session_id.empty(); }));
  EXPECT_TRUE(a.status().is_running);
}

TEST_F(AssistantSession, ProbeOutcomes) {
  a.configure();
  // The raw string has the delimiter x because the version ends in a bracket followed by a quote,
  // which would close a plain raw string.
  EXPECT_EQ(a.invoke("assistant_probe").body,
            R"({"path":")" + a.cli().string() +
                R"x(","version":"2.0.0 (stand-in)","isFound":true,"source":"the path set in Preferences","detail":""})x");
  // Limits only bound a run that hangs; an answer comes long before them, however busy the machine.
  const CliLimits limits{20s, 20s};
  const CliProbe found = find_claude_cli("", {a.bin().string(), std::nullopt}, limits);
  EXPECT_EQ(found.source, "found automatically");
  EXPECT_EQ(found.path, a.cli().string());

  struct Case {
    const char* name;
    const char* stand_in;
  };
  for (const Case c : {Case{"fails", R"({"versionExit": 1})"}, Case{"prints blanks", R"({"version": "  \r\n"})"},
                       Case{"hangs", R"({"versionHang": true})"}}) {
    a.stand_in(c.stand_in);
    const auto started = std::chrono::steady_clock::now();
    // The limits are short because the hanging case lasts as long as they allow. Failing, printing
    // blanks and hanging must lead to the same answer, so the detail is compared in full,
    // including the number of places tried.
    const CliProbe none = find_claude_cli("", {a.bin().string(), std::nullopt}, CliLimits{500ms, 2s});
    EXPECT_FALSE(none.is_found) << c.name;
    EXPECT_EQ(none.detail,
              "No `claude` binary answered --version (12 locations tried, including PATH, ~/.local/bin and the "
              "Homebrew prefixes). Install the CLI, or set its full path below \u2014 a Mac app launched from the "
              "Dock does not inherit your shell's PATH.")
        << c.name;
    // Far above the limits on purpose: it shows that the hanging run was cut off, without failing
    // on a slow machine.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 30s) << c.name;
  }
  a.stand_in(R"x({"version": "  2.1 (x)\r\nmore\r\n"})x");
  // The version loses blanks and line ends at both ends, while the break between "2.1 (x)" and
  // "more" stays.
  EXPECT_EQ(find_claude_cli(a.cli().string(), {}, limits).version, "2.1 (x)\r\nmore");
}

TEST_F(AssistantSession, SelfTestOutcomes) {
  a.configure([](AssistantConfig& c) { c.model = " opus "; });
  EXPECT_EQ(a.invoke("assistant_test").body,
            R"({"isOk":true,"model":"stand-in-model","detail":"The CLI is installed and signed in."})");
  // The last start recorded is the self-test's own run. The blanks around " opus " are gone from
  // its arguments.
  auto argv = string_list(a.starts().back().find("argv"));
  EXPECT_EQ(argv, (std::vector<std::string>{a.cli().string(), "-p", "Reply with the single word OK.", "--output-format",
                                            "json", "--tools", "", "--strict-mcp-config", "--no-session-persistence",
                                            "--model", "opus"}));
  EXPECT_EQ(json::to_json(*a.starts().back().find("fds")), "[0,1,2]");

  // When the run fails, its error stream becomes the detail, without the surrounding blanks and
  // line breaks.
  a.stand_in(R"({"test": {"exit": 2, "stderr": "\n  not signed in\n"}})");
  EXPECT_EQ(answer_json(a.invoke("assistant_test")).find("detail")->as_string(), "not signed in");
  a.stand_in(R"({"test": {"hang": true}})");
  // Shortens the limit that the shell set to 20 seconds; the detail below names the value in
  // force.
  a.state().with([](AssistantFields& f) { f.limits.self_test = 300ms; });
  EXPECT_EQ(a.invoke("assistant_test").body, R"({"isOk":false,"model":"","detail":"The CLI did not answer within 300 ms."})");
  a.configure([&](AssistantConfig& c) { c.cli_path = (a.bin() / "none").string(); });
  EXPECT_EQ(answer_json(a.invoke("assistant_test")).find("isOk")->as_bool(), false);
  // Nothing of the state changed.
  EXPECT_TRUE(a.log().empty());
}

}  // namespace
}  // namespace velnor::desktop
