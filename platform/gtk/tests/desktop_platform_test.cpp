/*
 * Opens the whole platform on the test desktop, checks that its App handle refers to the
 * platform's own window, tray, notifier and lifecycle objects, then runs the loop once and ends
 * it.
 */
#include "platform/gtk/desktop_platform.h"

#include <gtest/gtest.h>

#include "desktop_session.h"

namespace velnor::platform::gtk {
namespace {

TEST(DesktopLinuxPlatform, TheApplicationHandleNamesTheDesktopFacilities) {
  VELNOR_NEED_DESKTOP();
  auto platform = DesktopLinuxPlatform::open(AppInfo{"Velnor", "1.2.3", "chat.velnor.test"}, {"velnor-desktop"},
                                             "/usr/bin/velnor-desktop", {"velnor"});
  ASSERT_TRUE(platform) << platform.error();
  App& app = (*platform)->app;
  EXPECT_EQ(app.info.identifier, "chat.velnor.test");
  EXPECT_EQ(&app.windows, static_cast<Windows*>(&(*platform)->windows));
  EXPECT_EQ(&app.events, static_cast<EventSink*>(&(*platform)->windows));
  EXPECT_EQ(&app.tray, static_cast<Tray*>(&(*platform)->tray));
  EXPECT_EQ(&app.notifier, static_cast<Notifier*>(&(*platform)->notifier));
  EXPECT_EQ(&app.lifecycle, static_cast<Lifecycle*>(&(*platform)->lifecycle));
  // The exit is asked from posted work, so it is handled by the loop that run() has started.
  const int code = app.lifecycle.run([&] { app.lifecycle.post([&] { app.lifecycle.request_exit(4); }); });
  EXPECT_EQ(code, 4);
}

}  // namespace
}  // namespace velnor::platform::gtk
