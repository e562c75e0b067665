// The dispatcher's table: every command kind reaches an arm that serves it.

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "native/commands/core_commands.h"
#include "native/dispatch/dispatch_core_command.h"
#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"

namespace velnor {
namespace {

// Each command once, with empty arguments, on a core whose link has ended and refuses every send: each
// must be answered (a value or its operation's error), and none with the refusal of a command this build
// cannot serve.
TEST(DispatchTable, EveryCommandIsAnsweredByItsOwnArm) {
  testing::CoreFixture f;
  f.transport->fail_sends(CoreError::transport("not connected"));
  f.transport->deliver(testing::end_of_stream());
  std::vector<std::string> unanswered;
  std::vector<std::string> not_available;
  auto serve_once = [&]<class P>(std::type_identity<P>) {
    const auto got = testing::serve<P>(*f.state);
    if (got) return;
    if (got.error() == actor::kReplyDroppedText) unanswered.emplace_back(command_name(P::kind));
    if (got.error().starts_with(kCommandNotAvailablePrefix)) not_available.emplace_back(command_name(P::kind));
  };
#define VELNOR_SERVE_ONCE(Name) serve_once(std::type_identity<commands::Name>{});
  VELNOR_CORE_COMMANDS(VELNOR_SERVE_ONCE)
#undef VELNOR_SERVE_ONCE
  EXPECT_EQ(unanswered, std::vector<std::string>{});
  EXPECT_EQ(not_available, std::vector<std::string>{});
}

}  // namespace
}  // namespace velnor
