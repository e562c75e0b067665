// The road of the core-backed commands: how a row reads its payload's arguments (one table of cases over
// rows of every argument type), and how it reaches the core and answers (the steps' texts, the default
// encoding, the sender it holds).

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "desktop/tests/fake_core.h"
#include "native/actor/command_queue.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::FakeCoreShell;
namespace c = commands;

// One call that must fail, with the full text of its error. The command's first bad argument
// decides: {"target":5} for forward_message reports the type of target, although body is missing
// too. The range cases lie one past the limit: 4294967296 is 2^32 for a u32, and
// 9223372036854775808 is 2^63 for an i64. A number written 5.0 counts as floating point even
// though its value is whole.
struct ArgCase {
  const char* command;
  const char* args;  // nullptr: a raw byte payload
  const char* error;
};

// One row per kind of argument: text (send_message), optional text (send_action), boolean (react),
// unsigned 32-bit (set_away_timeout), signed 64-bit (forward_message), list of texts (open_group_dm).
const ArgCase kArgCases[] = {
    // Missing, and only the first of several bad keys.
    {"send_message", R"({"body":"b"})", "command send_message missing required key conv"},
    {"send_message", "{}", "command send_message missing required key conv"},
    {"send_message", R"({"conv":"c"})", "command send_message missing required key body"},
    {"react", R"({"conv":"c","target":"t","emoji":"e"})", "command react missing required key remove"},
    {"set_away_timeout", "{}", "command set_away_timeout missing required key minutes"},
    {"forward_message", R"({"target":"t"})", "command forward_message missing required key body"},
    {"forward_message", R"({"target":5})",
     "invalid args `target` for command `forward_message`: invalid type: integer `5`, expected a string"},
    {"open_group_dm", R"({"workspaceId":"w"})", "command open_group_dm missing required key peers"},
    // Null for a required argument.
    {"send_message", R"({"conv":null,"body":"b"})",
     "invalid args `conv` for command `send_message`: invalid type: unit value, expected a string"},
    {"react", R"({"conv":"c","target":"t","emoji":"e","remove":null})",
     "invalid args `remove` for command `react`: invalid type: unit value, expected a boolean"},
    {"set_away_timeout", R"({"minutes":null})",
     "invalid args `minutes` for command `set_away_timeout`: invalid type: unit value, expected u32"},
    // Wrong type.
    {"send_message", R"({"conv":"c","body":5})",
     "invalid args `body` for command `send_message`: invalid type: integer `5`, expected a string"},
    {"send_action", R"({"conv":"c","body":"b","replyTo":7})",
     "invalid args `replyTo` for command `send_action`: invalid type: integer `7`, expected a string"},
    {"react", R"({"conv":"c","target":"t","emoji":"e","remove":"true"})",
     R"(invalid args `remove` for command `react`: invalid type: string "true", expected a boolean)"},
    {"set_away_timeout", R"({"minutes":"5"})",
     R"(invalid args `minutes` for command `set_away_timeout`: invalid type: string "5", expected u32)"},
    {"open_group_dm", R"({"peers":"a","workspaceId":"w"})",
     R"(invalid args `peers` for command `open_group_dm`: invalid type: string "a", expected a sequence)"},
    {"open_group_dm", R"({"peers":["a",1],"workspaceId":"w"})",
     "invalid args `peers` for command `open_group_dm`: invalid type: integer `1`, expected a string"},
    // A fraction, out of range, negative for unsigned.
    {"set_away_timeout", R"({"minutes":1.5})",
     "invalid args `minutes` for command `set_away_timeout`: invalid type: floating point `1.5`, expected u32"},
    {"set_away_timeout", R"({"minutes":4294967296})",
     "invalid args `minutes` for command `set_away_timeout`: invalid value: integer `4294967296`, expected u32"},
    {"set_away_timeout", R"({"minutes":-1})",
     "invalid args `minutes` for command `set_away_timeout`: invalid value: integer `-1`, expected u32"},
    {"forward_message", R"({"target":"t","body":"b","origSender":"s","origSentAt":1.5})",
     "invalid args `origSentAt` for command `forward_message`: invalid type: floating point `1.5`, expected i64"},
    {"forward_message", R"({"target":"t","body":"b","origSender":"s","origSentAt":5.0})",
     "invalid args `origSentAt` for command `forward_message`: invalid type: floating point `5.0`, expected i64"},
    {"forward_message", R"({"target":"t","body":"b","origSender":"s","origSentAt":9223372036854775808})",
     "invalid args `origSentAt` for command `forward_message`: invalid value: integer `9223372036854775808`, "
     "expected i64"},
    // A raw byte payload fails the first argument, optional or not.
    {"send_message", nullptr, "command send_message expected a value for key conv but the IPC call used a bytes payload"},
    {"send_action", nullptr, "command send_action expected a value for key conv but the IPC call used a bytes payload"},
    {"set_away_timeout", nullptr,
     "command set_away_timeout expected a value for key minutes but the IPC call used a bytes payload"},
    {"open_group_dm", nullptr,
     "command open_group_dm expected a value for key peers but the IPC call used a bytes payload"},
};

