#include <gtest/gtest.h>

#include <thread>

#include "platform/headless/headless_desktop.h"
#include "platform/headless/headless_lifecycle.h"
#include "platform/headless/headless_windows.h"

namespace velnor::platform {
namespace {

TEST(HeadlessLifecycle, RunsPostedWorkOnItsThreadUntilAnExitIsAsked) {
  HeadlessLifecycle life({"/usr/bin/velnor-desktop"});
  // A request made before run() is refused and leaves no trace: the run below ends with 7, not 3.
  EXPECT_FALSE(life.request_exit(3)) << "no loop runs yet";
  const auto main_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::thread poster;
  const int code = life.run([&] {
    order.push_back(0);
    // Started from the ready callback, so the posts come from a foreign thread while the loop is
    // in use; they must still run on the main thread and in the order posted.
    poster = std::thread([&] {
      life.post([&] {
        EXPECT_EQ(std::this_thread::get_id(), main_thread);
        order.push_back(1);
      });
      life.post([&] {
        order.push_back(2);
        EXPECT_TRUE(life.request_exit(7));
        // A repeated request is accepted but changes nothing, so run() returns 7.
        EXPECT_TRUE(life.request_exit(9)) << "the first code stays";
      });
    });
  });
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(HeadlessWindows, KeepWindowsAndIconsByLabelWithoutADisplay) {
  HeadlessWindows windows;
  EXPECT_EQ(windows.layer_name(), "velnor-headless 1.0.0");
  ASSERT_TRUE(windows.create(WindowSpec{.label = "main"}));
  // A label can be taken once; the second create fails and the first window stays findable.
  EXPECT_FALSE(windows.create(WindowSpec{.label = "main"}));
  ASSERT_TRUE(windows.find("main"));
  EXPECT_TRUE(windows.find("main")->show());
  EXPECT_FALSE(windows.find("other"));
  // A window keeps its inner size, raised to its minimum where the size asked is smaller.
  ASSERT_TRUE(windows.create(
      WindowSpec{.label = "small", .width = 300, .height = 700, .min_width = 380, .min_height = 320}));
  const auto small = std::dynamic_pointer_cast<HeadlessWindow>(windows.find("small"));
  ASSERT_TRUE(small);
  // Each side is raised on its own: width 300 is below 380 and becomes 380, while height 700 is
  // above 320 and stays.
  EXPECT_EQ(small->inner_size(), (InnerSize{380, 700}));
  EXPECT_EQ(small->min_inner_size(), (InnerSize{380, 320}));
  HeadlessTray tray;
  TraySpec spec;
  spec.id = "main";
  ASSERT_TRUE(tray.create(spec));
  EXPECT_FALSE(tray.create(spec));
  EXPECT_TRUE(tray.find("main"));
  EXPECT_EQ(HeadlessNotifier().show({}).error(), kNoDesktopText);
}

}  // namespace
}  // namespace velnor::platform
