#include "core/permalinks.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(Permalinks, MessageAndChannelLinks) {
  struct Case {
    std::optional<std::string> anchor;
    std::string_view host, workspace, message, channel;
  };
  // An empty anchor counts as none. Without a host even the channel link takes the msg form, since
  // there is no short form of its own for it.
  const Case cases[] = {
      {"m9", "host1", "w1", "velnor://host1/w1/msg/ch:42/m9", "velnor://host1/w1/channel/ch:42"},
      {"m9", "  host1  ", " w1 ", "velnor://host1/w1/msg/ch:42/m9", "velnor://host1/w1/channel/ch:42"},
      {std::nullopt, "host1", "", "velnor://host1/ws:default/msg/ch:42", "velnor://host1/ws:default/channel/ch:42"},
      {"", "host1", " \t", "velnor://host1/ws:default/msg/ch:42", "velnor://host1/ws:default/channel/ch:42"},
      {"m9", " ", "w1", "velnor://msg/ch:42/m9", "velnor://msg/ch:42"},
      {std::nullopt, "", "w1", "velnor://msg/ch:42", "velnor://msg/ch:42"},
      {" a b ", "h", "w", "velnor://h/w/msg/ch:42/ a b ", "velnor://h/w/channel/ch:42"},  // anchors are not trimmed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(message_permalink("ch:42", c.anchor, c.host, c.workspace), c.message);
    EXPECT_EQ(channel_permalink("ch:42", c.host, c.workspace), c.channel);
  }
}

TEST(Permalinks, InviteAndWorkspaceParts) {
  EXPECT_EQ(invite_permalink(""), "velnor://invite/");
  // The token is not escaped: its slash and question mark go in as given.
  EXPECT_EQ(invite_permalink("tok/with?chars"), "velnor://invite/tok/with?chars");
  EXPECT_EQ(permalink_workspace(" w1 "), "w1");
  EXPECT_EQ(permalink_workspace("\xe3\x80\x80"), "ws:default");  // U+3000 is white space
}

}  // namespace
}  // namespace velnor
