#include "desktop/links/deep_links.h"

#include <gtest/gtest.h>

#include <array>

#include "shell/run/run.h"
#include "shell/tests/support/test_shell.h"
#include "shell/window/main_window.h"

namespace velnor::desktop {
namespace {

using platform::EmittedEvent;

EmittedEvent open_url(std::string_view url) { return {std::string(kOpenUrlEvent), "\"" + std::string(url) + "\""}; }

TEST(DeepLinks, AcceptedBySchemeAndExactHost) {
  constexpr std::array<std::string_view, 2> running = {kInviteLinkHost, kMessageLinkHost};
  // Each pair is the input and the link handed on, with nullopt for a refusal. Path, query,
  // fragment and user part come through unchanged; user@msg passes because the host alone is
  // compared, not the whole authority.
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"velnor://msg/ws:1/dm:abc?m=msg:12#top", "velnor://msg/ws:1/dm:abc?m=msg:12#top"},
      {"velnor://invite/tok-123", "velnor://invite/tok-123"},
      {"velnor://msg", "velnor://msg"},
      {"VELNOR://msg/x", "velnor://msg/x"},  // the scheme is compared, and handed on, in lower case
      {"Velnor://invite/x", "velnor://invite/x"},
      {"velnor://MSG/x", std::nullopt},  // the host is compared byte for byte
      {"velnor://Invite/x", std::nullopt},
      {"velnor://message/x", std::nullopt},
      {"velnor://msg.example/x", std::nullopt},
      {"velnor://user@msg/x", "velnor://user@msg/x"},
      {"velnor:msg/x", std::nullopt},  // no authority, no host
      {"velnor:///msg", std::nullopt},
      {"https://msg/x", std::nullopt},
      {"velnorx://msg/x", std::nullopt},
      {"velnor://msg/a b", std::nullopt},  // does not parse
      {"", std::nullopt},
      {"msg", std::nullopt},
  };
  for (const auto& [url, link] : cases) EXPECT_EQ(accepted_link(url, running), link) << url;
}

TEST(DeepLinks, SetupListensAndRegistersTheScheme) {
  shell::testing::TestShell s;
  auto& links = s.fakes().deep_links;
  // A success holding an empty optional: asking for launch links works, but there are none.
  links.set_current(std::optional<std::vector<std::string>>{});
  start_deep_links(s.app());
  EXPECT_TRUE(links.listening());
  EXPECT_EQ(links.registered(), (std::vector<std::string>{"velnor"}));

  // While running: "invite" and "msg" links at once, in order; anything else is skipped.
  links.deliver({"velnor://invite/t1", "https://example.com/", "velnor://MSG/x", "velnor://msg/ws/dm:a", "other"});
  EXPECT_EQ(s.fakes().events.events(),
            (std::vector<EmittedEvent>{open_url("velnor://invite/t1"), open_url("velnor://msg/ws/dm:a")}));

  // A failed emit is silent, and the next link still goes.
  s.fakes().events.fail_with("no webview");
  links.deliver({"velnor://msg/1"});
  s.fakes().events.fail_with(std::nullopt);
  links.deliver({"velnor://msg/2"});
  // Checks the newest event alone, which shows that emitting works again once the failure is
  // lifted.
  EXPECT_EQ(s.fakes().events.events().back(), open_url("velnor://msg/2"));
}

TEST(DeepLinks, FailuresOfTheFacilityAreSilent) {
  for (const bool current_fails : {true, false}) {
    shell::testing::TestShell s;
    auto& links = s.fakes().deep_links;
    if (current_fails)
      links.set_current(unexpected(std::string("no launch links")));
    else
      links.set_current(std::optional<std::vector<std::string>>{});
    // Registration fails in both rounds, so the first round has two failures at once; listening
    // must start regardless.
    links.fail_register_with("no desktop database");
    start_deep_links(s.app());
    EXPECT_TRUE(links.listening());
    EXPECT_TRUE(links.registered().empty());
    EXPECT_TRUE(s.fakes().events.events().empty());
  }
}

TEST(DeepLinks, SecondLaunchDeliversItsLinkAndFocuses) {
  shell::testing::TestShell s;
  ASSERT_TRUE(shell::create_main_window(s.app()));
  auto window = s.fakes().windows.window(shell::kMainWindowLabel);
  start_deep_links(s.app());

  shell::second_instance_handler(s.app(), {{"/usr/bin/velnor-desktop", "velnor://invite/abc"}, "/"});
  EXPECT_EQ(s.fakes().events.events(), (std::vector<EmittedEvent>{open_url("velnor://invite/abc")}));
  EXPECT_TRUE(window->state().focused);

  // A link of another host, or no link at all, only brings the window forward.
  window->minimize();
  shell::second_instance_handler(s.app(), {{"/usr/bin/velnor-desktop", "velnor://settings/x"}, "/"});
  EXPECT_FALSE(window->state().minimized);
  window->minimize();
  shell::second_instance_handler(s.app(), {{"/usr/bin/velnor-desktop"}, "/"});
  EXPECT_FALSE(window->state().minimized);
  // Still the one event from the invite link: neither later launch added any.
  EXPECT_EQ(s.fakes().events.events().size(), 1u);
}

TEST(DeepLinks, LaunchLinksAfterTheDelayAndOnlyMessages) {
  shell::testing::TestShell s;
  auto thread = deep_link_startup_thread(
      s.app(), {"velnor://invite/abc", "velnor://msg/ws/dm:a", "velnor://MSG/b", "velnor://msg/ws/ch:c#m"},
      std::chrono::milliseconds(200));
  ASSERT_TRUE(thread.joinable());
  EXPECT_TRUE(s.fakes().events.events().empty()) << "nothing before the delay";
  // The thread emits before it ends, so after the join the log is complete.
  thread.join();
  EXPECT_EQ(s.fakes().events.events(),
            (std::vector<EmittedEvent>{open_url("velnor://msg/ws/dm:a"), open_url("velnor://msg/ws/ch:c#m")}));
}

TEST(DeepLinks, LaunchLinksDroppedWhenTheProgramEndsDuringTheDelay) {
  shell::testing::TestShell s;
  auto thread = deep_link_startup_thread(s.app(), {"velnor://msg/ws/dm:a"}, std::chrono::hours(1));
  ASSERT_TRUE(thread.joinable());
  // With a delay of an hour, the join can return in time only if the stop request interrupts the
  // wait.
  thread.request_stop();
  thread.join();
  EXPECT_TRUE(s.fakes().events.events().empty());
}

}  // namespace
}  // namespace velnor::desktop
