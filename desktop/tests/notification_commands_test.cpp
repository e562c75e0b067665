/*
 * Runs the notification commands through a test shell whose notifier, windows, events and known
 * folders are fakes, and checks both the answer and what reached those fakes. A notification is
 * first shown and later activated by its index, which stands for the user's click; only then may
 * an event go out and the window come forward. Two further commands work on files in the app data
 * folder: one hands over a waiting conversation and removes its file, the other stores a policy
 * text. Failures are produced by making a fake fail or by taking the folder away.
 */
#include <gtest/gtest.h>

#include "desktop/notifications/notification_commands.h"
#include "desktop/notifications/os_notification.h"
#include "desktop/tests/shell_test_support.h"
#include "shell/tests/support/test_shell.h"
#include "shell/window/main_window.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using testing::plant;
using testing::slurp;

// A shell that knows only the notification commands, with short ways to its fakes. Each test makes
// its own, so shown notifications, events and files do not carry over between tests.
struct NotifyShell {
  NotifyShell() : shell({notification_command_rows()}) {}
  platform::FakeNotifier& notifier() { return shell.fakes().notifier; }
  // Throws if the app data folder is unknown, so call it only before a test sets that folder to
  // nullopt.
  std::filesystem::path data() { return shell.app().folders.app_data().value(); }
  std::vector<platform::EmittedEvent> opened() { return shell.fakes().events.named(kNotifyOpenEvent); }
  shell::testing::TestShell shell;
};

// The system plays its sound only for `sound` without `chime`. The answer is true only when both
// are set, which tells the caller that the chime is left to it; so the two never sound together.
TEST(Notify, SoundAndAnswer) {
  struct Case {
    bool sound, chime;
    bool plays, answer;
  };
  const Case cases[] = {
      {true, false, true, false},
      {true, true, false, true},
      {false, false, false, false},
      {false, true, false, false},
  };
  // One shell serves all the rows, so the notifications pile up and the row's own is the last one.
  NotifyShell s;
  for (const Case& c : cases) {
    const std::string args = std::string(R"({"title":"Ann","body":"hi","sound":)") + (c.sound ? "true" : "false") +
                             R"(,"chime":)" + (c.chime ? "true" : "false") + "}";
    EXPECT_EQ(s.shell.invoke("notify", args), (ReplyOutcome{true, c.answer ? "true" : "false"})) << args;
    // back() on an empty list is undefined, so the test has to stop here if nothing was shown.
    ASSERT_FALSE(s.notifier().shown().empty());
    const auto shown = s.notifier().shown().back();
    EXPECT_EQ(shown.title, "Ann");
    EXPECT_EQ(shown.body, "hi");
    EXPECT_EQ(shown.sound, c.plays) << args;
  }
}

TEST(Notify, ClickBringsTheWindowForwardAndNamesTheConversation) {
  NotifyShell s;
  ASSERT_TRUE(shell::create_main_window(s.shell.app()));
  auto window = s.shell.fakes().windows.window(shell::kMainWindowLabel);
  // Minimized first, so that the checks after the click can tell that the click restored it.
  window->minimize();

  // Makes notifications 0, 1 and 2: with a conversation, with null and without the key. Each piece
  // brings its own leading comma, so the empty one still leaves valid JSON.
  for (const char* conv : {R"(,"conv":"dm:abc")", R"(,"conv":null)", ""}) {
    const std::string args = std::string(R"({"title":"t","body":"b","sound":false,"chime":false)") + conv + "}";
    EXPECT_EQ(s.shell.invoke("notify", args), (ReplyOutcome{true, "false"})) << args;
  }
  EXPECT_TRUE(s.opened().empty()) << "nothing is emitted before a click";

  ASSERT_TRUE(s.notifier().activate(0));
  // The payload is the conversation as a JSON string, quotes included.
  EXPECT_EQ(s.opened(), (std::vector<platform::EmittedEvent>{{std::string(kNotifyOpenEvent), R"("dm:abc")"}}));
  const auto state = window->state();
  EXPECT_TRUE(state.visible);
  EXPECT_FALSE(state.minimized);
  EXPECT_TRUE(state.focused);

  // Without a conversation the click only brings the window forward.
  window->minimize();
  ASSERT_TRUE(s.notifier().activate(1));
  ASSERT_TRUE(s.notifier().activate(2));
  EXPECT_EQ(s.opened().size(), 1u);
  EXPECT_FALSE(window->state().minimized);

  // A failed emit is dropped.
  s.shell.fakes().events.fail_with("no webview");
  EXPECT_TRUE(s.notifier().activate(0));
}

