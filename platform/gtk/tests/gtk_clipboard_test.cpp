#include "platform/gtk/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "desktop_session.h"

namespace velnor::platform::gtk {
namespace {

using testing::pump_until;

std::string clipboard_text() {
  gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  std::string out = text ? text : "<none>";
  g_free(text);
  return out;
}

TEST(GtkClipboard, TextAndImagesReachTheDesktopClipboard) {
  VELNOR_NEED_DESKTOP();
  GtkClipboardAccess clipboard;
  ASSERT_TRUE(clipboard.write_text("héllo\nwörld"));
  EXPECT_EQ(clipboard_text(), "héllo\nwörld");
  const auto none = clipboard.read_image();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  const RgbaImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}};
  ASSERT_TRUE(clipboard.write_image(image));
  const auto read = clipboard.read_image();
  ASSERT_TRUE(read);
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, image);
  EXPECT_FALSE(clipboard.write_image(RgbaImage{3, 1, {1, 2, 3}}));
}

TEST(GtkClipboard, CallsFromOtherThreadsRunOnTheMainLoop) {
  VELNOR_NEED_DESKTOP();
  GtkClipboardAccess clipboard;
  std::atomic<bool> done{false};
  std::optional<RgbaImage> read;
  std::thread worker([&] {
    EXPECT_TRUE(clipboard.write_image(RgbaImage{1, 1, {1, 2, 3, 255}}));
    auto image = clipboard.read_image();
    if (image) read = *image;
    EXPECT_TRUE(clipboard.write_text("from a worker"));
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(read, (RgbaImage{1, 1, {1, 2, 3, 255}}));
  EXPECT_EQ(clipboard_text(), "from a worker");
}

}  // namespace
}  // namespace velnor::platform::gtk
