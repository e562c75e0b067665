/*
 * Checks the JSON form of note events, the limits on their content and the separate bound on what
 * may be sent. The helpers build events with fixed ids and counters, which the tests write, read
 * back or validate. Reading settles the size and the shape of the text; validation then judges
 * titles, scopes, operations, files and snapshot state in a fixed order. The sendable writer
 * applies validation and the byte bound together, because a valid note can be too long once
 * written.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/gcc_false_alarm.h"
#include "base/tests/support/repeat.h"
#include "core/content/note_event.h"

namespace velnor {
namespace {

using testing::repeat;

// Sorted mode lets the expected values compare equal to attachments that were read from an event.
// The result is dereferenced unchecked, so the text must be valid JSON.
json::Value att(std::string_view text) { return *json::parse(text, {127, json::ObjectMode::Sorted}); }

// The mime type and the size of 10 are fixed, so texts compared with this file must carry
// "text/plain" and 10.
NoteFile file(std::string ref, std::string name = "a.txt", json::Value a = json::Value::object()) {
  return NoteFile{std::move(ref), std::move(name), "text/plain", 10, std::move(a)};
}
// The counter is 1 for an insert and 7 for a delete; they reappear as "c" in the expected texts.
NoteOp ins(std::string s, std::string a, std::string x) { return NoteOp{NoteOp::Insert{std::move(s), 1, std::move(a), std::move(x)}}; }
NoteOp del(std::string s, std::uint32_t n) { return NoteOp{NoteOp::Delete{std::move(s), 7, n}}; }

NoteEvent create(std::string title, std::string edit = "") {
  return NoteEvent{NoteEvent::Create{std::move(title), "", {}, std::move(edit)}};
}
NoteEvent ops(std::vector<NoteOp> list, std::vector<NoteFile> files = {}) {
  return NoteEvent{NoteEvent::Ops{"n1", std::move(list), std::move(files)}};
}
// Runs come before vec because most cases leave the vector empty, which validation accepts even
// when runs are present.
NoteEvent snap(std::string body, std::vector<NoteRun> runs, std::map<std::string, std::uint64_t> vec = {}) {
  return NoteEvent{NoteEvent::Snap{"n1", "T", std::move(body), {}, std::move(runs), std::move(vec)}};
}
NoteEvent with_files(std::vector<NoteFile> files) {
  return NoteEvent{NoteEvent::Create{"T", "", std::move(files), ""}};
}

TEST(ContentNoteEvent, WritesEveryFieldCompactly) {
  // Empty fields are written out as well, so the text does not depend on the reader's defaults.
  EXPECT_EQ(write_note_event(create("T")), R"({"t":"create","title":"T","body":"","files":[],"edit":""})");
  EXPECT_EQ(write_note_event(NoteEvent{NoteEvent::Hide{"n", false}}), R"({"t":"hide","note":"n","hidden":false})");
  EXPECT_EQ(write_note_event(NoteEvent{NoteEvent::Remove{"n"}}), R"({"t":"remove","note":"n"})");
  // Operations use one-letter keys, with "k" telling an insert ("i") from a delete ("d"). The
  // attachment was given with b before a and is written sorted.
  EXPECT_EQ(write_note_event(ops({ins("s1", "", "hi"), del("s2", 3)}, {file("f1", "x", att(R"({"b":1,"a":[true,null]})"))})),
            R"({"t":"ops","note":"n1","ops":[{"k":"i","s":"s1","c":1,"a":"","x":"hi"},{"k":"d","s":"s2","c":7,"n":3}],)"
            R"("files":[{"ref":"f1","name":"x","mime":"text/plain","size":10,"att":{"a":[true,null],"b":1}}]})");
  // The largest 64-bit unsigned value has to appear digit for digit; passing it through a double
  // would round it. The vector is written in key order, so "a" precedes "zz".
  EXPECT_EQ(write_note_event(snap("ab", {{"s1", 0, 2}}, {{"zz", 3}, {"a", 18446744073709551615u}})),
            R"({"t":"snap","note":"n1","title":"T","body":"ab","files":[],"runs":[{"s":"s1","c":0,"n":2}],)"
            R"("vec":{"a":18446744073709551615,"zz":3}})");
}

TEST(ContentNoteEvent, ReadsFormsAndDefaults) {
  // Events, operations, files and runs can each be an object or an array by position. The kind of
  // an operation can be a letter or a number, 0 for insert and 1 for delete. An insert without "a"
  // reads as an empty one. Repeated keys are accepted in vec and in att, where the last value
  // stays: s1 becomes 5 and z becomes 0.
  const struct {
    const char* text;
    NoteEvent want;
  } cases[] = {
      {R"({"title":"T","t":"create"})", create("T")},
      {R"({"t":"create","title":"T","note":"skipped","Title":null})", create("T")},
      {R"({"t":"hide","note":"n"})", NoteEvent{NoteEvent::Hide{"n", false}}},
      {R"(["remove","n"])", NoteEvent{NoteEvent::Remove{"n"}}},
      {R"(["create","T","",[],"everyone"])", create("T", "everyone")},
      {R"({"t":"ops","note":"n1","ops":[{"s":"s1","k":"i","c":1,"x":"hi"},["d","s2",7,3],{"k":1,"s":"s2","c":7,"n":3},[0,"s1",1,"","hi"]]})",
       ops({ins("s1", "", "hi"), del("s2", 3), del("s2", 3), ins("s1", "", "hi")})},
      {R"({"t":"snap","note":"n1","title":"T","body":"ab","runs":[["s1",0,2]],"vec":{"s1":1,"s1":5}})",
       snap("ab", {{"s1", 0, 2}}, {{"s1", 5}})},
      {R"({"t":"ops","note":"n1","ops":[["d","s",7,1]],"files":[["f","a.txt","text/plain",10,{"z":1,"y":{"q":2,"p":3},"z":0}]]})",
       ops({del("s", 1)}, {file("f", "a.txt", att(R"({"y":{"p":3,"q":2},"z":0})"))})},
  };
  for (const auto& c : cases) {
    auto ev = parse_note_event(c.text);
    ASSERT_TRUE(ev) << c.text << " -> " << note_error_word(ev.error());
    EXPECT_EQ(*ev, c.want) << c.text;
    // Writing it again and reading gives the same event; attachment keys come back sorted.
    auto again = parse_note_event(write_note_event(*ev));
    ASSERT_TRUE(again) << write_note_event(*ev);
    EXPECT_EQ(*again, *ev);
  }
}

TEST(ContentNoteEvent, RefusesMalformed) {
  // Repeated keys are refused in the event and its operations, unlike in vec and att. Key and kind
  // names are matched with their case. Numbers must be plain integers in range: 1.0 and 1e3 fail,
  // and 4294967296 is one more than a 32-bit count can hold.
  const char* cases[] = {
      "",
      "[]",
      R"("create")",
      R"({"t":"Create","title":"T"})",
      R"({"t":"create","t":"create","title":"T"})",
      R"({"t":"create","title":"T","title":"U"})",
      R"({"t":"create","title":"T","body":null})",   // null although body has a default
      R"({"t":"edit","note":"n","Title":"T"})",       // Title is skipped, title is then missing
      R"({"t":"share","note":"n"})",                  // share needs its scope
      R"({"t":"hide","note":"n","hidden":null})",
      R"(["remove","n","extra"])",
      R"(["edit","n"])",
      R"({"t":"ops","note":"n","ops":{}})",
      R"({"t":"ops","note":"n","ops":[{"k":2,"s":"s","c":1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"k":"D","s":"s","c":1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"s":"s","c":1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"k":"d","k":"d","s":"s","c":1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"k":1.0,"s":"s","c":1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"k":"d","s":"s","c":1,"n":4294967296}]})",
      R"({"t":"ops","note":"n","ops":[{"k":"d","s":"s","c":1.0,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[{"k":"d","s":"s","c":-1,"n":1}]})",
      R"({"t":"ops","note":"n","ops":[["i","s",1,"x"]]})",   // an insert array gives all four fields
      R"({"t":"ops","note":"n","ops":[{"k":"i","s":"s","c":1,"a":null,"x":"x"}]})",
      R"({"t":"create","title":"T","files":[{"ref":"f","name":"n","mime":"m","att":{}}]})",     // no size
      R"({"t":"create","title":"T","files":[{"ref":"f","name":"n","mime":"m","size":1}]})",     // no att
      R"({"t":"create","title":"T","files":[{"ref":"f","name":"n","mime":"m","size":1e3,"att":{}}]})",
      R"({"t":"snap","note":"n","title":"T","vec":{"s":-1}})",
      R"({"t":"snap","note":"n","title":"T","vec":[]})",
      R"({"t":"remove","note":"n"} [])",
  };
  for (const char* c : cases) {
    auto ev = parse_note_event(c);
    ASSERT_FALSE(ev) << c;
    EXPECT_EQ(ev.error(), NoteError::Malformed) << c;
  }
}

TEST(ContentNoteEvent, LimitsBeforeAndDuringReading) {
  const std::string head = R"({"t":"remove","note":"n"})";
  // Trailing newlines are legal JSON whitespace, so the text can be brought to exactly the limit
  // without changing the event. The extra byte then fails on size alone.
  const std::string exact = head + std::string(kMaxNoteEventBytes - head.size(), '\n');
  EXPECT_TRUE(parse_note_event(exact));
  EXPECT_EQ(parse_note_event(exact + "\n").error(), NoteError::TooLarge);

  // Nesting counts from the event's object, through an attachment value.
  auto nested = [](std::size_t levels) {  // levels of the whole event
    // The event, the files array, the file and att make up four levels, so the brackets supply the
    // rest: 123 pairs for 127 levels. A value below 4 would wrap around in the unsigned
    // subtraction.
    return R"({"t":"create","title":"T","files":[{"ref":"f","name":"n","mime":"m","size":1,"att":{"x":)" +
           repeat("[", levels - 4) + repeat("]", levels - 4) + "}}]}";
  };
  EXPECT_TRUE(parse_note_event(nested(127)));
  EXPECT_EQ(parse_note_event(nested(128)).error(), NoteError::Malformed);
}

TEST(ContentNoteEvent, ValidationOrderAndLimits) {
  const std::string c4 = "\xF0\x9F\x98\x80";  // one character, four bytes
  // The first failing check decides: title before scope, operations before files. Sites are 1 to
  // 16 lowercase letters or digits. An insert's anchor is empty or a site, a dot and digits, and
  // thirty digits pass, so it is judged by form and not by value. An insert holds 1 to 8192
  // characters, blanks included, and a delete covers 1 to 64000. Run lengths must be above zero
  // and add up to the body's characters: "abc" fails with a run of 2 and passes with 2 and 1.
  const struct {
    NoteEvent ev;
    std::optional<NoteError> want;
  } cases[] = {
      {create("  "), NoteError::BadTitle},
      {create(" " + std::string(200, 't') + " "), std::nullopt},
      {create(std::string(201, 't')), NoteError::BadTitle},
      {create("", "mods"), NoteError::BadTitle},  // title before scope
      {create("T", "mods"), NoteError::BadScope},
      {create("T", "Everyone"), NoteError::BadScope},
      {create("T", "creator"), std::nullopt},
      {NoteEvent{NoteEvent::Create{"T", repeat(c4, 64000), {}, ""}}, std::nullopt},
      {NoteEvent{NoteEvent::Create{"T", repeat(c4, 64001), {}, ""}}, NoteError::BadBody},
      {NoteEvent{NoteEvent::Share{"n", "mods"}}, NoteError::BadScope},
      {NoteEvent{NoteEvent::Hide{" \t", true}}, NoteError::BadTarget},
      {NoteEvent{NoteEvent::Remove{"\xE3\x80\x80"}}, NoteError::BadTarget},
      {NoteEvent{NoteEvent::Edit{" ", "", "", {}}}, NoteError::BadTarget},
      // Operations.
      {ops({}), NoteError::BadOps},
      {ops(std::vector<NoteOp>(512, del("s", 1))), std::nullopt},
      {ops(std::vector<NoteOp>(513, del("s", 1))), NoteError::BadOps},
      {ops({ins("s", "", "x")}, {file("F")}), NoteError::BadFiles},
      {ops({ins("S", "", "x")}, {file("F")}), NoteError::BadOps},  // operations before files
      {ops({ins(std::string(16, 'a'), "", "x")}), std::nullopt},
      {ops({ins(std::string(17, 'a'), "", "x")}), NoteError::BadOps},
      {ops({ins("a-b", "", "x")}), NoteError::BadOps},
      {ops({ins("\xC3\xA9", "", "x")}), NoteError::BadOps},
      {ops({ins("", "", "x")}), NoteError::BadOps},
      {ops({ins("s", "site1.42", "x")}), std::nullopt},
      {ops({ins("s", "site1.123456789012345678901234567890", "x")}), std::nullopt},
      {ops({ins("s", "site1.", "x")}), NoteError::BadOps},
      {ops({ins("s", ".42", "x")}), NoteError::BadOps},
      {ops({ins("s", "site1.4.2", "x")}), NoteError::BadOps},
      {ops({ins("s", "site1.4a", "x")}), NoteError::BadOps},
      {ops({ins("s", "", std::string(8192, 'x'))}), std::nullopt},
      {ops({ins("s", "", std::string(8193, 'x'))}), NoteError::BadOps},
      {ops({ins("s", "", "")}), NoteError::BadOps},
      {ops({ins("s", "", "  ")}), std::nullopt},
      {ops({del("s", 0)}), NoteError::BadOps},
      {ops({del("s", 64000)}), std::nullopt},
      {ops({del("s", 64001)}), NoteError::BadOps},
      // Files.
      {with_files({file(std::string(32, 'f'))}), std::nullopt},
      {with_files({file(std::string(33, 'f'))}), NoteError::BadFiles},
      {with_files({file("F1")}), NoteError::BadFiles},
      {with_files({file("")}), NoteError::BadFiles},
      {with_files({file("f", "   ")}), NoteError::BadFiles},
      {with_files({file("f", " " + std::string(199, 'n') + " ")}), NoteError::BadFiles},
      {with_files({file("f", std::string(200, 'n'))}), std::nullopt},
      {with_files({file("f", "n", json::Value())}), NoteError::BadFiles},
      {with_files({file("f", "n", json::Value("x"))}), NoteError::BadFiles},
      {with_files({file("f", "n", json::Value::array())}), NoteError::BadFiles},
      {with_files({file("f", "n", att(R"({"any":[1,2]})"))}), std::nullopt},
      {with_files({file("f"), file("g")}), std::nullopt},
      {with_files({file("f"), file("f")}), NoteError::BadFiles},
      {with_files(std::vector<NoteFile>(26, file("f"))), NoteError::BadFiles},
      // Snapshot state.
      {snap("", {}), std::nullopt},
      {snap("abc", {{"s", 0, 2}}), NoteError::BadState},
      {snap("abc", {{"s", 0, 2}, {"t", 9, 1}}, {{"s", 2}, {"t", 10}}), std::nullopt},
      {snap(c4 + c4, {{"s", 0, 2}}), std::nullopt},  // characters, not bytes
      {snap("a", {{"s", 0, 1}, {"s", 1, 0}}), NoteError::BadState},
      {snap("a", {{"S", 0, 1}}), NoteError::BadState},
      {snap("a", {{"s", 0, 1}}, {{"Site", 1}}), NoteError::BadState},
      {snap(std::string(8193, 'a'), std::vector<NoteRun>(8193, NoteRun{"s", 0, 1})), NoteError::BadState},
  };
  for (const auto& c : cases) {
    auto r = validate_note_event(c.ev);
    const std::string text = write_note_event(c.ev);
    if (c.want) {
      // Some of these events carry bodies of a quarter of a million bytes, so a failure prints
      // only the start of the text.
      ASSERT_FALSE(r) << text.substr(0, 200);
      EXPECT_EQ(r.error(), *c.want) << text.substr(0, 200);
    } else {
      // error() is evaluated only if the expectation fails, when there is an error to print.
      EXPECT_TRUE(r) << text.substr(0, 200) << " -> " << note_error_word(r.error());
    }
  }
}

TEST(ContentNoteEvent, VecIsLimitedToSites) {
  // The loop fills s0 to s255, the 256 sites allowed. Adding s256 makes 257, so the number of
  // entries alone turns the result into BadState.
  std::map<std::string, std::uint64_t> vec;
  // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
  VELNOR_GCC_FALSE_ALARM("-Wrestrict")
  for (int i = 0; i < 256; ++i) vec["s" + std::to_string(i)] = 1;
  VELNOR_GCC_FALSE_ALARM_END
  EXPECT_TRUE(validate_note_event(snap("", {}, vec)));
  vec["s256"] = 1;
  EXPECT_EQ(validate_note_event(snap("", {}, vec)).error(), NoteError::BadState);
}

TEST(ContentNoteEvent, SendableRefusesWhatReceiversCannotRead) {
  // A sound snapshot of 64000 four-byte characters writes more bytes than any receiver reads.
  const std::string body = repeat("\xF0\x9F\x98\x80", 64000);
  // One run covers the 64000 characters, so the state is consistent. The body limit counts
  // characters, which lets this pass, but four bytes each make 256000 bytes before any JSON is
  // added.
  const auto big = snap(body, {{"s", 0, 64000}});
  EXPECT_TRUE(validate_note_event(big));
  EXPECT_EQ(parse_note_event(write_note_event(big)).error(), NoteError::TooLarge);
  EXPECT_EQ(write_sendable_note_event(big).error(), NoteError::TooLarge);
  EXPECT_EQ(core_error_text(note_refusal(NoteError::TooLarge)), "note_too_large");
  // The sendable writer reports validation errors too, so a caller need not validate first.
  EXPECT_EQ(write_sendable_note_event(create(" ")).error(), NoteError::BadTitle);
  EXPECT_EQ(*write_sendable_note_event(NoteEvent{NoteEvent::Remove{"n"}}), R"({"t":"remove","note":"n"})");
}

TEST(ContentNoteEvent, PluginScopeVocabulary) {
  // The words are matched exactly, with no trimming and no change of case. This vocabulary is
  // wider than the one for a note's edit scope, which refuses "mods", and it does not include the
  // empty text that a create event may carry.
  for (const char* yes : {"mods", "creator", "everyone"}) EXPECT_TRUE(is_plugin_scope(yes)) << yes;
  for (const char* no : {"", "Mods", " mods", "everyone ", "all"}) EXPECT_FALSE(is_plugin_scope(no)) << no;
}

}  // namespace
}  // namespace velnor
