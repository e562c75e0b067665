/*
 * Checks how a received open post becomes a WireMessage by building the expected message and
 * comparing whole objects, so a value that lands in the wrong field fails just like one that is
 * lost.
 */
#include "core/open_post_message.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TEST(OpenPostMessage, EmptyTextsAreAbsentExceptTheLeadingFour) {
  proto::OpenPost post;
  post.conv = "open:a";
  // Neither the conversation nor seq 77 has a place in the expected message, so setting them must
  // leave no trace.
  post.seq = 77;
  post.sent_at = 1234;
  WireMessage expected;
  expected.sent_at = 1234;  // id, sender, sender_user and body stay empty texts
  EXPECT_EQ(open_post_to_wire_message(post), expected);
}

TEST(OpenPostMessage, EveryFieldLandsInItsPlaceUnchanged) {
  // The values follow the declared order of OpenPost's fields, so reordering those breaks this
  // list. The texts all differ, which exposes two swapped fields; 99 becomes sent_at and 5 appears
  // nowhere in the result.
  proto::OpenPost post{"open:a", "p1", "bob", "d-bob", "hi", "r", "t", true, "e", "x", 99, 5,
                       "{\"a\":1}", "{\"m\":1}", "{\"l\":1}", "joined", "carol", true, "{\"f\":1}", "[]",
                       "{\"p\":1}", "{\"r\":1}", "{\"o\":1}", "{\"n\":1}", "{\"i\":1}", "  "};
  WireMessage m = open_post_to_wire_message(post);
  WireMessage expected;
  expected.id = "p1";
  expected.sender = "d-bob";
  expected.sender_user = "bob";
  expected.body = "hi";
  expected.reply_to = "r";
  expected.react_target = "t";
  expected.react_remove = true;
  expected.edit_target = "e";
  expected.delete_target = "x";
  expected.attachment = "{\"a\":1}";
  expected.meeting = "{\"m\":1}";
  expected.link_preview = "{\"l\":1}";
  expected.is_action = true;
  expected.forwarded_from = "{\"f\":1}";
  expected.system_action = "joined";
  expected.system_actor = "carol";
  expected.reroute = "{\"r\":1}";
  expected.focus = "{\"o\":1}";
  expected.decorations = "[]";
  expected.poll = "{\"p\":1}";
  expected.note = "{\"n\":1}";
  expected.artifact = "  ";  // blank is not empty
  expected.imported = "{\"i\":1}";
  expected.sent_at = 99;
  EXPECT_EQ(m, expected);
}

}  // namespace
}  // namespace velnor
