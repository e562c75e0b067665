// velnor-ui-notifier: the desktop's notification server for the window's tests. It owns
// org.freedesktop.Notifications on the session bus (DBUS_SESSION_BUS_ADDRESS), writes "ready" once it
// does, then one line "shown <id> <JSON object>" for every notification it is asked to show (its app,
// summary, body and actions). A line "click <id>" on standard input reports the person's click on that
// notification, as the desktop does: the signal ActionInvoked with the action "default". It ends when its
// standard input does, or on SIGTERM.
#include <chrono>
#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

#include "json/value.h"
#include "json/writer.h"
#include "platform/gtk/tests/notification_server.h"

namespace {

using velnor::platform::gtk::testing::NotificationServer;
using velnor::platform::gtk::testing::Shown;

std::string shown_json(const Shown& shown) {
  velnor::json::Value actions = velnor::json::Value::array();
  for (const auto& a : shown.actions) actions.push_back(a);
  velnor::json::Value object = velnor::json::Value::object();
  object.set("app", shown.app);
  object.set("summary", shown.summary);
  object.set("body", shown.body);
  object.set("actions", std::move(actions));
  return velnor::json::to_json(object);
}

}  // namespace

int main() {
  NotificationServer server;
  for (int i = 0; i < 600 && !server.ready(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!server.ready()) {
    std::fprintf(stderr, "velnor-ui-notifier: org.freedesktop.Notifications could not be owned\n");
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  std::thread reporter([&server] {
    std::size_t reported = 0;
    for (;;) {
      const auto shown = server.shown();
      for (; reported < shown.size(); ++reported)
        std::printf("shown %zu %s\n", reported + 1, shown_json(shown[reported]).c_str());
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  reporter.detach();
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.rfind("click ", 0) == 0) server.invoke(static_cast<guint32>(std::stoul(line.substr(6))), "default");
  }
  std::_Exit(0);
}
