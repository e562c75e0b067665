/*
 * Checks which pages may invoke commands, how each invoke is answered, and which launch arguments
 * count as a deep link. The bridge tests build an Invoke whose Reply writes into an Answer on the
 * test's stack, pass it to deliver_invoke with a small handler, then read the outcome back. The
 * other tests call the reply and link functions directly.
 */
#include "platform/ipc/bridge.h"

#include <gtest/gtest.h>

#include "platform/deep_link/deep_links.h"

namespace velnor::platform {
namespace {

TEST(Bridge, OnlyPagesOfTheBundleMayInvoke) {
  for (const char* url : {"velnor-app://bundle", "velnor-app://bundle/", "velnor-app://bundle/index.html?popout=x",
                          "velnor-app://bundle?x", "velnor-app://bundle#top"})
    EXPECT_TRUE(is_bundle_page(url)) << url;
  for (const char* url : {"", "https://bundle/", "velnor-app://bundle.evil.example/", "velnor-app://bundlex/",
                          "velnor-app://other/index.html", "VELNOR-APP://bundle/", "velnor-app:bundle/",
                          "file:///velnor-app://bundle/", "velnor-app://bundle@evil/"})
    EXPECT_FALSE(is_bundle_page(url)) << url;
  EXPECT_EQ(bundle_url("index.html"), "velnor-app://bundle/index.html");
}

struct Answer {
  std::optional<ReplyOutcome> outcome;
  Reply::Deliver deliver() {
    // Captures this, so an Answer must stay in place for as long as a Reply made from it can still
    // deliver.
    return [this](ReplyOutcome o) { outcome = std::move(o); };
  }
};

Invoke invoke_of(std::string command, std::string page, Answer& answer) {
  return Invoke{std::move(command), "main", std::move(page), json::Value::object(), Reply(answer.deliver())};
}

TEST(Bridge, ForeignPagesNeverReachTheHandler) {
  int calls = 0;
  const InvokeHandler handler = [&](Invoke&) {
    ++calls;
    return true;
  };
  Answer answer;
  deliver_invoke(handler, invoke_of("ui_ready", "https://evil.example/", answer));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(answer.outcome, (ReplyOutcome{false, std::string(kForeignPageText)}));
}

TEST(Bridge, UnknownCommandsAreAnsweredNotFoundWithTheNameAsSent) {
  const InvokeHandler handler = [](Invoke&) { return false; };
  for (const char* name : {"UI_ready", " ui_ready", ""}) {
    Answer answer;
    deliver_invoke(handler, invoke_of(name, bundle_url("index.html"), answer));
    // The name is quoted untouched, so the empty one gives "Command  not found" with two spaces.
    EXPECT_EQ(answer.outcome, (ReplyOutcome{false, "Command " + std::string(name) + " not found"}));
  }
}

TEST(Reply, AnswersOnceAndADroppedReplyFails) {
  std::vector<ReplyOutcome> seen;
  {
    Reply reply([&](ReplyOutcome o) { seen.push_back(std::move(o)); });
    reply.resolve("null");
    // A second answer must not be delivered; if it were, seen would hold three outcomes instead of
    // two.
    reply.reject("late");
  }
  { Reply dropped([&](ReplyOutcome o) { seen.push_back(std::move(o)); }); }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], (ReplyOutcome{true, "null"}));
  EXPECT_EQ(seen[1], (ReplyOutcome{false, std::string(kUnansweredText)}));
}

TEST(DeepLinks, ASecondLaunchCarriesALinkOnlyAsItsOneArgument) {
  const std::vector<std::string> schemes = {"velnor"};
  using Args = std::vector<std::string>;
  EXPECT_EQ(link_in_args(Args{"velnor-desktop", "velnor://msg/a"}, schemes), "velnor://msg/a");
  // The scheme matches in either case here, and the link comes back as it was typed, not
  // lowercased.
  EXPECT_EQ(link_in_args(Args{"velnor-desktop", "VELNOR://msg/a"}, schemes), "VELNOR://msg/a");
  EXPECT_EQ(link_in_args(Args{"velnor-desktop", "https://msg/a"}, schemes), std::nullopt);
  EXPECT_EQ(link_in_args(Args{"velnor-desktop", "--autostart"}, schemes), std::nullopt);
  EXPECT_EQ(link_in_args(Args{"velnor-desktop", "velnor://msg/a", "x"}, schemes), std::nullopt);
  EXPECT_EQ(link_in_args(Args{"velnor-desktop"}, schemes), std::nullopt);
}

}  // namespace
}  // namespace velnor::platform