// The same failure takes two forms: the answer carries the error unchanged, while the log line has
// its line breaks escaped so that one failure stays one line.
TEST(Notify, FailureIsAnsweredAndWrittenOnOneLine) {
  NotifyShell s;
  s.notifier().fail_with("no notification server");
  EXPECT_EQ(s.shell.invoke("notify", R"({"title":"t","body":"b","sound":true,"chime":false})"),
            (ReplyOutcome{false, "no notification server"}));

  // The error's text may carry what the interface sent; it cannot add lines of its own.
  s.notifier().fail_with("bad body \"x\ny\"\nvelnor: forged");
  std::vector<std::string> lines;
  // Called directly and not through the command, because here the test can pass its own writer and
  // collect the lines.
  auto r = show_os_notification(s.shell.app(), {"t", "x\ny", false, false, std::nullopt},
                                [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "bad body \"x\ny\"\nvelnor: forged") << "the answer keeps the text as it is";
  // Each real line break has become a backslash and an n; the quotes stay as they were.
  EXPECT_EQ(lines, (std::vector<std::string>{"notify: OS notification failed: bad body \"x\\ny\"\\nvelnor: forged"}));
}

TEST(Notify, ArgumentErrors) {
  NotifyShell s;
  EXPECT_EQ(s.shell.invoke("notify", R"({"body":"b","sound":true,"chime":false})"),
            (ReplyOutcome{false, "command notify missing required key title"}));
  // A wrong type is refused and not converted. `conv` may be missing or null, but not a number.
  EXPECT_FALSE(s.shell.invoke("notify", R"({"title":"t","body":"b","sound":"yes","chime":false})").ok);
  EXPECT_FALSE(s.shell.invoke("notify", R"({"title":"t","body":"b","sound":true,"chime":false,"conv":7})").ok);
  EXPECT_TRUE(s.notifier().shown().empty()) << "a refused call shows nothing";

  EXPECT_EQ(s.shell.invoke("dismiss_notification"),
            (ReplyOutcome{false, "command dismiss_notification missing required key conv"}));
  EXPECT_EQ(s.shell.invoke("dismiss_notification", R"({"conv":"dm:a"})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("open_notification_settings"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("get_push_token"), (ReplyOutcome{true, R"({"platform":"","token":""})"}));
}

// The file's text is trimmed and answered once. Blank content answers null and is still deleted,
// so it is not read again at the next call.
TEST(PendingNotifyOpen, HandedOverOnceAndDeleted) {
  struct Case {
    std::string_view content;
    std::string answer;
    bool deleted;
  };
  const Case cases[] = {
      {"  dm:abc \n", R"("dm:abc")", true},
      {"\xE3\x80\x80" "ch:x\t", R"("ch:x")", true},  // ideographic space is white space too
      {" \n\t ", "null", true},
      {"", "null", true},
      {"dm:\xFF", "null", false},  // not UTF-8: left in place
  };
  for (const Case& c : cases) {
    // A fresh shell for each row, as the row that is not UTF-8 leaves its file behind.
    NotifyShell s;
    plant(s.data() / "pending_notify_open", c.content);
    EXPECT_EQ(s.shell.invoke("take_pending_notify_open"), (ReplyOutcome{true, c.answer})) << c.content;
    EXPECT_EQ(!std::filesystem::exists(s.data() / "pending_notify_open"), c.deleted) << c.content;
    if (c.deleted) {
      EXPECT_EQ(s.shell.invoke("take_pending_notify_open"), (ReplyOutcome{true, "null"}));
    }
  }
  NotifyShell none;
  // A missing file and an unknown folder both mean that nothing is waiting; neither is an error.
  EXPECT_EQ(none.shell.invoke("take_pending_notify_open"), (ReplyOutcome{true, "null"}));
  none.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, std::nullopt);
  EXPECT_EQ(none.shell.invoke("take_pending_notify_open"), (ReplyOutcome{true, "null"}));
}

// The text is stored without being parsed, and a second write replaces the first completely.
TEST(NotifPolicyCache, WrittenAsGiven) {
  NotifyShell s;
  // The folder does not exist yet, so the first write also has to create it.
  ASSERT_FALSE(std::filesystem::exists(s.data()));
  EXPECT_EQ(s.shell.invoke("write_notif_policy_cache", R"({"json":"not {json"})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(slurp(s.data() / "notif_policy.json"), "not {json");
  EXPECT_EQ(s.shell.invoke("write_notif_policy_cache", R"({"json":"{\"mute\":[]}"})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(slurp(s.data() / "notif_policy.json"), R"({"mute":[]})");
  EXPECT_EQ(s.shell.invoke("write_notif_policy_cache", "{}"),
            (ReplyOutcome{false, "command write_notif_policy_cache missing required key json"}));

  s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, std::nullopt);
  EXPECT_EQ(s.shell.invoke("write_notif_policy_cache", R"({"json":"x"})"),
            (ReplyOutcome{false, std::string(platform::kUnknownPathText)}));
  // An ordinary file where a parent folder should be makes creating the folder fail. The error's
  // wording depends on the system, so the test only asks that there is one.
  const auto blocker = s.shell.root() / "blocker";
  plant(blocker, "");
  s.shell.fakes().folders.set(platform::FakeKnownFolders::Folder::AppData, blocker / "data");
  const auto failed = s.shell.invoke("write_notif_policy_cache", R"({"json":"x"})");
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.body.empty());
}

}  // namespace
}  // namespace velnor::desktop
