/*
 * Checks the desktop answers of the call and location commands, both served by one test shell and
 * invoked by name with JSON arguments. Most cases compare fixed replies, since calls are reported
 * as unavailable and location as unsupported. The other tests put a value straight into the slot
 * behind pending_incoming_call() or last_location_fix() and read it back through a command: the
 * first is emptied by reading, the second is not. Both slots live outside the fixture, so a test
 * must leave them empty for the null answers expected elsewhere.
 */
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/huddle_call/huddle_call_commands.h"
#include "desktop/location/location_commands.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using shell::testing::kNullAnswer;

class CallAndLocationCommands : public ::testing::Test {
 protected:
  ReplyOutcome invoke(std::string command, std::string_view args = "{}") { return shell_.invoke(std::move(command), args); }

  shell::testing::TestShell shell_{{huddle_call_command_rows(), location_command_rows()}};
};

TEST_F(CallAndLocationCommands, CallsAreNotHandledHereAndTheirHooksAnswerAtOnce) {
  struct Case {
    std::string_view command, args;
    ReplyOutcome answer;
  };
  // The rows run in order against one shell, so the pending rows see whatever the rows above them
  // did. Unknown keys such as x and extra are ignored. Values are not coerced: 0 is no boolean and
  // null is no string. In the row with "yes" and 1 both flags have the wrong type, but hasVideo is
  // read first and is the one named.
  const Case cases[] = {
      {"huddle_call_available", R"({"x":1})", {true, "false"}},
      {"huddle_call_start", R"({"conversation":"dm:a","title":"T","hasVideo":true,"asAnswer":false,"extra":0})", kNullAnswer},
      {"huddle_call_end", "{}", kNullAnswer},
      {"huddle_call_cancel_incoming", R"({"conversation":"dm:a"})", kNullAnswer},
      {"huddle_call_report_incoming", R"({"conversation":"dm:a","fromUser":"u1","displayName":"Ann"})", kNullAnswer},
      {"huddle_call_pending", "{}", kNullAnswer},  // reporting a call does not put it in the slot
      {"huddle_call_set_muted", R"({"muted":true})", kNullAnswer},
      {"huddle_call_set_muted", R"({"muted":false})", kNullAnswer},
      {"huddle_call_pending", "{}", kNullAnswer},
      // Arguments: the first that fails decides the text.
      {"huddle_call_start", R"({"conversation":"dm:a","title":"T","asAnswer":false})",
       {false, "command huddle_call_start missing required key hasVideo"}},
      {"huddle_call_start", R"({"conversation":"dm:a","title":"T","hasVideo":"yes","asAnswer":1})",
       {false, "invalid args `hasVideo` for command `huddle_call_start`: invalid type: string \"yes\", expected a boolean"}},
      {"huddle_call_start", R"({"hasVideo":true})", {false, "command huddle_call_start missing required key conversation"}},
      {"huddle_call_set_muted", "{}", {false, "command huddle_call_set_muted missing required key muted"}},
      {"huddle_call_set_muted", R"({"muted":0})",
       {false, "invalid args `muted` for command `huddle_call_set_muted`: invalid type: integer `0`, expected a boolean"}},
      {"huddle_call_cancel_incoming", "{}", {false, "command huddle_call_cancel_incoming missing required key conversation"}},
      {"huddle_call_report_incoming", R"({"conversation":"dm:a","fromUser":"u1"})",
       {false, "command huddle_call_report_incoming missing required key displayName"}},
      {"huddle_call_report_incoming", R"({"conversation":"dm:a","fromUser":null,"displayName":"Ann"})",
       {false,
        "invalid args `fromUser` for command `huddle_call_report_incoming`: invalid type: unit value, expected a string"}},
  };
  for (const auto& c : cases) EXPECT_EQ(invoke(std::string(c.command), c.args), c.answer) << c.command << " " << c.args;
}

TEST_F(CallAndLocationCommands, AWaitingCallIsTakenOnceEvenByCallsAtTheSameTime) {
  pending_incoming_call().set("dm:ann");
  // Sized before the threads start and not resized afterwards: each thread writes its own element
  // through a reference, which needs no lock but would dangle if the vector grew.
  std::vector<ReplyOutcome> outcomes(8);
  std::vector<std::thread> callers;
  for (auto& outcome : outcomes) callers.emplace_back([&] { outcome = invoke("huddle_call_pending"); });
  // Joining comes before the counts, so the writes are finished when they are read; destroying a
  // thread that is still joinable would also end the program.
  for (auto& caller : callers) caller.join();
  // Of eight replies one carries the call and seven are null. Reading the slot and emptying it
  // must be a single step, or two callers could both get the call.
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), ReplyOutcome{true, R"("dm:ann")"}), 1);
  EXPECT_EQ(std::count(outcomes.begin(), outcomes.end(), kNullAnswer), 7);
  EXPECT_FALSE(pending_incoming_call().get());
}

TEST_F(CallAndLocationCommands, LocationIsUnsupportedAndWatchingItFails) {
  const ReplyOutcome unsupported{true, R"("unsupported")"};
  const ReplyOutcome no_watch{false, "location sharing needs the Velnor app on Android or iOS"};
  // The second round repeats the sequence after a refused start, to show that neither the stop nor
  // the failed start changed a later answer.
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(invoke("location_status", R"({"anything":[1]})"), unsupported);
    EXPECT_EQ(invoke("location_request_permission"), unsupported);
    EXPECT_EQ(invoke("location_watch_stop"), kNullAnswer) << "even when no watch was started";
    EXPECT_EQ(invoke("location_watch_start", R"({"highAccuracy":true})"), no_watch) << "also after a stop";
    EXPECT_EQ(invoke("location_last_fix"), kNullAnswer) << "also after a start";
  }
}

TEST_F(CallAndLocationCommands, TheLastFixIsCopiedAndStaysInItsSlot) {
  // The empty fourth field is left out of the JSON instead of being written as null, and the whole
  // number 12 is written as 12.0 because the accuracy is a floating-point value.
  last_location_fix().set(LocationFix{51.5, -0.25, 12, std::nullopt, 1.5, 1700000000000});
  const ReplyOutcome fix{true, R"({"latitude":51.5,"longitude":-0.25,"accuracyM":12.0,"speedMps":1.5,"atMs":1700000000000})"};
  EXPECT_EQ(invoke("location_last_fix"), fix);
  // The same answer a second time shows that the first read did not empty the slot.
  EXPECT_EQ(invoke("location_last_fix"), fix);
  // Empties the slot for tests that expect a null fix. The checks above are EXPECTs, so this line
  // is reached even when one of them fails.
  last_location_fix().set(std::nullopt);
}

}  // namespace
}  // namespace velnor::desktop
