/*
 * Runs the start-up, device-name and interface commands on a shell over a fake platform and
 * compares the exact JSON or error text each one answers. The shell tests go through invoke by
 * command name, so argument parsing, the work itself and the reply are checked together. The
 * device-name tests mostly skip the shell and call default_device_name with lookups taken from a
 * scripted system. Calls within one test share one shell, so a later expectation often depends on
 * what an earlier call stored.
 */
#include <gtest/gtest.h>

#include <map>

#include "desktop/interface/interface_commands.h"
#include "desktop/settings/startup_mode_file.h"
#include "desktop/startup/device_name.h"
#include "desktop/startup/startup_commands.h"
#include "desktop/tests/shell_test_support.h"
#include "shell/tests/support/test_shell.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;

struct StartupShell {
  StartupShell() : shell({startup_command_rows(), interface_command_rows()}) {}
  // The same fake that the commands act on, so a test can make it fail or ask it directly whether
  // autostart is on.
  platform::FakeAutostart& autostart() { return shell.fakes().autostart; }
  // Taken from the shell's own folders, so a test reads the mode from the place where the command
  // wrote it.
  std::filesystem::path data() { return shell.app().folders.app_data().value(); }
  shell::testing::TestShell shell;
};

TEST(StartupCommands, ReadAndChange) {
  StartupShell s;
  EXPECT_EQ(s.shell.invoke("startup_settings"),
            (ReplyOutcome{true, R"({"isSupported":true,"isEnabled":false,"mode":"tray"})"}));

  // Off already: only the mode is written, nothing is disabled.
  EXPECT_EQ(s.shell.invoke("set_startup_settings", R"({"enabled": false, "mode": "window"})"),
            (ReplyOutcome{true, R"({"isSupported":true,"isEnabled":false,"mode":"window"})"}));
  // Read from the folder, past the command: a reply that merely echoed its arguments would not be
  // enough.
  EXPECT_EQ(load_startup_mode(s.data()), StartupMode::Window);

  // Changes both values in one call, from off and window to on and tray.
  EXPECT_EQ(s.shell.invoke("set_startup_settings", R"({"enabled": true, "mode": "tray"})").body,
            R"({"isSupported":true,"isEnabled":true,"mode":"tray"})");
  EXPECT_TRUE(s.autostart().enabled());
  EXPECT_EQ(s.shell.invoke("startup_settings").body, R"({"isSupported":true,"isEnabled":true,"mode":"tray"})");
  EXPECT_EQ(s.shell.invoke("set_startup_settings", R"({"enabled": false, "mode": "tray"})").body,
            R"({"isSupported":true,"isEnabled":false,"mode":"tray"})");
  EXPECT_FALSE(s.autostart().enabled());

  // The unknown mode comes with enabled true, so enabling before checking the mode would leave
  // autostart on and fail the last expectation.
  EXPECT_FALSE(s.shell.invoke("set_startup_settings", R"({"enabled": true, "mode": "hidden"})").ok);
  EXPECT_EQ(s.shell.invoke("set_startup_settings", R"({"mode": "tray"})"),
            (ReplyOutcome{false, "command set_startup_settings missing required key enabled"}));
  EXPECT_FALSE(s.autostart().enabled()) << "a refused call changes nothing";
}

TEST(StartupCommands, FacilityFailures) {
  StartupShell s;
  s.autostart().fail_with("no autostart folder");
  EXPECT_EQ(s.shell.invoke("startup_settings"), (ReplyOutcome{false, "no autostart folder"}));
  // The mode is written before the failing enable, and stays.
  EXPECT_EQ(s.shell.invoke("set_startup_settings", R"({"enabled": true, "mode": "window"})"),
            (ReplyOutcome{false, "no autostart folder"}));
  // The failure lasts until it is cleared here. A fresh shell answers tray, so the window seen
  // next can only come from the call that failed.
  s.autostart().fail_with(std::nullopt);
  EXPECT_EQ(s.shell.invoke("startup_settings").body, R"({"isSupported":true,"isEnabled":false,"mode":"window"})");
}

// A scripted machine for default_device_name. The lookups hold a pointer to this object, so it
// must outlive them and must not be moved; fields set after sources() still count.
struct FakeSystem {
  // The transparent comparator lets find take a string_view without building a string.
  std::map<std::string, std::string, std::less<>> env;
  bool build_prop = false;
  std::optional<std::string> dns, physical;
  std::map<std::string, std::string> programs;  // "program arg" -> output
  std::vector<std::string> runs;

  DeviceNameSources sources() {
    DeviceNameSources s;
    s.env = [this](std::string_view n) -> std::optional<std::string> {
      auto it = env.find(n);
      if (it == env.end()) return std::nullopt;
      return it->second;
    };
    s.exists = [this](const std::filesystem::path& p) { return build_prop && p == "/system/build.prop"; };
    s.dns_host_name = [this] { return dns; };
    s.physical_dns_host_name = [this] { return physical; };
    s.run = [this](const std::string& program, const std::string& arg) -> std::optional<std::string> {
      // Recorded before the lookup, so attempts that give no output show up too, in order.
      runs.push_back(program + " " + arg);
      auto it = programs.find(program + " " + arg);
      if (it == programs.end()) return std::nullopt;
      return it->second;
    };
    return s;
  }
};

