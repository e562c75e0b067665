#include <gtest/gtest.h>
#include <sys/stat.h>

#include "desktop/settings/settings_file.h"
#include "desktop/settings/startup_mode_file.h"
#include "desktop/tests/shell_test_support.h"

namespace velnor::desktop {
namespace {

using testing::names_in;
using testing::plant;
using testing::slurp;
using testing::TempDir;

TEST(SettingsFile, WritesWholeThroughARenameAndReadsBackTheSameBytes) {
  TempDir tmp;
  const auto dir = tmp.path() / "missing" / "parents";
  const std::string text = "{\n  \"mode\": \"tray\"\n}\xC3\xA9";
  ASSERT_TRUE(write_settings_file(dir, "x.json", text));
  EXPECT_EQ(read_settings_file(dir, "x.json"), text);
  // Replaced, not appended to; no temporary file is left behind; owner-only.
  ASSERT_TRUE(write_settings_file(dir, "x.json", "b"));
  EXPECT_EQ(slurp(dir / "x.json"), "b");
  EXPECT_EQ(names_in(dir), std::vector<std::string>{"x.json"});
  struct stat st {};
  ASSERT_EQ(::stat((dir / "x.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(SettingsFile, FailuresAreTheSystemsTextAndUnreadableMeansNotSet) {
  TempDir tmp;
  plant(tmp.path() / "file", "");
  auto blocked = write_settings_file(tmp.path() / "file", "x.json", "{}");
  ASSERT_FALSE(blocked);
  EXPECT_FALSE(blocked.error().empty());
  EXPECT_EQ(read_settings_file(tmp.path(), "absent"), std::nullopt);
  plant(tmp.path() / "bad", "\xFF\xFE");
  EXPECT_EQ(read_settings_file(tmp.path(), "bad"), std::nullopt);
}

TEST(StartupModeFile, OnlyAnExactModeMemberOfAnObjectCounts) {
  const std::pair<std::string_view, StartupMode> cases[] = {
      {R"({"mode": "window", "x": 1})", StartupMode::Window},
      {R"({"mode": "tray"})", StartupMode::Tray},
      {R"({"mode": "Window"})", StartupMode::Tray},
      {R"({"mode": 1})", StartupMode::Tray},
      {R"("window")", StartupMode::Tray},
      {"", StartupMode::Tray},
      {"{\"mode\": \"window\"", StartupMode::Tray},
  };
  for (const auto& [text, mode] : cases) {
    TempDir tmp;
    plant(tmp.path() / "startup.json", text);
    EXPECT_EQ(load_startup_mode(tmp.path()), mode) << text;
  }
  TempDir none;
  EXPECT_EQ(load_startup_mode(none.path() / "nowhere"), StartupMode::Tray);
}

TEST(StartupModeFile, WritesThreeLinesAndRoundTrips) {
  TempDir tmp;
  ASSERT_TRUE(save_startup_mode(tmp.path(), true));
  EXPECT_EQ(slurp(tmp.path() / "startup.json"), "{\n  \"mode\": \"window\"\n}");
  EXPECT_EQ(load_startup_mode(tmp.path()), StartupMode::Window);
  ASSERT_TRUE(save_startup_mode(tmp.path(), false));
  EXPECT_EQ(slurp(tmp.path() / "startup.json"), "{\n  \"mode\": \"tray\"\n}");
}

}  // namespace
}  // namespace velnor::desktop
