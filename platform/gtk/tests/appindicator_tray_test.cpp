/*
 * Runs the tray against a real session and checks what the desktop would see of it. TrayWatcher
 * plays the desktop's side: it reads the item's properties and clicks menu entries. Changes reach
 * it asynchronously, so the tests pump the main loop until a condition holds before they compare.
 * The other tests cover the fallback without a watcher and the removal of the image folder.
 */
#include "platform/gtk/appindicator_tray.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <mutex>
#include <vector>

#include "desktop_session.h"
#include "tray_watcher.h"
#include "platform/image/png_decode.h"

namespace velnor::platform::gtk {
namespace {

using testing::BusService;
using testing::call_peer;
using testing::TrayWatcher;
using testing::pump_until;

// 16 pixels of 4 bytes that differ between calls only in red, enough to tell one image from
// another.
RgbaImage square(std::uint8_t red) {
  RgbaImage image{4, 4, {}};
  for (int i = 0; i < 16; ++i) image.pixels.insert(image.pixels.end(), {red, 0x40, 0x80, 0xff});
  return image;
}

RgbaImage read_png(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto image = decode_png(bytes);
  // An unreadable file gives an empty image, which fails the comparison with a square instead of
  // crashing.
  return image ? *image : RgbaImage{};
}

TEST(AppindicatorTray, RegistersTheIconWithItsImageTooltipAndMenu) {
  VELNOR_NEED_DESKTOP();
  // Has to be there before the tray, since without a watcher the library takes its fallback path.
  TrayWatcher watcher;
  ASSERT_TRUE(watcher.ready());
  // Declared before the tray, as its callbacks refer to these variables and the tray is destroyed
  // first.
  std::vector<std::string> chosen;
  int icon_events = 0;
  AppindicatorTray tray;
  TraySpec spec{"main", square(0x10), "Velnor", {{"open", "Open Velnor", true}, {"quit", "Quit", true}}, false,
                [&](const TrayMenuEvent& e) { chosen.push_back(e.id); }, [&](TrayIcon&, const TrayIconEvent&) {
                  ++icon_events;
                }};
  auto icon = tray.create(std::move(spec));
  ASSERT_TRUE(icon) << icon.error();
  ASSERT_TRUE(pump_until([&] { return watcher.item().has_value(); }));

  const auto folder = tray.icon_folder();
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask keeps only the permission bits; st_mode also holds the file type.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(watcher.text_property("IconThemePath"), folder.string());
  const std::string first = watcher.text_property("IconName");
  EXPECT_EQ(read_png(folder / (first + ".png")), square(0x10));
  EXPECT_EQ(watcher.text_property("Title"), "Velnor");

  ASSERT_TRUE((*icon)->set_tooltip("Velnor — 3 unread"));
  ASSERT_TRUE((*icon)->set_icon(square(0xe0)));
  ASSERT_TRUE(pump_until([&] { return watcher.text_property("Title") == "Velnor — 3 unread"; }));
  // A changed image must come under a new name, so waiting for the name to differ also shows that
  // the update arrived.
  ASSERT_TRUE(pump_until([&] { return watcher.text_property("IconName") != first; }));
  const std::string second = watcher.text_property("IconName");
  EXPECT_EQ(read_png(folder / (second + ".png")), square(0xe0));
  // The replaced image is deleted, so the folder does not grow with each change.
  EXPECT_FALSE(std::filesystem::exists(folder / (first + ".png")));

  // The click goes by the entry's label, while the callback receives its id, "quit".
  ASSERT_TRUE(watcher.click("Quit"));
  ASSERT_TRUE(pump_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"quit"});
  // Neither the updates nor the menu click may produce an icon event.
  EXPECT_EQ(icon_events, 0);

  EXPECT_EQ(tray.find("main"), *icon);
  EXPECT_EQ(tray.find("other"), nullptr);
  // A second icon with an id in use is refused, and the error names the id.
  auto twin = tray.create(TraySpec{"main", square(0), "", {}, true, {}, {}});
  ASSERT_FALSE(twin);
  EXPECT_EQ(twin.error(), "a tray icon 'main' exists already");
  EXPECT_FALSE((*icon)->set_icon(RgbaImage{}));
}

// Counts how often the folder occurs, so that a result of 1 rules out both a missing entry and a
// double one.
int on_theme_search_path(const std::string& folder) {
  gchar** path = nullptr;
  gint count = 0;
  gtk_icon_theme_get_search_path(gtk_icon_theme_get_default(), &path, &count);
  int found = 0;
  for (gint i = 0; i < count; ++i) found += folder == path[i];
  g_strfreev(path);
  return found;
}

// Without a watcher the library falls back to a GtkStatusIcon on a timer; its search for the image folder
// on the icon theme's path reads past the path's end unless the folder is there already.
TEST(AppindicatorTray, WithoutAWatcherTheFallbackFindsTheImageFolderOnTheThemePath) {
  VELNOR_NEED_DESKTOP();
  AppindicatorTray tray;
  ASSERT_TRUE(tray.create(TraySpec{"main", square(2), "Velnor", {{"quit", "Quit", true}}, true, {}, {}}));
  const std::string folder = tray.icon_folder().string();
  EXPECT_EQ(on_theme_search_path(folder), 1) << "before the fallback runs";
  // The condition never holds, so this simply runs the loop for 1500 ms to give the fallback's
  // timer time to fire; the false answer is expected.
  pump_until([] { return false; }, 1500);
  EXPECT_EQ(on_theme_search_path(folder), 1) << "after it";
}

TEST(AppindicatorTray, TheImageFolderGoesWithTheTray) {
  VELNOR_NEED_DESKTOP();
  // Kept outside the block, because the path is needed after the tray is gone.
  std::filesystem::path folder;
  {
    AppindicatorTray tray;
    ASSERT_TRUE(tray.create(TraySpec{"main", square(1), "", {}, true, {}, {}}));
    folder = tray.icon_folder();
    EXPECT_TRUE(std::filesystem::is_directory(folder));
  }
  // Checked right after the destructor, without pumping the loop: the removal must be finished
  // when it returns.
  EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
}  // namespace velnor::platform::gtk