// A null `args` selects the byte payload and must not reach invoke, which takes text.
ReplyOutcome call(FakeCoreShell& s, const ArgCase& a) {
  return a.args != nullptr ? s.invoke(a.command, a.args) : s.invoke_bytes(a.command);
}

// The whole table runs against one core, so a single count at the end is enough to show that no
// refused call was queued.
TEST(CoreRoad, ArgumentErrorsAreTheHandlersAndQueueNothing) {
  FakeCoreShell s;
  auto& core = s.core();
  for (const ArgCase& a : kArgCases) {
    EXPECT_EQ(call(s, a), (ReplyOutcome{false, a.error})) << a.command << " " << (a.args ? a.args : "bytes");
  }
  EXPECT_EQ(core.count(), 0u) << "nothing reached the core";
}

// Runs the same table without a core and expects the same errors: if the server were looked up
// first, every case would answer the "no server configured" text.
TEST(CoreRoad, ArgumentsAreExaminedBeforeTheServer) {
  FakeCoreShell s;  // no core: no server configured
  for (const ArgCase& a : kArgCases) {
    EXPECT_EQ(call(s, a), (ReplyOutcome{false, a.error})) << a.command << " " << (a.args ? a.args : "bytes");
  }
  const std::string no_server = "no server configured — set your server URL first";
  // These arguments are all acceptable, so the calls get as far as the missing server. Zero
  // minutes, an empty list of peers and an empty workspace pass too, which shows that the rows
  // check types and ranges but not meaning.
  for (auto [command, args] : std::vector<std::pair<const char*, const char*>>{
           {"send_message", R"({"conv":"c","body":"b"})"},
           {"react", R"({"conv":"c","target":"t","emoji":"e","remove":false})"},
           {"set_away_timeout", R"({"minutes":0})"},
           {"open_group_dm", R"({"peers":[],"workspaceId":""})"},
           {"metrics", "{}"},
       }) {
    EXPECT_EQ(s.invoke(command, args), (ReplyOutcome{false, no_server})) << command;
  }
}

// The same kind of byte payload fails the commands in kArgCases; here no argument is read, so it
// makes no difference.
TEST(CoreRoad, ACommandWithoutArgumentsNeverLooksAtThePayload) {
  FakeCoreShell s;
  s.core().reply(CoreMetrics{1, 2, 3, 4});
  EXPECT_EQ(s.invoke_bytes("metrics", {1, 2, 3}),
            (ReplyOutcome{true, R"({"messagesProcessed":1,"undecryptable":2,"welcomeFailed":3,"unsupported":4})"}));
  // A list with one element shows both that the right command was sent and that it was sent once.
  EXPECT_EQ(s.core().kinds(), std::vector<CommandKind>{CommandKind::Metrics});
}

TEST(CoreRoad, AStateNeverRegisteredIsTheOneError) {
  shell::testing::TestShell bare(testing::program_areas());
  // The shell has the commands but no state behind them. The arguments lack conv as well, so the
  // error that comes back tells which of the two is looked up first.
  EXPECT_EQ(bare.invoke("send_message", "{}"),
            (ReplyOutcome{false, "command send_message needs the shared state `state`, which is not registered"}))
      << "the state is looked up before any argument";
}

TEST(CoreRoad, TheCoresAnswerOrItsFailure) {
  FakeCoreShell s;
  auto& core = s.core();
  const char* args = R"({"conv":"c","body":"b"})";
  // What the core should do is set before each invoke, because the call returns only once its
  // outcome is known.
  core.reply("msg:1");
  EXPECT_EQ(s.invoke("send_message", args), (ReplyOutcome{true, R"("msg:1")"}));
  core.fail("trust_gate:bob,carol");
  EXPECT_EQ(s.invoke("send_message", args), (ReplyOutcome{false, "trust_gate:bob,carol"})) << "unchanged";
  core.drop();
  EXPECT_EQ(s.invoke("send_message", args),
            (ReplyOutcome{false, "core command timed out or the core actor stopped"}));
  // The replied, the failed and the dropped command all arrived, which makes three. After close()
  // the count is still three: the fourth call fails while queueing, hence its different text.
  EXPECT_EQ(core.count(), 3u);
  core.close();
  EXPECT_EQ(s.invoke("send_message", args), (ReplyOutcome{false, "core actor stopped"}));
  EXPECT_EQ(core.count(), 3u);
}

