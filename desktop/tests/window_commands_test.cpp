/*
 * Drives the open_popout command through a test shell with fake windows and checks what the user
 * would get: which window opens, its address, title and size, or which error comes back. A request
 * either creates a window or brings forward the one already open for the same view, so several
 * tests send requests in sequence and read the fake's recorded calls. The remaining tests cover
 * the title rules, a failed creation, bad arguments and navigation inside a popout.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/window/window_commands.h"
#include "json/writer.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::FakeWindow;
using platform::ReplyOutcome;
using shell::testing::kNullAnswer;

// GoogleTest builds a new fixture for each test, so every test starts with its own shell and no
// open windows. Within one test the windows stay, which the tests with repeated requests depend
// on.
class PopoutCommand : public ::testing::Test {
 protected:
  ReplyOutcome open(std::string_view args) { return shell_.invoke("open_popout", args); }
  std::vector<std::string> labels() const { return shell_.fakes().windows.labels(); }
  // Returns a blank state when the label is unknown. ASSERT_TRUE cannot be used in a function that
  // returns a value, so the check is an EXPECT, and the fallback avoids using a missing window
  // after it fails.
  FakeWindow::State state(std::string_view label) {
    const auto window = shell_.fakes().windows.window(label);
    EXPECT_TRUE(window) << label;
    return window ? window->state() : FakeWindow::State{};
  }

  // Mutable so that labels(), which is const, can go through fakes() on a shell that is not const.
  mutable shell::testing::TestShell shell_{{window_command_rows()}};
};

TEST_F(PopoutCommand, OpensOneWindowPerViewWithItsAddressTitleAndSize) {
  // An empty label means that the row does not check it; the other members are compared in all
  // rows.
  struct Case {
    std::string_view args;
    std::string_view label, url, title;
    double width, height;
  };
  // In the label, ":" and the "#" before a thread both become "-", followed by 16 hex digits. An
  // artifact raises the size from 720 by 640 to 960 by 760. A null option counts as absent. "note"
  // reaches the address when "notes" is true and is left out otherwise, as the row with just a
  // note shows. Address values are percent-encoded by UTF-8 byte, so é becomes %C3%A9.
  const Case cases[] = {
      {R"({"conv":"dm:abc","title":"Ann"})", "popout-dm-abc-7835778c757c4420", "index.html?popout=dm%3Aabc",
       "Ann — Velnor", 720, 640},
      {R"({"conv":"dm:abc","thread":"t1","title":"x","huddle":null,"notes":null,"note":null,"artifact":null})",
       "popout-dm-abc-t1-1dade39531239e32", "index.html?popout=dm%3Aabc&thread=t1", "x — Velnor", 720, 640},
      {R"({"conv":"c","thread":"t","artifact":"a1","title":"x"})", "", "index.html?popout=c&thread=t&artifact=a1",
       "x — Velnor", 960, 760},
      {R"({"conv":"c","artifact":"a1","title":"x"})", "", "index.html?popout=c&artifact=a1", "x — Velnor", 960, 760},
      // An empty artifact names none; an empty thread is a thread: the key "c#".
      {R"({"conv":"c","artifact":"","title":"x"})", "", "index.html?popout=c", "x — Velnor", 720, 640},
      {R"({"conv":"c","thread":"","title":"x"})", "popout-c--08a28d07b54a8023", "index.html?popout=c&thread=",
       "x — Velnor", 720, 640},
      {R"({"conv":"c","huddle":true,"notes":true,"note":"n1","title":"x"})", "",
       "index.html?popout=c&huddleVideo=1&notesPane=1&note=n1", "x — Velnor", 720, 640},
      {R"({"conv":"c","note":"n1","title":"x"})", "", "index.html?popout=c", "x — Velnor", 720, 640},
      {R"({"conv":"ch:a b#c&d/\u00e9","title":"x"})", "", "index.html?popout=ch%3Aa%20b%23c%26d%2F%C3%A9",
       "x — Velnor", 720, 640},
      // The title: its first 120 characters, then trimmed of Unicode white space.
      {R"({"conv":"c","title":"   "})", "", "index.html?popout=c", "Velnor", 720, 640},
      {R"({"conv":"c","title":""})", "", "index.html?popout=c", "Velnor", 720, 640},
      {R"({"conv":"c","title":"\u00a0 Chat\u3000\t"})", "", "index.html?popout=c", "Chat — Velnor", 720, 640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    // A new shell per row, not the fixture's: many rows ask for the view "c", and in a shared
    // shell the later ones would bring the first window forward instead of opening their own.
    shell::testing::TestShell shell({window_command_rows()});
    EXPECT_EQ(shell.invoke("open_popout", c.args), kNullAnswer);
    const auto open = shell.fakes().windows.labels();
    // Must stop the test on failure, since open[0] is read next.
    ASSERT_EQ(open.size(), 1u);
    if (!c.label.empty()) {
      EXPECT_EQ(open[0], c.label);
    }
    const auto s = shell.fakes().windows.window(open[0])->state();
    EXPECT_EQ(s.url, c.url);
    EXPECT_EQ(s.title, c.title);
    EXPECT_EQ(s.width, c.width);
    EXPECT_EQ(s.height, c.height);
    EXPECT_EQ(s.min_width, 380);
    EXPECT_EQ(s.min_height, 320);
    EXPECT_TRUE(s.visible);
    EXPECT_TRUE(s.focused);
    // A new window is focused but gets no "show" call; it is visible from its creation.
    EXPECT_EQ(s.calls, std::vector<std::string>{"set_focus"});
  }
}

TEST_F(PopoutCommand, TheTitleKeepsItsFirst120CharactersBeforeTrimming) {
  const std::string long_title(200, 'x');
  std::string e119;
  // Each é is two bytes, so the string is 119 characters but 238 bytes. A limit counted in bytes
  // would cut it after 60 letters.
  for (int i = 0; i < 119; ++i) e119 += "\xC3\xA9";
  ASSERT_EQ(open(R"({"conv":"a","title":")" + long_title + "\"}"), kNullAnswer);
  // The first 120 characters are the 119 letters and the space. Cutting first leaves that space at
  // the end, where trimming removes it; trimming first would leave it standing before the dash.
  ASSERT_EQ(open(R"({"conv":"b","title":")" + e119 + " tail\"}"), kNullAnswer);
  const auto windows = labels();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(state(windows[0]).title, std::string(120, 'x') + " — Velnor");
  EXPECT_EQ(state(windows[1]).title, e119 + " — Velnor") << "the 120th character, a space, is trimmed";
}

TEST_F(PopoutCommand, AnOpenWindowIsBroughtForwardInsteadOfASecondOne) {
  ASSERT_EQ(open(R"({"conv":"dm:abc","title":"First"})"), kNullAnswer);
  ASSERT_EQ(open(R"({"conv":"dm:abc","thread":"t1","title":"Thread"})"), kNullAnswer);
  ASSERT_EQ(labels().size(), 2u) << "conv#thread and conv are two views";
  const std::string label = labels()[0];
  const auto window = shell_.fakes().windows.window(label);
  // Minimized so that the later "unminimize" has something to undo. This direct call does not
  // appear in the recorded calls checked below.
  window->minimize();

  ASSERT_EQ(open(R"({"conv":"dm:abc","title":"Other","artifact":"a9"})"), kNullAnswer)
      << "an artifact after a thread-less request is another view";
  ASSERT_EQ(labels().size(), 3u);
  // Title, huddle and note are not part of what identifies a view, so this request matches the
  // first window and the count stays at three.
  ASSERT_EQ(open(R"({"conv":"dm:abc","title":"Second","huddle":false,"note":"n"})"), kNullAnswer);
  EXPECT_EQ(labels().size(), 3u);
  auto s = window->state();
  // The first "set_focus" dates from the opening. The other three are the bring-forward steps in
  // their order.
  EXPECT_EQ(s.calls, (std::vector<std::string>{"set_focus", "show", "unminimize", "set_focus"}));
  EXPECT_FALSE(s.minimized);
  EXPECT_TRUE(s.focused);
  EXPECT_EQ(s.title, "First — Velnor") << "the open window keeps its title, address and size";
  EXPECT_EQ(s.url, "index.html?popout=dm%3Aabc");

  // Each step that fails is passed over, and the command still answers null.
  window->fail_with("the window is closed");
  // The fake now fails its calls but still records them, so the test can see that a failing "show"
  // does not keep the later two steps from being tried.
  EXPECT_EQ(open(R"({"conv":"dm:abc","title":"Third"})"), kNullAnswer);
  s = window->state();
  // Just the last three entries belong to this request. Stepping back three from the end is valid
  // because four calls were already recorded above.
  EXPECT_EQ(std::vector<std::string>(s.calls.end() - 3, s.calls.end()),
            (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_EQ(labels().size(), 3u);

  // Once the user closes it, the next request for the view opens a new window.
  window->fail_with(std::nullopt);
  ASSERT_TRUE(shell_.fakes().windows.request_close(label));
  EXPECT_EQ(open(R"({"conv":"dm:abc","title":"Again"})"), kNullAnswer);
  // The new window is found under the old label: a label follows from the view requested, so
  // closing and reopening gives the same one.
  EXPECT_EQ(state(label).title, "Again — Velnor");
}

TEST_F(PopoutCommand, AWindowThatCannotBeCreatedAnswersTheLayersText) {
  shell_.fakes().windows.fail_create_with("a window with label `popout-c-af63de4c8601eff2` already exists");
  // The creation error is passed on word for word as the failure text.
  EXPECT_EQ(open(R"({"conv":"c","title":"x"})"),
            (ReplyOutcome{false, "a window with label `popout-c-af63de4c8601eff2` already exists"}));
  EXPECT_TRUE(labels().empty());
}

TEST_F(PopoutCommand, BadArgumentsTouchNoWindow) {
  // "title" is required and refuses null, while the optional keys accept null but still refuse a
  // wrong type, as "huddle" and "thread" show.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"title":"x"})", "command open_popout missing required key conv"},
      {R"({"conv":"c"})", "command open_popout missing required key title"},
      {R"({"conv":"c","title":null})",
       "invalid args `title` for command `open_popout`: invalid type: unit value, expected a string"},
      {R"({"conv":7,"title":"x"})",
       "invalid args `conv` for command `open_popout`: invalid type: integer `7`, expected a string"},
      {R"({"conv":"c","title":"x","huddle":"yes"})",
       "invalid args `huddle` for command `open_popout`: invalid type: string \"yes\", expected a boolean"},
      {R"({"conv":"c","thread":1,"title":"x"})",
       "invalid args `thread` for command `open_popout`: invalid type: integer `1`, expected a string"},
  };
  for (const auto& [args, error] : cases) EXPECT_EQ(open(args), (ReplyOutcome{false, std::string(error)})) << args;
  // The rows share one shell, so this single check at the end covers them all.
  EXPECT_TRUE(labels().empty());
}

TEST_F(PopoutCommand, APopoutStaysOnTheBundleAsTheMainWindowDoes) {
  ASSERT_EQ(open(R"({"conv":"c","title":"x"})"), kNullAnswer);
  const std::string label = labels()[0];
  auto& windows = shell_.fakes().windows;
  ::testing::internal::CaptureStderr();
  // The navigation is refused, and the stderr capture around it keeps whatever the call prints out
  // of the test's output.
  EXPECT_FALSE(windows.navigate(label, "file:///home/u/photo.png")) << "a dropped file";
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(windows.navigate(label, "https://example.com/"));
  EXPECT_TRUE(windows.navigate(label, "velnor-app://bundle/index.html?popout=c"));
  // The web address was refused in the window but handed to the opener. The file address is not in
  // the list, so it was refused without being opened elsewhere.
  EXPECT_EQ(shell_.fakes().opener.requests(),
            (std::vector<platform::FakeOpener::Request>{{"open_url", "https://example.com/"}}));
  EXPECT_EQ(state(label).page_url, "velnor-app://bundle/index.html?popout=c");
}

}  // namespace
}  // namespace velnor::desktop
