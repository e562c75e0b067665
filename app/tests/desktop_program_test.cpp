// The program on a desktop: a virtual display, a private session bus with a notification server and a
// tray watcher of the test's own, and the program's own assembly (command table, runtime, window layer,
// setup) run by the shell on the main thread. A driver thread plays the user and the interface: the
// embedded page invokes commands and hears events, a second launch hands over a link, a notification is
// raised and clicked, the window is photographed, closed into the tray and brought back through the tray's
// menu, whose "quit" ends the program.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "desktop/program_commands.h"
#include "desktop/setup/setup.h"
#include "platform/gtk/desktop_platform.h"
#include "platform/gtk/tests/desktop_session.h"
#include "platform/gtk/tests/notification_server.h"
#include "platform/gtk/tests/tray_watcher.h"
#include "platform/ipc/bridge.h"
#include "shell/ipc/command_runtime.h"
#include "shell/run/run.h"
#include "shell/window/main_window.h"
#include "shell/window/tray_menu.h"

extern char** environ;

namespace velnor {
namespace {

using namespace std::chrono_literals;
using platform::gtk::DesktopLinuxPlatform;
using platform::gtk::WebkitWindow;

constexpr auto kPatience = 60s;

// Runs `work` on the program's main thread and waits for its value.
template <class F>
auto on_main(platform::App& app, F work) -> std::optional<decltype(work())> {
  auto done = std::make_shared<std::promise<decltype(work())>>();
  auto answer = done->get_future();
  app.lifecycle.post([done, work = std::move(work)]() mutable { done->set_value(work()); });
  if (answer.wait_for(kPatience) != std::future_status::ready) return std::nullopt;
  return answer.get();
}

// Runs `body` as an async function in the main window's page: the JSON text of its value, or "error: ...".
std::string page_script(platform::App& app, DesktopLinuxPlatform& desktop, const std::string& body) {
  auto done = std::make_shared<std::promise<std::string>>();
  auto answer = done->get_future();
  app.lifecycle.post([&desktop, done, body] {
    auto window = desktop.windows.find_webkit(shell::kMainWindowLabel);
    if (!window || !window->view()) return done->set_value("error: no main window");
    auto* promise = new std::shared_ptr<std::promise<std::string>>(done);
    webkit_web_view_call_async_javascript_function(
        window->view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<std::promise<std::string>>> reply(
              static_cast<std::shared_ptr<std::promise<std::string>>*>(data));
          GError* error = nullptr;
          JSCValue* value =
              webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!value) {
            (*reply)->set_value(std::string("error: ") + (error ? error->message : "?"));
            if (error) g_error_free(error);
            return;
          }
          char* json = jsc_value_is_undefined(value) ? nullptr : jsc_value_to_json(value, 0);
          (*reply)->set_value(json ? json : "undefined");
          g_free(json);
          g_object_unref(value);
        },
        promise);
  });
  if (answer.wait_for(kPatience) != std::future_status::ready) return "error: the script did not end";
  return answer.get();
}

