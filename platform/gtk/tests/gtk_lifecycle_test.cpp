/*
 * Runs the lifecycle's loop on the test's main thread and ends it by request and by signal,
 * checking the exit code, the thread that work runs on, and what calls do outside a run.
 */
#include "platform/gtk/gtk_lifecycle.h"

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

#include "desktop_session.h"
#include "platform/gtk/main_thread.h"

namespace velnor::platform::gtk {
namespace {

TEST(GtkLifecycle, RunsPostedWorkOnTheMainThreadUntilAnExitIsAsked) {
  VELNOR_NEED_DESKTOP();
  GtkLifecycle lifecycle({"velnor-desktop"});
  EXPECT_FALSE(lifecycle.request_exit(3));  // not running yet
  std::vector<std::string> order;
  // Declared outside the ready callback, which returns while the thread may still be posting, and
  // joined after the run.
  std::thread poster;
  const int code = lifecycle.run([&] {
    order.push_back(on_main_thread() ? "ready on main" : "ready elsewhere");
    poster = std::thread([&] {
      lifecycle.post([&] {
        order.push_back(on_main_thread() ? "posted on main" : "posted elsewhere");
        EXPECT_TRUE(lifecycle.request_exit(7));
        EXPECT_TRUE(lifecycle.request_exit(9));  // the first code holds
      });
    });
  });
  poster.join();
  EXPECT_EQ(code, 7);
  EXPECT_EQ(order, (std::vector<std::string>{"ready on main", "posted on main"}));
  EXPECT_FALSE(lifecycle.request_exit(1));
}

TEST(GtkLifecycle, EndsWithZeroOnTerminationAndCallsAfterTheEndFailAtOnce) {
  VELNOR_NEED_DESKTOP();
  for (const int sig : {SIGTERM, SIGINT}) {
    GtkLifecycle lifecycle({"velnor-desktop"});
    // The signal is raised once the loop is ready and has to become exit code 0 instead of killing
    // the process.
    EXPECT_EQ(lifecycle.run([sig] { std::raise(sig); }), 0) << sig;
  }
  // Starts as true, so the false below must come from run_on_main.
  bool ran = true;
  std::thread([&] { ran = run_on_main([] {}); }).join();
  EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace velnor::platform::gtk
