/*
 * Compares the JSON written for message views, lists of them and search hits with whole expected
 * strings, so a change in key order, spacing, escaping or null handling fails a test. A view with
 * just id and sender set gives the reference text, and the list test derives its own expectations
 * from that text by position. A change to the start of the record therefore affects both.
 */
#include "desktop/views/message_view.h"

#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

// Unset optional fields are written as null and never left out, while plain strings, flags and
// numbers show their empty, false or zero value.
constexpr std::string_view kMinimal =
    R"({"id":"m1","sender":"d1","senderUser":"","replyTo":null,"reactTarget":null,"reactRemove":false,)"
    R"("editTarget":null,"deleteTarget":null,"attachment":null,"meeting":null,"linkPreview":null,)"
    R"("isAction":false,"forwardedFrom":null,"systemAction":null,"systemActor":null,"reroute":null,)"
    R"("focus":null,"expireAt":null,"expireTimerMs":null,"decorations":null,"poll":null,"note":null,)"
    R"("artifact":null,"imported":null,"body":"","sentAt":0,"unverified":false})";

MessageView minimal() {
  MessageView v;
  v.id = "m1";
  v.sender = "d1";
  return v;
}

TEST(MessageView, MinimalRecordWritesAll26KeysInOrder) {
  std::string out;
  message_view_serialize(minimal(), out);
  EXPECT_EQ(out, kMinimal);
}

TEST(MessageView, EveryFieldSetKeepsValuesAndEscapesJsonText) {
  MessageView v;
  v.id = "m\"2";
  v.sender = "d";
  v.sender_user = "u";
  v.body = "line\nbreak é";
  v.reply_to = "";  // present but empty stays a string
  v.react_target = "t";
  v.react_remove = true;
  v.edit_target = "e";
  v.delete_target = "x";
  v.attachment = "a";
  v.meeting = "mt";
  v.link_preview = "lp";
  v.is_action = true;
  v.forwarded_from = "f";
  v.system_action = "sa";
  v.system_actor = "sr";
  v.reroute = "r";
  v.focus = "fo";
  v.expire_at = -5;
  // The highest signed 64-bit value must appear digit for digit; going through a double would
  // change it.
  v.expire_timer_ms = 9223372036854775807;
  v.decorations = "dc";
  // JSON held in a field stays a string in the output, with its quotes escaped, and does not
  // become a nested object.
  v.poll = R"({"q":"x"})";
  v.note = "n";
  v.artifact = "ar";
  v.imported = "im";
  v.sent_at = -1;
  v.unverified = true;
  std::string out;
  message_view_serialize(v, out);
  EXPECT_EQ(out,
            R"({"id":"m\"2","sender":"d","senderUser":"u","replyTo":"","reactTarget":"t","reactRemove":true,)"
            R"("editTarget":"e","deleteTarget":"x","attachment":"a","meeting":"mt","linkPreview":"lp",)"
            R"("isAction":true,"forwardedFrom":"f","systemAction":"sa","systemActor":"sr","reroute":"r",)"
            R"("focus":"fo","expireAt":-5,"expireTimerMs":9223372036854775807,"decorations":"dc",)"
            R"("poll":"{\"q\":\"x\"}","note":"n","artifact":"ar","imported":"im","body":"line\nbreak é",)"
            R"("sentAt":-1,"unverified":true})");
}

TEST(MessageView, ListsAndSearchHits) {
  EXPECT_EQ(message_view_list_json({}), "[]");
  EXPECT_EQ(open_search_hit_list_json({}), "[]");
  std::vector<WireMessage> records{minimal(), minimal()};
  records[1].id = "m2";
  const auto views = to_message_views(std::move(records));
  // Offset 7 is the length of {"id":" so the two characters replaced are m1.
  const std::string second = std::string(kMinimal).replace(7, 2, "m2");
  EXPECT_EQ(message_view_list_json(views), "[" + std::string(kMinimal) + "," + second + "]");

  const std::string hit = open_search_hit_list_json({OpenSearchHit{"c1", minimal()}});
  // Dropping the opening brace puts conversation first in the same object as the message keys, not
  // around a nested one.
  EXPECT_EQ(hit, R"([{"conversation":"c1",)" + std::string(kMinimal.substr(1)) + "]");
}

}  // namespace
}  // namespace velnor::desktop
