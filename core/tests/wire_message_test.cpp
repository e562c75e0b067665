/*
 * Holds the JSON form of a WireMessage to its exact text in both directions. Texts go through a
 * json::Reader into wire_message_deserialize, and the tests compare either the message or the
 * wording and column of the error; wire_message_serialize writes the 27 keys in a fixed order. The
 * written object, the positional array and the numbers from wire_message_field share that order,
 * so moving a field shows up in several tests. The list reader takes such records one after
 * another.
 */
#include "core/wire_message.h"

#include <gtest/gtest.h>

#include <string>

namespace velnor {
namespace {

// The call to finish() refuses text left over after the record. It runs after a successful read,
// so an error inside the record comes out unchanged.
Result<WireMessage, json::Error> read(std::string_view text) {
  json::Reader r(text, json::kRecordMaxDepth);
  auto m = wire_message_deserialize(r);
  if (m) {
    if (auto end = r.finish(); !end) return unexpected(std::move(end).error());
  }
  return m;
}

// A text that reads without error gives the word "read", so a case that should have failed shows
// up as a plain mismatch instead of asking a good result for its error.
std::string error_of(std::string_view text) {
  auto m = read(text);
  return m ? std::string("read") : m.error().text();
}

std::string write(const WireMessage& m) {
  std::string out;
  wire_message_serialize(m, out);
  return out;
}

// Absent optional fields are written as null and not left out.
constexpr std::string_view kMinimalWritten =
    R"({"id":"a","sender":"b","sender_user":"","body":"","reply_to":null,"react_target":null,)"
    R"("react_remove":false,"edit_target":null,"delete_target":null,"attachment":null,"meeting":null,)"
    R"("link_preview":null,"is_action":false,"forwarded_from":null,"system_action":null,"system_actor":null,)"
    R"("reroute":null,"focus":null,"expire_at":null,"expire_timer_ms":null,"decorations":null,"poll":null,)"
    R"("note":null,"artifact":null,"imported":null,"sent_at":0,"unverified":false})";

TEST(WireMessage, MinimalRecordTakesDefaultsAndWritesEveryKey) {
  auto m = read(R"({"id":"a","sender":"b"})");
  ASSERT_TRUE(m) << m.error().text();
  WireMessage expected;
  expected.id = "a";
  expected.sender = "b";
  EXPECT_EQ(*m, expected);
  EXPECT_EQ(write(*m), kMinimalWritten);
}

TEST(WireMessage, FullRecordRoundTrips) {
  WireMessage m;
  m.id = "msg:1";
  m.sender = "dev\"1";
  m.sender_user = "u\n1";
  // Mixes a two-byte and a four-byte UTF-8 character with a control character, which JSON strings
  // may hold only in escaped form.
  m.body = "caf\xC3\xA9 \xF0\x9F\x98\x80 \x01";
  m.reply_to = "";
  m.react_target = "t";
  m.react_remove = true;
  m.edit_target = "e";
  m.delete_target = "d";
  // The attachment is a string that happens to hold JSON: it comes back as the same text and not
  // as a nested object.
  m.attachment = R"({"k":[1,2]})";
  m.meeting = "m";
  m.link_preview = "l";
  m.is_action = true;
  m.forwarded_from = "f";
  m.system_action = "pinned";
  m.system_actor = "a";
  m.reroute = "r";
  m.focus = "fo";
  m.expire_at = INT64_MIN;
  m.expire_timer_ms = INT64_MAX;
  m.decorations = "[]";
  m.poll = "p";
  m.note = "n";
  m.artifact = "ar";
  m.imported = "i";
  m.sent_at = -1;
  m.unverified = true;
  auto back = read(write(m));
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, m);
  // An empty optional text stays present and empty.
  ASSERT_TRUE(back->reply_to.has_value());
  EXPECT_EQ(*back->reply_to, "");
}

TEST(WireMessage, ReaderRules) {
  // Columns show where the reader stopped. A missing field is noticed at the closing brace, and
  // with both missing id is named first. A duplicate is reported at the colon after the repeated
  // key, column 42 for poll, before its value is read; the earlier null still counts as a first
  // occurrence. The number 1e3 is refused as a float although it is whole, and 9223372036854775808
  // is one above the i64 maximum.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "missing field `id` at line 1 column 2"},
      {R"({"sender":"b"})", "missing field `id` at line 1 column 14"},
      {R"({"id":"a"})", "missing field `sender` at line 1 column 10"},
      {R"({"id":"a","sender":"b","sender_user":null})", "invalid type: unit value, expected a string at line 1 column 41"},
      {R"({"id":null,"sender":"b"})", "invalid type: unit value, expected a string at line 1 column 10"},
      {R"({"id":"a","sender":"b","poll":null,"poll":"x"})", "duplicate field `poll` at line 1 column 42"},
      {R"({"id":"a","id":"a","sender":"b"})", "duplicate field `id` at line 1 column 15"},
      {R"({"id":"a","sender":"b","sent_at":1.5})", "invalid type: floating point `1.5`, expected i64 at line 1 column 36"},
      {R"({"id":"a","sender":"b","sent_at":1e3})", "invalid type: floating point `1000.0`, expected i64 at line 1 column 36"},
      {R"({"id":"a","sender":"b","sent_at":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 52"},
      {R"({"id":"a","sender":"b","sent_at":null})", "invalid type: unit value, expected i64 at line 1 column 37"},
      {R"({"id":"a","sender":"b","is_action":1})", "invalid type: integer `1`, expected a boolean at line 1 column 36"},
      {R"({"id":"a","sender":"b","expire_at":"5"})", "invalid type: string \"5\", expected i64 at line 1 column 38"},
      {"[]", "invalid length 0, expected struct WireMessage with 27 elements at line 1 column 2"},
      {R"(["a"])", "invalid length 1, expected struct WireMessage with 27 elements at line 1 column 5"},
      {R"("a")", "invalid type: string \"a\", expected struct WireMessage at line 1 column 3"},
      {"7", "invalid type: integer `7`, expected struct WireMessage at line 1 column 1"},
      {"", "unexpected end of input at line 1 column 0"},
      {R"({"id":"a","sender":"b")", "unexpected end of input at line 1 column 22"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(error_of(in), out) << in;
}

TEST(WireMessage, LenientWhereTheWriterIsNot) {
  // Absent and null optionals, skipped unknown keys (repeated, nested), integers at the i64 edges.
  auto m = read(R"({"x":1,"poll":null,"x":{"y":[1,{"z":null}]},"sender":"b","id":"a",)"
                R"("sent_at":-9223372036854775808,"expire_at":9223372036854775807})");
  ASSERT_TRUE(m) << m.error().text();
  EXPECT_FALSE(m->poll);
  EXPECT_EQ(m->sent_at, INT64_MIN);
  EXPECT_EQ(m->expire_at, INT64_MAX);

  // The interface's camelCase form: shared keys are taken, the others are unknown and skipped.
  auto camel = read(R"({"id":"a","sender":"b","senderUser":"u","body":"hi","replyTo":"r","sentAt":5,)"
                    R"("isAction":true,"poll":"p","imported":"i"})");
  ASSERT_TRUE(camel) << camel.error().text();
  EXPECT_EQ(camel->body, "hi");
  EXPECT_EQ(camel->poll, "p");
  EXPECT_EQ(camel->imported, "i");
  // A key in the wrong spelling raises no error: senderUser is skipped and the field takes its
  // default.
  EXPECT_EQ(camel->sender_user, "");
  EXPECT_FALSE(camel->reply_to);
  EXPECT_EQ(camel->sent_at, 0);
  EXPECT_FALSE(camel->is_action);

  // Positional form: two to twenty-seven elements, the rest defaulted; a twenty-eighth is refused.
  auto pos = read(R"(["a","b"])");
  ASSERT_TRUE(pos);
  EXPECT_EQ(pos->id, "a");
  EXPECT_EQ(pos->sender, "b");
  EXPECT_EQ(pos->sent_at, 0);
  // Twenty-six elements without the closing bracket, so that the checks below can append to it; 42
  // lands on sent_at.
  std::string array = "[\"a\",\"b\",\"\",\"\",null,null,false,null,null,null,null,null,false,null,null,null,"
                      "null,null,null,null,null,null,null,null,null,42";
  auto all = read(array + "]");
  ASSERT_TRUE(all) << all.error().text();
  EXPECT_EQ(all->sent_at, 42);
  EXPECT_FALSE(all->unverified);
  auto marked = read(array + ",true]");
  ASSERT_TRUE(marked) << marked.error().text();
  EXPECT_TRUE(marked->unverified);
  // Column 130 is the comma after the twenty-seventh element, so the array is refused before the
  // surplus value itself.
  EXPECT_EQ(error_of(array + ",true,1]"), "trailing characters at line 1 column 130");
}

TEST(WireMessage, FieldNumbers) {
  // Numbers start at 1 and match the place in the array form; names are compared exactly, case
  // included.
  EXPECT_EQ(wire_message_field("id"), 1);
  EXPECT_EQ(wire_message_field("sender_user"), 3);
  EXPECT_EQ(wire_message_field("sent_at"), 26);
  EXPECT_EQ(wire_message_field("unverified"), 27);
  EXPECT_EQ(wire_message_field("sentAt"), std::nullopt);
  EXPECT_EQ(wire_message_field("ID"), std::nullopt);
  EXPECT_EQ(wire_message_field(""), std::nullopt);
}

TEST(WireMessage, ListReader) {
  auto list = wire_message_list_from_json(R"( [ {"id":"1","sender":"s"}, ["2","s"] ] )");
  ASSERT_TRUE(list) << list.error().text();
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ((*list)[1].id, "2");
  auto empty = wire_message_list_from_json("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  // The first failing element ends the list with its error.
  auto bad = wire_message_list_from_json(R"([{"id":"1","sender":"s"},{"id":"2"},{"x":1}])");
  ASSERT_FALSE(bad);
  // The column counts from the start of the list: 35 is the closing brace of the second element.
  // The third, also incomplete, is not reported.
  EXPECT_EQ(bad.error().text(), "missing field `sender` at line 1 column 35");
  // The reader form: the caller consumed the bracket and reads on after the list.
  json::Reader r(R"({"messages":[{"id":"1","sender":"s"}],"more":true})", json::kRecordMaxDepth);
  ASSERT_TRUE(r.begin_object());
  std::string_view key;
  ASSERT_TRUE(*r.next_member(key));
  ASSERT_TRUE(r.begin_array());
  auto inner = wire_message_list_deserialize(r);
  ASSERT_TRUE(inner);
  EXPECT_EQ(inner->size(), 1u);
  // This works because the list reader consumed the closing bracket; left in place, it would be
  // met here instead of the next key.
  ASSERT_TRUE(*r.next_member(key));
  EXPECT_EQ(key, "more");
}

}  // namespace
}  // namespace velnor