// A private home of the test, removed at its end.
struct TempHome {
  TempHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velnor-desktop-program-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~TempHome() {
    std::error_code ec;
    if (!path.empty()) std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Polls `done` every 50 ms until it holds or the patience runs out.
bool eventually(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(50ms);
  }
  return false;
}

// Starts the program's file as a second launch with `args` and waits for its exit code.
int second_launch(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(DesktopProgram, WindowPageEventsLinksNotificationsAndTray) {
  VELNOR_NEED_DESKTOP();
  platform::gtk::testing::NotificationServer notifications;
  platform::gtk::testing::TrayWatcher watcher;
  ASSERT_TRUE(notifications.ready() && watcher.ready());

  TempHome home;
  ASSERT_FALSE(home.path.empty());
  setenv("HOME", home.path.c_str(), 1);
  setenv("XDG_DATA_HOME", (home.path / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home.path / "config").c_str(), 1);
  unsetenv("VELNOR_ALLOW_MULTI_INSTANCE");
  unsetenv("VELNOR_WS");

  const std::vector<std::string> args = {VELNOR_PROGRAM};
  auto table = shell::CommandTable::build(desktop::program_command_areas());
  ASSERT_TRUE(table) << table.error();
  auto opened = DesktopLinuxPlatform::open({"Velnor", "1.0.0-test", "chat.velnor.desktop"}, args, VELNOR_PROGRAM,
                                           {"velnor"});
  ASSERT_TRUE(opened) << opened.error();
  DesktopLinuxPlatform& desktop = **opened;
  platform::App& app = desktop.app;

  desktop::SetupOptions options;
  options.args = args;
  options.keys.db_key = crypto::SecretString("desktop-program-test-key");
  shell::CommandRuntime runtime;

  const auto quit = [&] { app.lifecycle.post([&] { app.lifecycle.request_exit(1); }); };
  bool quit_from_tray = false;
  const auto drive = [&] {
    // The main window shows the embedded page.
    const std::string index = platform::bundle_url(shell::kMainWindowUrl);
    const bool loaded = eventually([&] {
      return on_main(app, [&] {
        auto w = desktop.windows.find_webkit(shell::kMainWindowLabel);
        return w && w->view() && w->page_url() == index && !webkit_web_view_is_loading(w->view());
      }).value_or(false);
    });
    if (!loaded) {
      ADD_FAILURE() << "the main window did not load " << index;
      return;
    }

    // The page invokes a command and hears events.
    EXPECT_EQ(page_script(app, desktop,
                          "const v = await velnor.invoke('version'); return `${v.protocolVersion}/${v.minSupported}`;"),
              R"("1/1")");
    EXPECT_EQ(page_script(app, desktop, "window.seen = []; velnor.listen((n, p) => seen.push([n, p])); return 1;"),
              "1");
    const auto heard = [&](const std::string& pair) {
      return eventually([&] { return page_script(app, desktop, "return seen;").find(pair) != std::string::npos; });
    };

    // A link passed to a second launch reaches this instance, which the second launch leaves at once.
    EXPECT_EQ(second_launch({VELNOR_PROGRAM, "velnor://msg/ws/dm:abc"}), 0);
    EXPECT_TRUE(heard(R"(["velnor://open-url","velnor://msg/ws/dm:abc"])"));

    // A notification through the desktop's notification service; its click names the conversation.
    EXPECT_EQ(page_script(app, desktop,
                          "return await velnor.invoke('notify', {title: 'Ann', body: 'hi', sound: true, chime: false, "
                          "conv: 'dm:abc'});"),
              "false");
    ASSERT_TRUE(eventually([&] { return !notifications.shown().empty(); })) << "no notification reached the server";
    const auto shown = notifications.shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].summary, "Ann");
    EXPECT_EQ(shown[0].body, "hi");
    notifications.invoke(1, "default");
    EXPECT_TRUE(heard(R"(["velnor://notify-open","dm:abc"])"));

    // A picture of the window that is not blank.
    auto picture = std::make_shared<std::promise<platform::PlatformResult<platform::RgbaImage>>>();
    auto taken = picture->get_future();
    app.lifecycle.post([&desktop, picture] {
      desktop.windows.find_webkit(shell::kMainWindowLabel)->snapshot([picture](auto image) {
        picture->set_value(std::move(image));
      });
    });
    ASSERT_EQ(taken.wait_for(kPatience), std::future_status::ready);
    const auto image = taken.get();
    ASSERT_TRUE(image) << image.error();
    EXPECT_GT(image->width, 0u);
    EXPECT_GT(image->height, 0u);
    bool varied = false;
    for (std::size_t i = 4; i + 4 <= image->pixels.size() && !varied; i += 4)
      varied = !std::equal(image->pixels.begin() + i, image->pixels.begin() + i + 4, image->pixels.begin());
    EXPECT_TRUE(varied) << "the picture is one colour";

    // Closing the window hides it into the tray; the tray's menu brings it back and ends the program.
    const auto visible = [&] {
      return on_main(app, [&] {
        auto w = desktop.windows.find_webkit(shell::kMainWindowLabel);
        return w && w->view() && gtk_widget_get_visible(gtk_widget_get_toplevel(GTK_WIDGET(w->view())));
      }).value_or(false);
    };
    EXPECT_TRUE(visible());
    on_main(app, [&] {
      auto w = desktop.windows.find_webkit(shell::kMainWindowLabel);
      gtk_window_close(GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(w->view()))));
      return 0;
    });
    EXPECT_TRUE(eventually([&] { return !visible(); }));
    // The tray's menu may not be on the bus yet; choosing "open" again is harmless.
    EXPECT_TRUE(eventually([&] { return watcher.click(std::string(shell::kTrayOpenText)); }));
    EXPECT_TRUE(eventually(visible));
    quit_from_tray = watcher.click(std::string(shell::kTrayQuitText));
    if (!quit_from_tray) ADD_FAILURE() << "no quit item in the tray's menu";
  };
  // Whatever step fails (an ASSERT leaves the driver early), the program ends rather than waiting for ever.
  std::thread driver([&] {
    drive();
    if (!quit_from_tray) quit();
  });

  const int code = shell::run(app, *table, runtime, args,
                              [&options](platform::App& a) { return desktop::setup(a, std::move(options)); });
  driver.join();
  desktop::shut_down(app, runtime);
  EXPECT_EQ(code, 0);
}

}  // namespace
}  // namespace velnor
