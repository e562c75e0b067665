/*
 * Checks that URLs and files reach the desktop's default applications and its file manager. The
 * fixture registers touch as the default application for a test scheme and for folders, so
 * whatever is handed over shows up as a new file or a newer modification time. The launched
 * program runs on its own, so the tests poll for that effect. In the reveal test a BusService
 * plays the file manager first and is then gone, which leads to the folder being opened instead.
 */
#include "platform/linux/gio_opener.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <mutex>

#include "desktop_session.h"

namespace velnor::platform {
namespace {

using gtk::testing::BusService;
using gtk::testing::pump_until;

// Default applications of the test desktop that touch what they are given, in `folder_`.
class GioOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    VELNOR_NEED_DESKTOP();
    folder_ = std::filesystem::path(g_get_user_runtime_dir()) / "opener";
    std::filesystem::create_directories(folder_);
    const auto apps = std::filesystem::path(g_get_user_data_dir()) / "applications";
    std::filesystem::create_directories(apps);
    // Path makes touch run in folder_. The URLs used below have no slash, so touch takes them as
    // relative names: "x-velnor-test:opened" becomes a file of that name in folder_.
    std::ofstream(apps / "velnor-test-opener.desktop")
        << "[Desktop Entry]\nType=Application\nName=Opener test\nNoDisplay=true\nExec=/usr/bin/touch %u\nPath="
        << folder_.string() << "\nMimeType=x-scheme-handler/x-velnor-test;inode/directory;\n";
    std::ofstream(std::filesystem::path(g_get_user_config_dir()) / "mimeapps.list")
        << "[Default Applications]\nx-scheme-handler/x-velnor-test=velnor-test-opener.desktop\n"
           "inode/directory=velnor-test-opener.desktop\n";
  }

  std::filesystem::path folder_;
  GioOpener opener_;
};

TEST_F(GioOpenerTest, HandsUrlsToTheDefaultApplicationAsOneArgumentWithoutAShell) {
  // A shell would split or expand the second URL at its semicolon, substitutions and quotes. A
  // file with exactly that name appears only if it arrived whole as one argument.
  for (const char* url : {"x-velnor-test:opened", "x-velnor-test:a;b$(id)|`id`&c\"d'e"}) {
    ASSERT_TRUE(opener_.open_url(url)) << url;
    EXPECT_TRUE(pump_until([&] { return std::filesystem::exists(folder_ / url); })) << url;
  }
  EXPECT_FALSE(opener_.open_url("x-velnor-nothing:here"));
}

TEST_F(GioOpenerTest, RevealsThroughTheFileManagerOrOpensTheFolder) {
  const auto file = folder_ / "a b.txt";
  std::ofstream(file) << "x";
  {
    // The handler fills `shown` on the service's thread, hence the mutex. Both are declared before
    // the service so that they outlive its thread.
    std::mutex mutex;
    std::vector<std::string> shown;
    BusService manager("org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", R"(<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>)",
                       [&](const std::string&, const std::string&, GVariant* args, const std::string&) {
                         GVariantIter* uris;
                         const char* startup;
                         // The iterator is newly allocated and must be freed; the "&s" strings are
                         // borrowed from `args`, so they are copied into `shown`.
                         g_variant_get(args, "(as&s)", &uris, &startup);
                         const char* uri;
                         std::lock_guard lock(mutex);
                         while (g_variant_iter_next(uris, "&s", &uri)) shown.emplace_back(uri);
                         g_variant_iter_free(uris);
                         return g_variant_new("()");
                       });
    ASSERT_TRUE(manager.ready());
    ASSERT_TRUE(opener_.reveal_path(file));
    std::lock_guard lock(mutex);
    EXPECT_EQ(shown, std::vector<std::string>{"file://" + folder_.string() + "/a%20b.txt"});
  }
  // No file manager: the folder opens in its default application (which touches it here).
  const timespec past[2] = {{946684800, 0}, {946684800, 0}};
  // Creating the file has just updated the folder's modification time. Setting it back first lets
  // the check below tell a later touch from that earlier change.
  ASSERT_EQ(::utimensat(AT_FDCWD, folder_.c_str(), past, 0), 0);
  ASSERT_TRUE(opener_.reveal_path(file));
  EXPECT_TRUE(pump_until([&] {
    struct stat st {};
    return ::stat(folder_.c_str(), &st) == 0 && st.st_mtim.tv_sec > 946684800;
  }));
}

}  // namespace
}  // namespace velnor::platform
