/*
 * Drives the command handler through a TestShell with a small table of commands whose bodies echo
 * their arguments, return fixed values, refuse, count their runs or wait at a gate. Each body is
 * bound to a Main, Task or Blocking row, and the tests compare the exact reply text, so they pin
 * the JSON encoding and the error wording as well as the dispatch. The bodies are plain functions
 * and talk to the tests through globals: the invoking thread's id, the gate and the run counter.
 * Those outlive a single test, so a test sets what it needs before it starts a command.
 */
#include <atomic>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/awaitable.hpp>
#include <gtest/gtest.h>

#include "shell/ipc/command_table.h"
#include "shell/ipc/run_blocking.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::shell {

struct EchoArgs {
  std::string text;
  std::uint32_t count = 0;
  std::optional<std::string> note;
};

struct Echo {
  std::string text;
  std::uint32_t count = 0;
  std::optional<std::string> note;
  std::string thread;  // "main" when the body ran on the invoking thread
};

}  // namespace velnor::shell

template <>
struct velnor::json::Record<velnor::shell::EchoArgs> {
  using A = velnor::shell::EchoArgs;
  static constexpr std::string_view expecting = "echo arguments";
  // A missing `text` or `count` is an error, while `note` may be absent or null and is then empty.
  // The order matters too: the first field that fails gives the error, so `{}` reports `text`.
  static constexpr Field<A> fields[] = {required<&A::text>("text"), required<&A::count>("count"),
                                        field<&A::note>("note")};
};

template <>
struct velnor::json::Record<velnor::shell::Echo> {
  using E = velnor::shell::Echo;
  static constexpr std::string_view expecting = "struct Echo";
  // The keys of the answer come out in this order, and the tests compare answers as text, so
  // reordering the fields breaks them.
  static constexpr Field<E> fields[] = {field<&E::text>("text"), field<&E::count>("count"), field<&E::note>("note"),
                                        field<&E::thread>("thread")};
};

