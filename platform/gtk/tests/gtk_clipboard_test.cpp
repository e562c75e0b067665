/*
 * Checks clipboard access on the test desktop's real GTK clipboard: text and image round trips, a
 * PNG offered by other code, and calls from a worker thread. The clipboard is shared by the whole
 * process, so each test puts its own content there before reading.
 */
#include "platform/gtk/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <thread>

#include "desktop_session.h"
#include "testing/image/png_files.h"

namespace velnor::platform::gtk {
namespace {

using testing::pump_until;

// Reads through GTK directly, so that a write is not checked by the class that made it. GTK
// returns null when there is no text and otherwise a string the caller frees.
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
  // Text without an image is no failure: the outer result succeeds and the optional inside it is
  // empty.
  const auto none = clipboard.read_image();
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);

  const RgbaImage image{2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 10, 20, 30, 255}};
  ASSERT_TRUE(clipboard.write_image(image));
  const auto read = clipboard.read_image();
  ASSERT_TRUE(read);
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, image);
  // An image of 3 by 1 pixels needs 12 bytes of RGBA; with 3 it has to be refused.
  EXPECT_FALSE(clipboard.write_image(RgbaImage{3, 1, {1, 2, 3}}));
}

// Another program offers a 16-bit PNG (here the test, owning the selection with raw PNG data).
TEST(GtkClipboard, AnotherProgramsPngOfAnyDepthReadsAsEightBitRgba) {
  VELNOR_NEED_DESKTOP();
  using velnor::testing::PngColour;
  // GTK asks for the data later, through a lambda that captures nothing, so the bytes must be
  // static.
  static velnor::testing::Bytes png;
  // PNG stores 16-bit samples high byte first: the pair 0x12, 0 is 0x1200 and reads as 0x12 in
  // eight bits. Two pixels of four samples take the 16 bytes given here.
  png = velnor::testing::write_png({2, PngColour::Rgba, 16, {{0x12, 0, 0x34, 0, 0x56, 0, 0xff, 0, 1, 0, 2, 0, 3, 0, 0x80, 0}}});
  ASSERT_FALSE(png.empty());
  GtkTargetEntry target{const_cast<gchar*>("image/png"), 0, 0};
  ASSERT_TRUE(gtk_clipboard_set_with_data(
      gtk_clipboard_get(GDK_SELECTION_CLIPBOARD), &target, 1,
      +[](GtkClipboard*, GtkSelectionData* data, guint, gpointer) {
        gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, png.data(),
                               static_cast<gint>(png.size()));
      },
      +[](GtkClipboard*, gpointer) {}, nullptr));
  GtkClipboardAccess clipboard;
  const auto read = clipboard.read_image();
  ASSERT_TRUE(read) << read.error();
  ASSERT_TRUE(*read);
  EXPECT_EQ(**read, (RgbaImage{2, 1, {0x12, 0x34, 0x56, 0xff, 1, 2, 3, 0x80}}));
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
  // The worker's calls are carried out on this thread's loop, so joining before they are done
  // would leave both threads waiting. `read` is a plain variable and is looked at only after the
  // join.
  EXPECT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(read, (RgbaImage{1, 1, {1, 2, 3, 255}}));
  EXPECT_EQ(clipboard_text(), "from a worker");
}

}  // namespace
}  // namespace velnor::platform::gtk
