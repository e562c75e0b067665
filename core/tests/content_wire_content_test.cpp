/*
 * Pins the JSON body of a message content in both directions. build_wire_content has to give exact
 * bytes, so field order counts as much as the values. parse_wire_content_json accepts a body or
 * returns an error, while parse_wire_content turns a body refused by it into plain text and has no
 * failure of its own. wire_text and every_field build the inputs, and the round trip joins writer
 * and reader. The last test covers the field helpers on a bare JSON writer.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/gcc_false_alarm.h"
#include "core/content/field_writers.h"
#include "core/content/wire_content.h"

namespace velnor {
namespace {

WireContent wire_text(std::string id, std::string text) {
  WireContent c;
  c.id = std::move(id);
  c.text = std::move(text);
  return c;
}

// An unset optional gives no key at all, whereas id and text are written even when empty.
TEST(ContentWireContent, WriterLeavesOutAbsentFields) {
  EXPECT_EQ(build_wire_content(wire_text("msg:1", "hi")), R"({"v":1,"id":"msg:1","text":"hi"})");
  EXPECT_EQ(build_wire_content(wire_text("", "")), R"({"v":1,"id":"","text":""})");

  WireContent v = wire_text("m", "x");
  v.v = 9;  // the writer always puts down version 1
  EXPECT_EQ(build_wire_content(v), R"({"v":1,"id":"m","text":"x"})");

  WireContent react = wire_text("m", "+1");
  react.react_target = "m0";
  react.react_remove = true;
  EXPECT_EQ(build_wire_content(react), R"({"v":1,"id":"m","text":"+1","react_target":"m0","react_remove":true})");
  // A false flag gives the same bytes as an unset one, so only true ever reaches the body.
  react.react_remove = false;
  EXPECT_EQ(build_wire_content(react), R"({"v":1,"id":"m","text":"+1","react_target":"m0"})");

  // Presence decides here, not the value: 0 and -3 are written, because a dropped 0 would read
  // back as no expiry.
  WireContent expiry = wire_text("m", "x");
  expiry.expire_after_ms = 0;
  expiry.expire_timer_ms = -3;
  EXPECT_EQ(build_wire_content(expiry), R"({"v":1,"id":"m","text":"x","expire_after_ms":0,"expire_timer_ms":-3})");

  WireContent id = wire_text("", "");
  // Bytes go out as an array of decimal numbers, not as text. An empty vector that is present
  // gives [], which stays distinct from a missing key.
  id.identity_provision = std::vector<std::uint8_t>{0, 255, 16};
  EXPECT_EQ(build_wire_content(id), R"({"v":1,"id":"","text":"","identity_provision":[0,255,16]})");
  id.identity_provision = std::vector<std::uint8_t>{};
  EXPECT_EQ(build_wire_content(id), R"({"v":1,"id":"","text":"","identity_provision":[]})");

  WireContent sub = wire_text("", "");
  // The poll is JSON held as text, so its quotes are escaped and the value stays a string in the
  // body instead of becoming a nested object.
  sub.poll = R"({"t":"close","poll":"p"})";
  EXPECT_EQ(build_wire_content(sub), R"({"v":1,"id":"","text":"","poll":"{\"t\":\"close\",\"poll\":\"p\"}"})");
}

WireContent every_field() {
  WireContent c = wire_text("msg:1", "t\n\"");
  int i = 0;
  // The list follows the body's order of the text fields, so f0 to f15 rise through the expected
  // string and two swapped fields show up at once. A new text field has to be put in at its body
  // position.
  for (auto* f : {&c.reply_to, &c.react_target, &c.edit_target, &c.delete_target, &c.attachment, &c.meeting,
                  &c.link_preview, &c.forwarded_from, &c.plugin, &c.poll, &c.note, &c.artifact, &c.settings_sync,
                  &c.history_sync, &c.history_request, &c.trust_sync}) {
    // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
    VELNOR_GCC_FALSE_ALARM("-Wrestrict")
    *f = "f" + std::to_string(i++);
    VELNOR_GCC_FALSE_ALARM_END
  }
  // These three cannot be given differing values, since a false flag would be left out of the
  // body.
  c.react_remove = c.is_action = c.typing = true;
  // The two ends of the signed 64-bit range show a detour through floating point: INT64_MAX would
  // come back rounded.
  c.expire_after_ms = INT64_MIN;
  c.expire_timer_ms = INT64_MAX;
  c.identity_provision = std::vector<std::uint8_t>{1, 2, 255};
  return c;
}

TEST(ContentWireContent, EveryFieldInOrderAndBack) {
  const WireContent c = every_field();
  const std::string body = build_wire_content(c);
  EXPECT_EQ(body,
            R"({"v":1,"id":"msg:1","text":"t\n\"","reply_to":"f0","react_target":"f1","react_remove":true,)"
            R"("edit_target":"f2","delete_target":"f3","attachment":"f4","meeting":"f5","link_preview":"f6",)"
            R"("is_action":true,"expire_after_ms":-9223372036854775808,"expire_timer_ms":9223372036854775807,)"
            R"("forwarded_from":"f7","typing":true,"plugin":"f8","poll":"f9","note":"f10","artifact":"f11",)"
            R"("settings_sync":"f12","history_sync":"f13","history_request":"f14","trust_sync":"f15",)"
            R"("identity_provision":[1,2,255]})");
  // The strict parser is used because parse_wire_content would hide a failure by handing back the
  // whole body as text.
  auto back = parse_wire_content_json(body);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, c);
}

TEST(ContentWireContent, ReaderAcceptsLenientForms) {
  auto only_text = parse_wire_content(R"({"text":"hi"})");
  EXPECT_EQ(only_text, (DecodedContent{{}, std::nullopt, "hi"}));

  // Unknown keys are skipped with whatever is nested in them, and may even repeat, while a
  // repeated known key is refused further down. A version other than 1 is accepted too.
  auto extra = parse_wire_content(R"({"v":2,"id":"m1","text":"hi","zz":{"a":[1,{"b":null}]},"zz":3})");
  EXPECT_EQ(extra, (DecodedContent{{}, "m1", "hi"}));

  // An array is read by position, in the writer's field order, and may stop early once the text is
  // there.
  auto positional = parse_wire_content(R"([1,"m1","hi"])");
  EXPECT_EQ(positional, (DecodedContent{{}, "m1", "hi"}));

  // Null means absent for an optional field, but an empty text does not: poll is set to "". Only
  // the id differs, as parse_wire_content reports an empty one as none.
  auto nulls = parse_wire_content_json(R"({"id":"","text":"x","reply_to":null,"expire_after_ms":null,)"
                                       R"("identity_provision":null,"poll":""})");
  ASSERT_TRUE(nulls);
  EXPECT_FALSE(nulls->reply_to || nulls->expire_after_ms || nulls->identity_provision);
  EXPECT_EQ(nulls->poll, "");  // an empty text is present
  EXPECT_EQ(parse_wire_content(R"({"id":"","text":"x"})").id, std::nullopt);

  // The surrogate pair d83d de00 has to join into one code point of four UTF-8 bytes, not two of
  // three bytes each.
  auto spaced = parse_wire_content(" \r\n\t{\"text\":\"\\u00e9\\ud83d\\ude00\"}\t\r\n ");
  EXPECT_EQ(spaced.text, "\xC3\xA9\xF0\x9F\x98\x80");
}

// The positional form with all 25 fields.
constexpr const char* kAllPositions =
    R"([1,"m","t",null,null,false,null,null,null,null,null,false,null,null,null,false,null,null,null,null,null,null,null,null,[7]])";

TEST(ContentWireContent, PositionalFormHoldsAtMostEveryField) {
  auto all = parse_wire_content_json(kAllPositions);
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(all->identity_provision, std::vector<std::uint8_t>{7});
}

TEST(ContentWireContent, BrokenBodiesFallBackToTheirText) {
  // Several values sit just past a limit: 256 and -1 for the 8-bit version, 9223372036854775808
  // for a signed 64-bit time, 26 elements for 25 fields. A form feed is not JSON whitespace, so it
  // counts as trailing text.
  const std::string cases[] = {
      R"({"v":1,"id":"m"})",
      R"({"text":"a","typing":null})",
      R"({"v":1.0,"text":"a"})",
      R"({"v":"1","text":"a"})",
      R"({"v":256,"text":"a"})",
      R"({"v":-1,"text":"a"})",
      R"({"text":"a","expire_after_ms":1.5})",
      R"({"text":"a","expire_after_ms":9223372036854775808})",
      R"({"text":"a","identity_provision":"AQI="})",
      R"({"text":"a","identity_provision":[256]})",
      R"({"text":"a","identity_provision":[1,null]})",
      R"({"text":"a","text":"b"})",
      R"({"text":null})",
      R"({"text":"a","reply_to":5})",
      R"({"text":"a"} {"text":"b"})",
      R"({"text":"a"}x)",
      "{\"text\":\"a\"}\f",
      R"([1,"m"])",
      std::string(kAllPositions).insert(std::string(kAllPositions).size() - 1, ",null"),  // 26 elements
      R"("just a string")",
      "plain words",
      "",
      std::string(128, '[') + std::string(128, ']'),
  };
  for (const auto& body : cases) {
    EXPECT_FALSE(parse_wire_content_json(body)) << body;
    EXPECT_EQ(parse_wire_content(body), (DecodedContent{{}, std::nullopt, body})) << body;
  }
  // The fallback text is still made valid UTF-8: each of the two bad bytes becomes its own U+FFFD,
  // written EF BF BD.
  EXPECT_EQ(parse_wire_content("hello\xFF\xFE").text, "hello\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(ContentWireContent, NestingAndLengthLimits) {
  // The outer object is one level, so nested(127) holds 126 arrays. levels must be at least 1,
  // because 0 - 1 would wrap around in std::size_t.
  auto nested = [](std::size_t levels) {  // levels of the whole body
    return R"({"text":"a","x":)" + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
  };
  EXPECT_TRUE(parse_wire_content_json(nested(127)));
  EXPECT_FALSE(parse_wire_content_json(nested(128)));
  // No length limit on the body or its texts.
  WireContent big = wire_text("m", std::string(1 << 20, 'x'));
  EXPECT_EQ(parse_wire_content(build_wire_content(big)).text, big.text);
}

TEST(ContentWireContent, ErrorsNameNoPartOfTheBody) {
  auto e = parse_wire_content_json(R"({"text":"a","identity_provision":"c2VjcmV0"})");
  ASSERT_FALSE(e);
  // The text gives the kind found and the place, not the value. Column 43 is the closing quote of
  // the offending string; in the next check column 7 is the closing brace.
  EXPECT_EQ(e.error().text(), "invalid type: string, expected a sequence at line 1 column 43");
  EXPECT_EQ(parse_wire_content_json(R"({"v":1})").error().text(), "missing field `text` at line 1 column 7");
}

TEST(ContentWireContent, FieldWriters) {
  std::string out;
  json::Writer w(out);
  w.begin_object();
  // 255 is the top of the range and shows that the byte is written as a number, not as a
  // character.
  write_u8_field(w, "v", 255);
  // At this level an absent value becomes null, so a caller that wants the key left out has to
  // test before calling.
  write_str_field_a(w, "a", std::nullopt);
  write_str_field_a(w, "b", "\"x\"");
  write_identity_provision(w, "c", std::nullopt);
  write_identity_provision(w, "d", std::vector<std::uint8_t>{0, 1, 255});
  w.end_object();
  EXPECT_EQ(out, R"({"v":255,"a":null,"b":"\"x\"","c":null,"d":[0,1,255]})");
}

}  // namespace
}  // namespace velnor