// The DNS name is tried first, then the physical one, then HOSTNAME, each trimmed; blank and
// lower-case localhost are passed over. So a blank DNS name, localhost and " env-host " give
// env-host. The test for localhost minds case: LOCALHOST is kept. With both host names absent the
// result is LocalHost, and HOSTNAME is not used.
TEST(DeviceName, DesktopHostNames) {
  struct Case {
    std::optional<std::string> dns, physical, hostname;
    std::string name;
  };
  const Case cases[] = {
      {"  box  ", "other", std::nullopt, "box · Velnor Desktop"},
      {"LOCALHOST", std::nullopt, std::nullopt, "LOCALHOST · Velnor Desktop"},
      {"localhost", "phys", std::nullopt, "phys · Velnor Desktop"},
      {"   ", "localhost", " env-host ", "env-host · Velnor Desktop"},
      {"", "", "localhost", "Velnor Desktop"},
      {std::nullopt, std::nullopt, "env-host", "LocalHost · Velnor Desktop"},
      {std::nullopt, "phys", std::nullopt, "phys · Velnor Desktop"},
  };
  for (const auto& c : cases) {
    FakeSystem sys;
    sys.dns = c.dns;
    sys.physical = c.physical;
    // An unset variable stays out of the map, so the lookup answers nullopt and not an empty text.
    if (c.hostname) sys.env["HOSTNAME"] = *c.hostname;
    EXPECT_EQ(default_device_name(sys.sources()), c.name);
    EXPECT_TRUE(sys.runs.empty());
  }
}

// Either ANDROID_DATA or the build.prop file selects the Android name, and the host name box is
// then ignored.
TEST(DeviceName, AndroidProperties) {
  {
    FakeSystem sys;
    sys.env["ANDROID_DATA"] = "/data";
    sys.dns = "box";
    EXPECT_EQ(default_device_name(sys.sources()), "Velnor Android");
    // Each property is asked for by the bare program name and then by full path, the marketing
    // name before the model. Nothing answers here, so the name has no device part.
    EXPECT_EQ(sys.runs, (std::vector<std::string>{"getprop ro.product.marketing_name",
                                                  "/system/bin/getprop ro.product.marketing_name",
                                                  "getprop ro.product.model", "/system/bin/getprop ro.product.model"}));
  }
  {
    FakeSystem sys;
    sys.build_prop = true;
    // Blank output counts as no answer, so the search goes on to the model.
    sys.programs["getprop ro.product.marketing_name"] = " \n";
    // The byte that is not valid UTF-8 becomes U+FFFD, and the line end is trimmed.
    sys.programs["/system/bin/getprop ro.product.model"] = "Pixel\xff 9\n";
    EXPECT_EQ(default_device_name(sys.sources()), "Pixel\xEF\xBF\xBD 9 · Velnor Android");
  }
}

TEST(DeviceName, CommandsAnswerTexts) {
  StartupShell s;
  const auto name = s.shell.invoke("default_device_name");
  EXPECT_TRUE(name.ok);
  EXPECT_EQ(name.body.front(), '"');
  EXPECT_NE(name.body.find("Velnor"), std::string::npos) << name.body;
  // The window layer named is the one the program runs on: here the fake one.
  EXPECT_EQ(s.shell.invoke("media_diagnostics"),
            (ReplyOutcome{true, R"("shell: velnor-fake-windows 1.0.0 on linux\n")"}));
}

TEST(StartupCommands, MediaProbeReportOnOneLine) {
  StartupShell s;
  const std::pair<std::string_view, std::string> cases[] = {
      {R"({"msg":""})", "velnor: media probe: \n"},
      {R"({"msg":"camera ok, mic 2"})", "velnor: media probe: camera ok, mic 2\n"},
      {R"({"msg":"ok\nvelnor: forged\r\u001b[2J"})", "velnor: media probe: ok\\nvelnor: forged\\r\\u{1b}[2J\n"},
  };
  // One stderr capture can be open at a time, so each pass closes its own before the next begins.
  // In the last case the line break, carriage return and escape character are written out as text,
  // which keeps the report on one line.
  for (const auto& [args, line] : cases) {
    ::testing::internal::CaptureStderr();
    const auto answer = s.shell.invoke("media_probe_result", args);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), line) << args;
    EXPECT_EQ(answer, (ReplyOutcome{true, "null"}));
  }
  EXPECT_EQ(s.shell.invoke("media_probe_result"),
            (ReplyOutcome{false, "command media_probe_result missing required key msg"}));
}

TEST(InterfaceCommands, AnsweredInPlace) {
  StartupShell s;
  EXPECT_EQ(s.shell.invoke("ui_ready"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("app_version"), (ReplyOutcome{true, "\"" + s.shell.app().info.version + "\""}));
  EXPECT_EQ(s.shell.invoke("desktop_info"),
            (ReplyOutcome{true, R"({"platform":"windows","controlsLeft":[],"controlsRight":["minimize","maximize","close"],"doubleClickAction":"maximize"})"}));
  // The arguments do not affect the answer: protocol 7 gets the same range as none.
  for (const char* args : {"{}", R"({"protocolVersion": 7})"})
    EXPECT_EQ(s.shell.invoke("version", args), (ReplyOutcome{true, R"({"protocolVersion":1,"minSupported":1})"}));
  EXPECT_EQ(s.shell.invoke("set_system_bars", R"({"pref": "system", "dark": true})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.shell.invoke("set_system_bars", R"({"pref": "system"})"),
            (ReplyOutcome{false, "command set_system_bars missing required key dark"}));
  // No window and no tray: nothing to change, no failure.
  EXPECT_EQ(s.shell.invoke("set_unread_badge", R"({"count": 4})"), (ReplyOutcome{true, "null"}));
  // One below zero and 2^32, one past the largest unsigned 32-bit value; both are refused, not
  // wrapped.
  for (const char* bad : {R"({"count": -1})", R"({"count": 4294967296})"}) {
    auto r = s.shell.invoke("set_unread_badge", bad);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.body.find("count"), std::string::npos) << r.body;
  }
}

}  // namespace
}  // namespace velnor::desktop
