/*
 * Sends notifications over the test bus to a NotificationServer and compares what arrives there,
 * then has the server play back clicks and closings. Those come as signals, so the main loop has
 * to be pumped before their effect can be seen. The second test starts no server and expects an
 * error.
 */
#include "platform/gtk/libnotify_notifier.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "desktop_session.h"
#include "notification_server.h"

namespace velnor::platform::gtk {
namespace {

using testing::NotificationServer;
using testing::pump_until;

TEST(LibnotifyNotifier, ShowsTitleEscapedBodyAndTheSoundHintsAndRunsTheClickHandler) {
  VELNOR_NEED_DESKTOP();
  NotificationServer server;
  ASSERT_TRUE(server.ready());
  LibnotifyNotifier notifier("Velnor");
  std::atomic<int> clicks{0};
  ASSERT_TRUE(notifier.show(Notification{"Ada", "hello <b>there</b> & <a href=\"x\">", true, [&] { ++clicks; }}));
  ASSERT_TRUE(notifier.show(Notification{"Quiet", "", false, {}}));
  const auto shown = server.shown();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].app, "Velnor");
  EXPECT_EQ(shown[0].summary, "Ada");
  EXPECT_EQ(shown[0].body, "hello &lt;b&gt;there&lt;/b&gt; &amp; &lt;a href=&quot;x&quot;&gt;") << "markup is escaped";
  EXPECT_EQ(shown[0].sound_name, std::optional<std::string>(kNotificationSoundName));
  EXPECT_FALSE(shown[0].suppress_sound);
  // Actions come as pairs of key and label; the second notification has no click handler and so
  // offers none.
  EXPECT_EQ(shown[0].actions, (std::vector<std::string>{"default", "Open"}));
  EXPECT_EQ(shown[1].suppress_sound, std::optional<bool>(true));
  EXPECT_FALSE(shown[1].sound_name);
  EXPECT_TRUE(shown[1].actions.empty());

  // The test counts ids in the order shown: 1 is "Ada", 2 is "Quiet".
  server.invoke(2, "default");  // the other notification: not ours to answer
  server.invoke(1, "default");
  EXPECT_TRUE(pump_until([&] { return clicks == 1; }));
  // The condition never holds, so this just runs the loop for 200 ms, giving a surplus click time
  // to arrive before the count is checked.
  pump_until([] { return false; }, 200);
  EXPECT_EQ(clicks, 1);
  server.close(1);
  server.close(2);
  pump_until([] { return false; }, 200);
}

TEST(LibnotifyNotifier, FailsWithTheServiceErrorWhenNoServerRuns) {
  VELNOR_NEED_DESKTOP();
  LibnotifyNotifier notifier("Velnor");
  std::atomic<bool> done{false};
  PlatformResult<void> shown;
  std::thread worker([&] {  // from another thread, as the commands call it
    shown = notifier.show(Notification{"Ada", "hello", false, {}});
    done = true;
  });
  // The loop runs while the worker calls, in case its work is handed to the main thread; `shown`
  // is read only after the join.
  pump_until([&] { return done.load(); }, 10000);
  worker.join();
  ASSERT_FALSE(shown);
  EXPECT_FALSE(shown.error().empty());
}

}  // namespace
}  // namespace velnor::platform::gtk