namespace velnor::shell {
namespace {

using platform::ReplyOutcome;
using testing::TestShell;

std::thread::id g_main_thread;
// Tells a body that runs inside the handler's call from one that runs on a pool thread; SetUp must
// have stored the invoking thread's id first.
std::string where() { return std::this_thread::get_id() == g_main_thread ? "main" : "elsewhere"; }

Result<Echo, std::string> echo(CommandContext&, EchoArgs a) {
  return Echo{std::move(a.text), a.count, std::move(a.note), where()};
}
Result<void, std::string> nothing(CommandContext&) { return {}; }
// An empty optional gives the same answer as a void result, `null`.
Result<std::optional<std::string>, std::string> none(CommandContext&) { return std::nullopt; }
// The keys are deliberately out of alphabetical order: the answer must keep them so, which shows
// that the text is passed on and not parsed and written again.
Result<JsonText, std::string> raw(CommandContext&) { return JsonText{R"({"b":1,"a":2})"}; }
Result<std::string, std::string> refuse(CommandContext&) { return unexpected(std::string("request refused (nope)")); }
Result<std::string, std::string> who(CommandContext& ctx) { return ctx.command + " from " + ctx.webview; }

boost::asio::awaitable<Result<Echo, std::string>> echo_task(CommandContext&, EchoArgs a) {
  co_return Echo{std::move(a.text), a.count, std::move(a.note), where()};
}

// A task that waits until the test opens its gate.
std::shared_future<void> g_gate;
// Blocks the thread it runs on, so it belongs on the blocking pool and not in a coroutine body.
Result<std::string, std::string> wait_for_gate() {
  g_gate.wait();
  return std::string("late");
}
// Suspends while the blocking pool waits at the gate, which leaves the task thread free for other
// commands.
boost::asio::awaitable<Result<std::string, std::string>> slow_task(CommandContext& ctx) {
  auto late = co_await run_blocking(ctx.runtime, &wait_for_gate);
  co_return late;
}

std::atomic<int> g_task_runs{0};
boost::asio::awaitable<Result<int, std::string>> counted_task(CommandContext&) {
  // The increment and the read of its result are one atomic step, so two calls on different
  // threads cannot return the same number.
  co_return ++g_task_runs;
}

// `echo` is bound twice, as a Main and as a Blocking row, so one body shows both threads through
// its `thread` field.
constexpr CommandRow kRows[] = {
    main_command<&echo>("echo"),           main_command<&nothing>("nothing"),
    main_command<&none>("none"),           main_command<&raw>("raw"),
    main_command<&refuse>("refuse"),       main_command<&who>("who"),
    task_command<&echo_task>("echo_task"), task_command<&slow_task>("slow_task"),
    task_command<&counted_task>("counted_task"), blocking_command<&echo>("echo_blocking"),
};

class CommandHandlerTest : public ::testing::Test {
 protected:
  // Runs on the thread that will call the handler, before a command can read the id.
  void SetUp() override { g_main_thread = std::this_thread::get_id(); }
  TestShell shell{{kRows}};
};

ReplyOutcome ok(std::string json) { return {true, std::move(json)}; }
ReplyOutcome err(std::string text) { return {false, std::move(text)}; }

// Covers case, spaces on either side, the empty name, a prefix and a longer name. `Echo` has the
// length of `echo` but sorts before it, so the search stops at `echo` and the final comparison
// rejects it; `ech` stops at `raw`, the first name of length 3.
TEST_F(CommandHandlerTest, NamesMatchExactly) {
  for (const char* name : {"Echo", "echo ", " echo", "", "ech", "echo_"})
    EXPECT_EQ(shell.invoke(name, R"({"text":"a","count":1})"), err("Command " + std::string(name) + " not found"));
  EXPECT_EQ(shell.invoke("echo", R"({"text":"a","count":1})"),
            ok(R"({"text":"a","count":1,"note":null,"thread":"main"})"));
}

TEST_F(CommandHandlerTest, ArgumentsAreReadByKeyWithTheirErrors) {
  struct Case {
    const char* args;
    ReplyOutcome answer;
  };
  // The count cases sit on the edges of a 32-bit unsigned integer: 4294967295 is the largest value
  // and is accepted, 4294967296 is one too many, and -1 and 1.5 fail with different wording.
  // Unknown keys such as `extra` are ignored, and an array has no keys, so its first required
  // field is reported missing.
  const Case cases[] = {
      {R"({"count":1})", err("command echo missing required key text")},
      {R"({"text":"a"})", err("command echo missing required key count")},
      {R"({"text":null,"count":1})",
       err("invalid args `text` for command `echo`: invalid type: unit value, expected a string")},
      {R"({"text":"a","count":-1})",
       err("invalid args `count` for command `echo`: invalid value: integer `-1`, expected u32")},
      {R"({"text":"a","count":4294967296})",
       err("invalid args `count` for command `echo`: invalid value: integer `4294967296`, expected u32")},
      {R"({"text":"a","count":1.5})",
       err("invalid args `count` for command `echo`: invalid type: floating point `1.5`, expected u32")},
      {R"({"text":"a","count":1,"note":7})",
       err("invalid args `note` for command `echo`: invalid type: integer `7`, expected a string")},
      {R"({"text":"a","count":4294967295,"note":null,"extra":[1]})",
       ok(R"({"text":"a","count":4294967295,"note":null,"thread":"main"})")},
      {R"({"text":"a","count":0,"note":"n"})", ok(R"({"text":"a","count":0,"note":"n","thread":"main"})")},
      {R"([1,2])", err("command echo missing required key text")},
  };
  for (const auto& c : cases) EXPECT_EQ(shell.invoke("echo", c.args), c.answer) << c.args;
  // A bytes payload has no keys to read, so the error names the first field, `text`.
  EXPECT_EQ(shell.invoke_bytes("echo", {1, 2, 3}),
            err("command echo expected a value for key text but the IPC call used a bytes payload"));
  EXPECT_EQ(shell.invoke_bytes("nothing", {1, 2, 3}), ok("null"));  // never looks at its payload
}

TEST_F(CommandHandlerTest, ValuesAndErrorsAreEncodedOnce) {
  EXPECT_EQ(shell.invoke("nothing"), ok("null"));
  EXPECT_EQ(shell.invoke("none"), ok("null"));
  EXPECT_EQ(shell.invoke("raw"), ok(R"({"b":1,"a":2})"));
  EXPECT_EQ(shell.invoke("refuse"), err("request refused (nope)"));
  // The body's plain text gains its JSON quotes once, on the way out. The error above it is sent
  // without quotes.
  EXPECT_EQ(shell.invoke("who"), ok(R"("who from main")"));
}

TEST_F(CommandHandlerTest, MainRowsAnswerBeforeTheHandlerReturns) {
  std::optional<ReplyOutcome> answer;
  // The reply writes straight to a local without a lock or a wait, which works only because a Main
  // row answers on this thread inside the call.
  platform::Invoke invoke{"nothing", "main", platform::bundle_url("index.html"), json::Value::object(),
                          platform::Reply([&](ReplyOutcome o) { answer = std::move(o); })};
  EXPECT_TRUE(shell.handler()(invoke));
  EXPECT_EQ(answer, ok("null"));
}

TEST_F(CommandHandlerTest, TasksRunElsewhereAndReportArgumentErrorsLater) {
  EXPECT_EQ(shell.invoke("echo_task", R"({"text":"t","count":2})"),
            ok(R"({"text":"t","count":2,"note":null,"thread":"elsewhere"})"));
  EXPECT_EQ(shell.invoke("echo_blocking", R"({"text":"b","count":3})"),
            ok(R"({"text":"b","count":3,"note":null,"thread":"elsewhere"})"));

  // The answer arrives from a pool thread, so it is passed through a promise and not written to a
  // local as for a Main row.
  std::promise<ReplyOutcome> promise;
  auto later = promise.get_future();
  platform::Invoke invoke{"echo_task", "main", platform::bundle_url("index.html"), TestShell::payload("{}"),
                          platform::Reply([&](ReplyOutcome o) { promise.set_value(std::move(o)); })};
  EXPECT_TRUE(shell.handler()(invoke));  // handled: the error comes from the task
  EXPECT_EQ(testing::wait_answer(later), err("command echo_task missing required key text"));
}

TEST_F(CommandHandlerTest, CallsOfOneTaskRunIndependentlyAndEachAnswersOnce) {
  // The counter is a global, so it is reset for the final check to hold when tests are repeated in
  // one process.
  g_task_runs = 0;
  auto a = shell.start("counted_task", TestShell::payload("{}"));
  auto b = shell.start("counted_task", TestShell::payload("{}"));
  const auto first = testing::wait_answer(a);
  const auto second = testing::wait_answer(b);
  EXPECT_TRUE(first.ok && second.ok);
  // One call returns 1 and the other 2. Which gets which depends on the threads, so only the
  // difference is checked.
  EXPECT_NE(first.body, second.body);
  EXPECT_EQ(g_task_runs.load(), 2);
}

TEST_F(CommandHandlerTest, AWaitingTaskHoldsUpNoLaterCommand) {
  std::promise<void> gate;
  // The gate must be in place before the command starts, because a pool thread reads it.
  g_gate = gate.get_future().share();
  auto slow = shell.start("slow_task", TestShell::payload("{}"));
  EXPECT_EQ(shell.invoke("nothing"), ok("null"));
  EXPECT_EQ(shell.invoke("echo_task", R"({"text":"t","count":1})").ok, true);
  // A wait of zero seconds only looks at the state: the slow command is still unanswered after two
  // later ones have finished.
  EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  gate.set_value();
  EXPECT_EQ(testing::wait_answer(slow), ok(R"("late")"));
}

// Sends the same command twice from the same window, before and after it navigates to another
// site. The name is in the table both times, so only the page can explain the different answers.
TEST_F(CommandHandlerTest, OnlyTheBundlesPagesReachTheHandler) {
  ASSERT_TRUE(shell.fakes().windows.create({.label = "main", .title = "Velnor", .url = "index.html", .width = 900}));
  std::promise<ReplyOutcome> from_bundle, from_site;
  auto bundle_answer = from_bundle.get_future();
  auto site_answer = from_site.get_future();
  ASSERT_TRUE(shell.fakes().windows.invoke_from("main", "nothing", json::Value::object(),
                                                [&](ReplyOutcome o) { from_bundle.set_value(std::move(o)); }));
  ASSERT_TRUE(shell.fakes().windows.navigate("main", "https://example.com/"));
  // The call itself still succeeds; the refusal comes as the reply.
  ASSERT_TRUE(shell.fakes().windows.invoke_from("main", "nothing", json::Value::object(),
                                                [&](ReplyOutcome o) { from_site.set_value(std::move(o)); }));
  EXPECT_EQ(testing::wait_answer(bundle_answer), ok("null"));
  EXPECT_EQ(testing::wait_answer(site_answer), err(std::string(platform::kForeignPageText)));
}

TEST(CommandTable, ACommandDeclaredTwiceIsRefused) {
  // The repeat sits in a second area and has another body: the name alone makes it a duplicate.
  constexpr CommandRow other[] = {main_command<&nothing>("who")};
  const std::span<const CommandRow> areas[] = {kRows, other};
  const auto table = CommandTable::build(areas);
  // Asserted, not expected, because reading the error of a successful result is invalid.
  ASSERT_FALSE(table.has_value());
  EXPECT_EQ(table.error(), "command `who` is declared twice");
  const std::span<const CommandRow> one[] = {kRows};
  const auto ok_table = CommandTable::build(one);
  ASSERT_TRUE(ok_table.has_value());
  EXPECT_EQ(ok_table->size(), std::size(kRows));
  // Compares addresses: the table hands back the declared rows themselves, not copies, and each
  // row must be found after the sort.
  for (const auto& row : kRows) EXPECT_EQ(ok_table->find(row.name), &row);
}

}  // namespace
}  // namespace velnor::shell
