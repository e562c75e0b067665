// The event commands against the fake core: poll answers the next core event unfiltered, metrics the
// counters, rekey_progress the pushed progress with its devices.

#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// The payload is itself JSON text, so its quotes must appear escaped inside the answer.
CoreEvent sync_signal() {
  return CoreEvent{CoreEvent::PluginSignal{"self:1", "sync", "alice", "{\"v\":1}", 7}};
}

TEST(EventCommands, AnswerTheCoresEventsCountersAndProgress) {
  // poll and metrics carry no arguments, which is why their rows expect an empty array of sent
  // values.
  const auto poll = sent_once<c::PollEvents>();
  const auto metrics = sent_once<c::Metrics>();
  const auto rekey = fields<&c::RekeyProgress::conv>();
  c::RekeyStatus progress{3, 5, {"dev-self"}, {}};
  // The values follow the order of the JSON keys: deviceId, userId, isAttested, isSelf,
  // lastSeenMs, isOnline. The empty user and the -1 must come out as they are, neither omitted nor
  // turned into null.
  progress.pending_devices.push_back({"dev-self", "", false, true, -1, false});
  progress.pending_devices.push_back({"dev-b", "bob", true, false, 1700000000000, true});
  // An empty optional answers null, which is a success and not an error. 18446744073709551615 is
  // the largest unsigned 64-bit value and must keep all its digits, and " ch:1" must keep its
  // leading space. A dropped command still counts as sent, while a closed core receives nothing,
  // so the last row lists no sent values.
  const CoreCase cases[] = {
      {"poll", "{}", answers(std::optional<CoreEvent>()), {true, "null"}, poll, "[]"},
      {"poll", "{}", answers(std::optional<CoreEvent>(sync_signal())),
       {true, R"({"kind":"pluginSignal","conversation":"self:1","pluginId":"sync","fromUser":"alice",)"
              R"("payload":"{\"v\":1}","atMs":7})"},
       poll, "[]"},
      {"poll", "{}", answers(std::optional<CoreEvent>(CoreEvent{CoreEvent::Typing{"open:1", "bob", 5}})),
       {true, R"({"kind":"typing","conversation":"open:1","user":"bob","atMs":5})"}, poll, "[]"},
      {"poll", "{}", fails("storage error: database is locked"), {false, "storage error: database is locked"}, poll,
       "[]"},
      {"poll", "{}", drops(), {false, "core command timed out or the core actor stopped"}, poll, "[]"},
      {"metrics", "{}", answers(CoreMetrics{}),
       {true, R"({"messagesProcessed":0,"undecryptable":0,"welcomeFailed":0,"unsupported":0})"}, metrics, "[]"},
      {"metrics", "{}", answers(CoreMetrics{18446744073709551615u, 1, 2, 3}),
       {true, R"({"messagesProcessed":18446744073709551615,"undecryptable":1,"welcomeFailed":2,"unsupported":3})"},
       metrics, "[]"},
      {"rekey_progress", R"({"conv":"ch:1"})", answers(std::optional<c::RekeyStatus>()), {true, "null"}, rekey,
       R"(["ch:1"])"},
      {"rekey_progress", R"({"conv":" ch:1"})", answers(std::optional<c::RekeyStatus>(progress)),
       {true, R"({"rekeyed":3,"total":5,"pendingSelfDevices":["dev-self"],"pendingDevices":[)"
              R"({"deviceId":"dev-self","userId":"","isAttested":false,"isSelf":true,"lastSeenMs":-1,"isOnline":false},)"
              R"({"deviceId":"dev-b","userId":"bob","isAttested":true,"isSelf":false,"lastSeenMs":1700000000000,)"
              R"("isOnline":true}]})"},
       rekey, R"([" ch:1"])"},
      {"rekey_progress", R"({"conv":"ch:1"})", fails("storage error: no such table"),
       {false, "storage error: no such table"}, rekey, R"(["ch:1"])"},
      {"rekey_progress", R"({"conv":5})", nullptr,
       {false, "invalid args `conv` for command `rekey_progress`: invalid type: integer `5`, expected a string"}},
      {"rekey_progress", "{}", nullptr, {false, "command rekey_progress missing required key conv"}},
      {"poll", "{}", closed(), {false, "core actor stopped"}},
  };
  run_cases(cases);
}

// poll hands nothing to the assistant and emits nothing: the event is only its answer.
TEST(EventCommands, PollEmitsNothing) {
  FakeCoreShell s;
  // Uses the sync signal because poll must answer even this event, which the table above also
  // expects unfiltered, without emitting it.
  s.core().reply(std::optional<CoreEvent>(sync_signal()));
  EXPECT_TRUE(s.invoke("poll").ok);
  EXPECT_TRUE(s.fakes().events.events().empty());
}

}  // namespace
}  // namespace velnor::desktop
