/*
 * Points HOME at a temporary folder and checks the files that the Linux desktop classes read and
 * write there: user folders, autostart entries, URL scheme handlers and the INI text they are
 * built from. The fixture changes the environment of the whole process, so it saves the old values
 * and puts them back after each test.
 */
#include <stdlib.h>

#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/linux/desktop_entry.h"
#include "platform/linux/xdg_autostart.h"
#include "platform/linux/xdg_deep_links.h"
#include "platform/linux/xdg_known_folders.h"

namespace velnor::platform {
namespace {

// Gives an empty string for a file that cannot be opened, so a missing file shows up as a failed
// comparison.
std::string read(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A private home for one test; the XDG variables are cleared so the defaults below it count.
class XdgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "velnor-xdg-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
    for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* old = std::getenv(v);
      // The value is copied before unsetenv, which may invalidate the pointer from getenv. An
      // unset variable is kept as nullopt, so that it is later unset again and not set to an empty
      // string.
      saved_.emplace_back(v, old ? std::optional<std::string>(old) : std::nullopt);
      unsetenv(v);
    }
    setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    std::filesystem::remove_all(home_);
  }
  std::filesystem::path home_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

TEST_F(XdgTest, KnownFoldersFollowTheBaseAndUserDirectories) {
  // One object serves the whole test while the files and variables change, so each call has to
  // look them up afresh.
  XdgKnownFolders folders("chat.velnor.desktop");
  EXPECT_EQ(*folders.app_data(), home_ / ".local/share/chat.velnor.desktop");
  EXPECT_EQ(*folders.home(), home_);
  EXPECT_EQ(folders.downloads().error(), "unknown path");

  std::filesystem::create_directories(home_ / ".config");
  std::ofstream(home_ / ".config/user-dirs.dirs") << "# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Down loads\"\n"
                                                     "XDG_DOCUMENTS_DIR=\"$HOME/\"\nXDG_MUSIC_DIR=\"/srv/music\"\n";
  // $HOME is expanded inside the quoted value and the space is kept.
  EXPECT_EQ(*folders.downloads(), home_ / "Down loads");
  EXPECT_EQ(folders.documents().error(), "unknown path");  // the home folder itself means none

  // A relative base directory is ignored and the default applies.
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(*folders.app_data(), home_ / ".local/share/chat.velnor.desktop");
  setenv("XDG_DATA_HOME", "/var/data", 1);
  EXPECT_EQ(*folders.app_data(), std::filesystem::path("/var/data/chat.velnor.desktop"));
  // The default data folder is the home's, whatever the environment names.
  EXPECT_EQ(*folders.default_app_data(), home_ / ".local/share/chat.velnor.desktop");
  // XDG_DATA_HOME is still set here, and default_app_data fails all the same, since it depends on
  // HOME alone.
  unsetenv("HOME");
  EXPECT_EQ(folders.default_app_data().error(), "unknown path");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(folders.app_data().error(), "unknown path");
}

TEST(DesktopEntry, ExecQuotesEveryArgumentAndKeepsFieldCodes) {
  const std::vector<std::string> args = {"/opt/my apps/velnor", "--autostart", "%u", "a\"b$c`d\\e", "50%"};
  EXPECT_EQ(desktop_exec(args), R"("/opt/my apps/velnor" "--autostart" %u "a\\"b\\$c\\`d\\\\e" "50%%")");
}

TEST_F(XdgTest, AutostartIsADesktopFileThatPassesTheFlag) {
  XdgAutostart autostart("chat.velnor.desktop", "Velnor", "/usr/bin/velnor-desktop");
  EXPECT_EQ(autostart.is_enabled(), false);
  ASSERT_TRUE(autostart.enable());
  EXPECT_EQ(autostart.is_enabled(), true);
  // The id itself ends in ".desktop" and the file extension is added to it, hence the doubled
  // ending.
  const auto text = read(home_ / ".config/autostart/chat.velnor.desktop.desktop");
  EXPECT_NE(text.find("Exec=\"/usr/bin/velnor-desktop\" \"--autostart\"\n"), std::string::npos) << text;
  ASSERT_TRUE(autostart.disable());
  EXPECT_EQ(autostart.is_enabled(), false);
  EXPECT_TRUE(autostart.disable());  // nothing to remove is no failure
}

TEST_F(XdgTest, ASchemeIsRegisteredAsTheDefaultHandler) {
  std::filesystem::create_directories(home_ / ".config");
  std::ofstream(home_ / ".config/mimeapps.list") << "[Default Applications]\nx-scheme-handler/velnor=old.desktop\n"
                                                    "text/plain=editor.desktop\n[Added Associations]\nimage/png=viewer.desktop;\n";
  XdgDeepLinks links("chat.velnor.desktop", "Velnor", "/usr/bin/velnor-desktop", {"velnor"},
                     {"/usr/bin/velnor-desktop", "velnor://msg/abc"});
  ASSERT_TRUE(links.register_scheme("velnor"));
  const auto entry = read(home_ / ".local/share/applications/chat.velnor.desktop.desktop");
  EXPECT_NE(entry.find("Exec=\"/usr/bin/velnor-desktop\" %u\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=x-scheme-handler/velnor;\n"), std::string::npos) << entry;
  // Only the scheme's own line changes; its position, the other default and the other section are
  // kept.
  EXPECT_EQ(read(home_ / ".config/mimeapps.list"),
            "[Default Applications]\nx-scheme-handler/velnor=chat.velnor.desktop.desktop\ntext/plain=editor.desktop\n"
            "[Added Associations]\nimage/png=viewer.desktop;\n");
  // A scheme is written into line-based files, where a line break could begin a new key or
  // section.
  EXPECT_FALSE(links.register_scheme("vel nor\n[x]"));

  // The launch arguments include the program's path, which is filtered out. The two dereferences
  // unwrap the result and then the value inside it.
  EXPECT_EQ(**links.current(), std::vector<std::string>{"velnor://msg/abc"});
  std::vector<std::string> arrived;
  links.on_new_urls([&](std::vector<std::string> urls) { arrived = std::move(urls); });
  const std::vector<std::string> second = {"/usr/bin/velnor-desktop", "velnor://invite/t"};
  // The handler has run by the time this returns, so the result is checked without a loop.
  links.handle_second_launch(second);
  EXPECT_EQ(arrived, std::vector<std::string>{"velnor://invite/t"});
}

TEST(Ini, SetKeyAddsTheSectionOrTheKeyWhenMissing) {
  EXPECT_EQ(set_ini_key("", "S", "k", "v"), "[S]\nk=v\n");
  EXPECT_EQ(set_ini_key("[T]\na=b\n", "S", "k", "v"), "[T]\na=b\n[S]\nk=v\n");
  // The key goes at the end of its own section, and the k in [T] is neither matched nor changed.
  EXPECT_EQ(set_ini_key("[S]\na=b\n[T]\nk=x\n", "S", "k", "v"), "[S]\na=b\nk=v\n[T]\nk=x\n");
}

}  // namespace
}  // namespace velnor::platform
