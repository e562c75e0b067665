/*
 * Tests the main window, its navigation guard and the tray through the fakes. MainWindowTest
 * creates the window and installs the close handler, and TrayTest adds the tray on top, so tray
 * tests can watch what a click or menu choice does to the window. Tests of a shell without a main
 * window, or with a tray that can't be created, use a bare TestShell instead. The last test
 * compares the tray image with a drawn map of its dot.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/tests/support/test_shell.h"
#include "shell/window/main_window.h"
#include "shell/window/navigation_guard.h"
#include "shell/window/tray_icon.h"
#include "shell/window/tray_menu.h"
#include "platform/image/png_decode.h"

namespace velnor::shell {
namespace {

using platform::TrayIconEvent;
using testing::TestShell;

// The fixture stands for a program after its setup. The window is still hidden at that point, so a
// test that needs it visible has to show it first.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto window = create_main_window(shell.app());
    // A fatal failure in SetUp keeps the test body from running, so main() is not used there
    // without a window.
    ASSERT_TRUE(window.has_value()) << window.error();
    shell.app().windows.on_window_event(hide_main_on_close);
  }
  platform::FakeWindow& main() { return *shell.fakes().windows.window("main"); }
  TestShell shell;
};

TEST_F(MainWindowTest, IsCreatedHiddenFromItsDescription) {
  const auto state = main().state();
  EXPECT_EQ(state.title, "Velnor");
  EXPECT_EQ(state.url, "index.html");
  EXPECT_EQ(state.width, 900);
  EXPECT_EQ(state.height, 600);
  EXPECT_FALSE(state.visible);
}

// The same close handler sees both windows and tells them apart by label: the main window's
// request is prevented and answers false, while the pop-out's goes through and its window leaves
// the list.
TEST_F(MainWindowTest, ClosingHidesTheMainWindowOnly) {
  ASSERT_TRUE(main().show());
  EXPECT_FALSE(shell.fakes().windows.request_close("main"));
  EXPECT_FALSE(main().state().visible);
  ASSERT_TRUE(shell.fakes().windows.create({.label = "popout-x", .title = "x", .url = "index.html?popout=x"}));
  EXPECT_TRUE(shell.fakes().windows.request_close("popout-x"));
  EXPECT_EQ(shell.fakes().windows.labels(), std::vector<std::string>{"main"});
}

TEST_F(MainWindowTest, FileNavigationsAreRefusedWithTheirLine) {
  // The spellings check that the scheme is matched without regard to case, and that both a host
  // and an empty host are refused.
  for (const char* url : {"file:///home/u/photo.png", "FILE:///C:/x", "File://host/share"}) {
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(shell.fakes().windows.navigate("main", url)) << url;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(kRefusedFileNavigationLine) + "\n");
  }
  EXPECT_EQ(main().state().page_url, "velnor-app://bundle/index.html");
  EXPECT_TRUE(shell.fakes().opener.requests().empty()) << "a file goes nowhere";
}

TEST_F(MainWindowTest, ANavigationOutsideTheBundleOpensInTheBrowserInsteadOfTheWindow) {
  // The opener gets the address exactly as written, so the capitals of the second one have to
  // survive into the recorded request although its scheme is compared in lower case.
  for (const char* url : {"https://example.com/", "HTTP://example.com/x", "mailto:ann@example.org"})
    EXPECT_FALSE(shell.fakes().windows.navigate("main", url)) << url;
  // Other schemes go nowhere: the desktop would run whatever program claims them.
  for (const char* url : {"javascript:alert(1)", "data:text/html,<p>x", "velnor-app://elsewhere/index.html",
                          "velnor-app://bundlex/", "ssh://host", "about:blank"})
    EXPECT_FALSE(shell.fakes().windows.navigate("main", url)) << url;
  using Request = platform::FakeOpener::Request;
  EXPECT_EQ(shell.fakes().opener.requests(),
            (std::vector<Request>{{"open_url", "https://example.com/"}, {"open_url", "HTTP://example.com/x"},
                                  {"open_url", "mailto:ann@example.org"}}));
  EXPECT_EQ(main().state().page_url, "velnor-app://bundle/index.html");
  // A query and a fragment don't take a page out of the bundle.
  for (const char* url : {"velnor-app://bundle/index.html", "velnor-app://bundle/index.html?popout=x#top"})
    EXPECT_TRUE(shell.fakes().windows.navigate("main", url)) << url;
}

TEST_F(MainWindowTest, FocusShowsUnminimizesAndFocusesDroppingFailures) {
  main().minimize();
  focus_main_window(shell.app());
  auto state = main().state();
  // The list has the calls in order and leaves out the minimize() made by the test itself.
  EXPECT_EQ(state.calls, (std::vector<std::string>{"show", "unminimize", "set_focus"}));
  EXPECT_TRUE(state.visible && !state.minimized && state.focused);

  main().fail_with("window gone");
  focus_main_window(shell.app());
  EXPECT_EQ(main().state().calls.size(), 6u);  // every step tried despite the failures
}

TEST(FocusMainWindow, WithoutAMainWindowDoesNothing) {
  TestShell shell;
  focus_main_window(shell.app());
  EXPECT_TRUE(shell.fakes().windows.labels().empty());
}

// The window must exist before the tests here run, as they read the effect of tray events from its
// state. The tray is therefore built after the base class's SetUp.
class TrayTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    auto built = build_tray(shell.app());
    ASSERT_TRUE(built.has_value()) << built.error();
  }
  platform::FakeTrayIcon& tray() { return *shell.fakes().tray.icon("main"); }
  bool focused() { return main().state().focused; }
};

TEST_F(TrayTest, IsBuiltWithThePlainIconTooltipAndMenu) {
  EXPECT_EQ(tray().icon(), *tray_icon_image(false));
  EXPECT_EQ(tray().tooltip(), "Velnor");
  const auto menu = tray().menu();
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].id, "open");
  EXPECT_EQ(menu[0].text, "Open Velnor");
  EXPECT_EQ(menu[1].id, "quit");
  EXPECT_EQ(menu[1].text, "Quit Velnor");
  EXPECT_TRUE(menu[0].enabled && menu[1].enabled);
  EXPECT_FALSE(tray().menu_on_left_click());
}

TEST(TrayBuild, AFailingTrayEndsTheStepWithItsText) {
  TestShell shell;
  shell.fakes().tray.fail_create_with("no notification area");
  EXPECT_EQ(build_tray(shell.app()).error(), "no notification area");
}

TEST_F(TrayTest, OnlyALeftClickReleasedBringsTheWindowForward) {
  using K = TrayIconEvent::Kind;
  using B = TrayIconEvent::Button;
  using S = TrayIconEvent::ButtonState;
  // Each event differs from the accepted one, a left click with the button up, in just one field:
  // the state in the first, the button in the next and in the third, and the kind in the other
  // four. A handler that skips one of the three checks fails here.
  const TrayIconEvent ignored[] = {{K::Click, "", B::Left, S::Down},   {K::Click, "", B::Right, S::Up},
                                   {K::Click, "", B::Middle, S::Up},   {K::DoubleClick, "", B::Left, S::Up},
                                   {K::Enter, "", B::Left, S::Up},     {K::Move, "", B::Left, S::Up},
                                   {K::Leave, "", B::Left, S::Up}};
  for (const auto& event : ignored) tray().pointer(event);
  // No call at all was made on the window, which is stricter than finding it without focus.
  EXPECT_TRUE(main().state().calls.empty());
  tray().pointer({K::Click, "", B::Left, S::Up});
  EXPECT_TRUE(focused());
}

TEST_F(TrayTest, MenuItemsOpenAndQuitByTheirExactIds) {
  // Ids are compared whole and with regard to case: a capital, a trailing space, an empty id or an
  // unknown word does nothing.
  for (const char* id : {"Open", "open ", "QUIT", "", "close"}) tray().choose(id);
  EXPECT_TRUE(main().state().calls.empty());
  EXPECT_FALSE(shell.fakes().lifecycle.exit_requested());

  tray().choose("open");
  EXPECT_TRUE(focused());
  tray().choose("quit");
  // Quitting asks the loop to end with code 0; the immediate exit stays unused as long as the loop
  // accepts the request.
  EXPECT_EQ(shell.fakes().lifecycle.exit_requested(), 0);
  EXPECT_FALSE(shell.fakes().lifecycle.exited_now());
}

// When the request to leave the loop is turned down, the handler falls back to ending the program
// at once, again with code 0.
TEST_F(TrayTest, QuitEndsAtOnceWhenTheLoopRefuses) {
  shell.fakes().lifecycle.accept_exits(false);
  tray().choose("quit");
  EXPECT_EQ(shell.fakes().lifecycle.exited_now(), 0);
}

// The tray can be built without a main window. Its click and its "open" item then do nothing, and
// in particular they create no window.
TEST(TrayHandlers, WithoutAMainWindowDoNothing) {
  TestShell shell;
  ASSERT_TRUE(build_tray(shell.app()).has_value());
  auto& icon = *shell.fakes().tray.icon("main");
  icon.pointer({TrayIconEvent::Kind::Click, "", TrayIconEvent::Button::Left, TrayIconEvent::ButtonState::Up});
  icon.choose("open");
  EXPECT_TRUE(shell.fakes().windows.labels().empty());
}

// The dot's pixels: 'R' red, 'o' made transparent, '.' as decoded; columns and rows 14 to 31.
constexpr const char* kDotCorner[] = {
    "..................",  // 14
    "..................",  // 15
    ".......ooooooo....",  // 16
    "......oooRRRooo...",  // 17
    "....oooRRRRRRRooo.",  // 18
    "....oRRRRRRRRRRoo.",  // 19
    "...ooRRRRRRRRRRRoo",  // 20
    "..ooRRRRRRRRRRRRRo",  // 21
    "..ooRRRRRRRRRRRRRo",  // 22
    "..oRRRRRRRRRRRRRRo",  // 23
    "..oRRRRRRRRRRRRRRo",  // 24
    "..oRRRRRRRRRRRRRRo",  // 25
    "..ooRRRRRRRRRRRRRo",  // 26
    "..ooRRRRRRRRRRRRRo",  // 27
    "...ooRRRRRRRRRRRoo",  // 28
    "....ooRRRRRRRRRoo.",  // 29
    "....oooRRRRRRRoo..",  // 30
    "......ooooooooo...",  // 31
};

TEST(TrayIconImage, IsTheEmbeddedIconWithOrWithoutTheDot) {
  const auto plain = tray_icon_image(false);
  ASSERT_TRUE(plain.has_value()) << plain.error();
  EXPECT_EQ(*plain, *platform::decode_png(tray_icon_png()));
  // The size is asserted because the loops below compute their offsets for rows of 32 pixels.
  ASSERT_EQ(plain->width, 32u);
  ASSERT_EQ(plain->height, 32u);

  const auto dot = tray_icon_image(true);
  ASSERT_TRUE(dot.has_value());
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 32; ++x) {
      const std::uint8_t* a = plain->pixels.data() + (y * 32 + x) * 4;
      const std::uint8_t* b = dot->pixels.data() + (y * 32 + x) * 4;
      // The map covers only the lower right corner, so 14 is taken off both coordinates and pixels
      // outside it must be unchanged. Pixel (23, 17) is row 3, column 9 of the map, an 'R', and
      // its bytes start at (17 * 32 + 23) * 4 = 2268.
      const char want = (x >= 14 && y >= 14) ? kDotCorner[y - 14][x - 14] : '.';
      SCOPED_TRACE(::testing::Message() << "pixel " << x << "," << y);
      if (want == 'R') {
        EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4), (std::vector<std::uint8_t>{224, 46, 46, 255}));
      } else if (want == 'o') {
        // The ring around the dot keeps the colour bytes of the plain icon and loses only its
        // alpha, so a ring cleared to all zeros would fail wherever the icon has colour.
        EXPECT_EQ(std::vector<std::uint8_t>(b, b + 3), std::vector<std::uint8_t>(a, a + 3));
        EXPECT_EQ(b[3], 0);
      } else {
        EXPECT_EQ(std::vector<std::uint8_t>(b, b + 4), std::vector<std::uint8_t>(a, a + 4));
      }
    }
  }
}

}  // namespace
}  // namespace velnor::shell
