/*
 * Runs the whole program loop over the fake platform: as the first instance, as a second one, with
 * several instances allowed, and with a setup that fails. A test hands run a setup function, which
 * also plays the user or asks for the exit, because run returns only when the program ends. The
 * environment variable is fixed by a scoped object made before run is called.
 */
#include "shell/run/run.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include "shell/tests/support/test_shell.h"
#include "shell/window/main_window.h"
#include "shell/window/tray_menu.h"

namespace velnor::shell {
namespace {

using testing::TestShell;

// Sets or clears VELNOR_ALLOW_MULTI_INSTANCE for one test.
class MultiInstanceVar {
 public:
  // Null removes the variable, so that a setting inherited from the environment can't change the
  // test, while an empty string sets it to empty, which still counts as set. The destructor
  // removes it in both cases, so the object has to live until run has returned.
  explicit MultiInstanceVar(const char* value) {
    if (value != nullptr) setenv(kAllowMultiInstanceVar, value, 1);
    else unsetenv(kAllowMultiInstanceVar);
  }
  ~MultiInstanceVar() { unsetenv(kAllowMultiInstanceVar); }
};

TEST(Run, AnyValidValueOfTheVariableAllowsSeveralInstances) {
  EXPECT_FALSE(allow_multi_instance(nullptr));
  EXPECT_TRUE(allow_multi_instance(""));
  EXPECT_TRUE(allow_multi_instance("0"));
  // The byte 0xff never occurs in UTF-8, so this value is no valid text and counts like an unset
  // variable.
  EXPECT_FALSE(allow_multi_instance("\xff"));
}

// A setup shared by several tests. It stops at the first error, so a refused scheme leaves the
// program without a tray. The link handler keeps a reference to app and puts the link in quotes to
// make the event's payload a JSON string.
platform::PlatformResult<void> window_and_tray(platform::App& app) {
  auto window = create_main_window(app);
  if (!window) return unexpected(window.error());
  app.deep_links.on_new_urls([&app](std::vector<std::string> urls) {
    for (auto& url : urls) (void)app.events.emit("links", "\"" + url + "\"");
  });
  if (auto r = app.deep_links.register_scheme("velnor"); !r) return r;
  return build_tray(app);
}

TEST(Run, SetsUpThenServesUntilTheTrayQuits) {
  MultiInstanceVar unset(nullptr);
  TestShell shell;
  auto& f = shell.fakes();
  bool ran_setup = false;
  const int code = run(shell.app(), CommandTable(), shell.runtime(), {"velnor-desktop"},
                       [&](platform::App& app) -> platform::PlatformResult<void> {
                         ran_setup = true;
                         auto r = window_and_tray(app);
                         // The user closes the window, launches the program again with a link, then quits.
                         app.lifecycle.post([&] {
                           // False means that the close was prevented: the window is hidden but
                           // still exists, so the second launch can bring it back.
                           EXPECT_FALSE(f.windows.request_close("main"));
                           EXPECT_TRUE(f.single_instance.second_launch({"velnor-desktop", "velnor://msg/m1"}));
                           EXPECT_TRUE(f.single_instance.second_launch({"velnor-desktop", "--other"}));
                           f.tray.icon("main")->choose("quit");
                         });
                         return r;
                       });
  EXPECT_TRUE(ran_setup);
  EXPECT_EQ(code, 0);
  EXPECT_EQ(f.single_instance.args(), std::vector<std::string>{"velnor-desktop"});
  // Two further launches give one event, as "--other" is no link.
  EXPECT_EQ(f.events.named("links"), (std::vector<platform::EmittedEvent>{{"links", "\"velnor://msg/m1\""}}));
  const auto window = f.windows.window("main")->state();
  EXPECT_TRUE(window.visible && window.focused);  // hidden on close, brought back by the second launch
}

TEST(Run, ASecondInstanceEndsAtOnce) {
  MultiInstanceVar unset(nullptr);
  TestShell shell;
  shell.fakes().single_instance.answer(platform::SingleInstance::Role::Forwarded);
  bool ran_setup = false;
  EXPECT_EQ(run(shell.app(), CommandTable(), shell.runtime(), {"velnor-desktop", "velnor://msg/x"},
                [&](platform::App&) -> platform::PlatformResult<void> {
                  ran_setup = true;
                  return {};
                }),
            0);
  EXPECT_FALSE(ran_setup);
}

TEST(Run, WithTheVariableSetNoSingleInstanceIsTaken) {
  MultiInstanceVar allow("");
  TestShell shell;
  EXPECT_EQ(run(shell.app(), CommandTable(), shell.runtime(), {"velnor-desktop"},
                [](platform::App& app) -> platform::PlatformResult<void> {
                  // Without this request run would go on serving and the test would not end.
                  app.lifecycle.request_exit(0);
                  return {};
                }),
            0);
  EXPECT_FALSE(shell.fakes().single_instance.acquired());
}

TEST(Run, AFailingSetupEndsTheProgramWithItsError) {
  MultiInstanceVar unset(nullptr);
  TestShell shell;
  ::testing::internal::CaptureStderr();
  const int code = run(shell.app(), CommandTable(), shell.runtime(), {"velnor-desktop"},
                       [](platform::App&) -> platform::PlatformResult<void> {
                         return unexpected(std::string("couldn't create profile directory"));
                       });
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Failed to setup app: couldn't create profile directory\n");
  EXPECT_EQ(code, 1);
}

TEST(Run, TheInstalledHandlerServesTheWindowsInvokes) {
  MultiInstanceVar allow("1");
  TestShell shell;
  std::optional<platform::ReplyOutcome> answer;
  // The table is empty, so no command is known and the answer names the one asked for. The invoke
  // has to follow window_and_tray, which creates the window it is sent from.
  run(shell.app(), CommandTable(), shell.runtime(), {"velnor-desktop"}, [&](platform::App& app) {
    auto r = window_and_tray(app);
    shell.fakes().windows.invoke_from("main", "no_such_command", json::Value::object(),
                                      [&](platform::ReplyOutcome o) { answer = std::move(o); });
    app.lifecycle.request_exit(0);
    return r;
  });
  EXPECT_EQ(answer, (platform::ReplyOutcome{false, "Command no_such_command not found"}));
}

}  // namespace
}  // namespace velnor::shell