// One reply of each shape: a text has its quotes and line break escaped, no value becomes null, a
// boolean stays bare, an empty list is [] and not null, and a record becomes an object with the
// page's key names.
TEST(CoreRoad, TheDefaultEncodingWritesTheReplyAsItIs) {
  FakeCoreShell s;
  auto& core = s.core();
  core.reply(std::string("say \"hi\"\n"));
  EXPECT_EQ(s.invoke("send_message", R"({"conv":"c","body":"b"})"), (ReplyOutcome{true, R"("say \"hi\"\n")"}));
  core.reply();
  EXPECT_EQ(s.invoke("update_topic", R"({"conv":"c","topic":"t"})"), (ReplyOutcome{true, "null"}));
  core.reply(true);
  EXPECT_EQ(s.invoke("self_presence", R"({"focused":true,"snoozed":false})"), (ReplyOutcome{true, "true"}));
  core.reply(std::vector<std::string>{});
  EXPECT_EQ(s.invoke("list_presence", R"({"conversation":"c"})"), (ReplyOutcome{true, "[]"}));
  core.reply(c::Reachability{"u", true, false, true});
  EXPECT_EQ(s.invoke("user_reachability", R"({"userId":"u","workspaceId":"w"})"),
            (ReplyOutcome{true, R"({"userId":"u","hasSecureDevice":true,"acceptsUnsecured":false,"isKnown":true})"}));
}

// Bodies, documents and replies are the user's: none of them reaches a diagnostic line, whatever the outcome.
TEST(CoreRoad, NothingOfTheArgumentsOrTheReplyIsWrittenToADiagnosticLine) {
  FakeCoreShell s;
  auto& core = s.core();
  // A marker that would not turn up in a diagnostic line by chance. It needs no JSON escaping, so
  // it can be joined straight into the arguments below.
  const std::string secret = "pa55-phrase-in-a-body";
  const std::string args = R"({"conv":"c","body":")" + secret + R"("})";
  ::testing::internal::CaptureStderr();
  core.reply(secret);
  EXPECT_TRUE(s.invoke("send_message", args).ok);
  core.fail(secret);
  EXPECT_FALSE(s.invoke("send_message", args).ok);
  core.drop();
  EXPECT_FALSE(s.invoke("send_message", args).ok);
  // The marker sits inside the argument that is refused, a list where a text is expected; in the
  // next call it sits in a valid argument while a later one is refused. Neither error may carry it
  // to the standard error stream.
  EXPECT_FALSE(s.invoke("send_message", R"({"conv":"c","body":[")" + secret + R"("]})").ok);
  EXPECT_FALSE(s.invoke("forward_message", R"({"target":")" + secret + R"(","body":"b","origSender":"s","origSentAt":0.5})").ok);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find(secret), std::string::npos) << err;
}

// The row keeps its own copy of the sender while it waits and lets it go once the reply is in.
TEST(CoreRoad, TheSenderIsHeldUntilTheReplyIsIn) {
  FakeCoreShell s;
  // The test makes the queue itself and does without the fake core, so that it holds the receiving
  // end and decides when the reply is sent.
  auto [tx, rx] = actor::make_command_queue<CoreCommand>();
  s.state().replace_core(std::move(tx), InboundNotify{});
  // invoke blocks until the reply is in, so it runs on a thread of its own while this one plays
  // the core.
  auto answer = std::async(std::launch::async, [&] { return s.invoke("send_message", R"({"conv":"c","body":"b"})"); });
  std::optional<CoreCommand> taken;
  // Polls for the command with 1 ms pauses, up to 60000 times, so a command that never comes ends
  // in a failed assertion after a minute or so.
  for (int i = 0; i < 60000 && !taken; ++i) {
    taken = rx.try_take().item;
    if (!taken) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(taken);
  // Putting in another queue makes the state give up its sender of the first one. From here on
  // only the waiting row can keep the first queue from ending.
  auto [other, other_rx] = actor::make_command_queue<CoreCommand>();
  s.state().replace_core(std::move(other), InboundNotify{});
  EXPECT_FALSE(rx.try_take().ended) << "the waiting row still holds a sender";
  taken->as<c::SendMessage>().reply.send(std::string("msg:1"));
  // get() returns after invoke has finished, so the check below cannot run while the row is still
  // letting go of its sender.
  EXPECT_EQ(answer.get(), (ReplyOutcome{true, R"("msg:1")"}));
  EXPECT_TRUE(rx.try_take().ended) << "the row let its sender go";
}

}  // namespace
}  // namespace velnor::desktop
