/*
 * Checks the JSON form of artifact events in both directions and the rules an event must meet.
 * Events built by the helpers are written, read back and compared, while raw texts probe what the
 * reader accepts and what it refuses. Reading applies the byte bound first, then the form, then
 * the same validation that can be called directly. Sending combines validation with the byte
 * bound, so an event can be valid and still not be sendable.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/support/repeat.h"
#include "core/content/artifact_event.h"

namespace velnor {
namespace {

using testing::repeat;

// The defaults make a file that passes validation, so a case names only the arguments up to the
// one it is about.
ArtifactFile html(std::uint64_t size = 100, std::string name = "page.html", std::string mime = "text/html",
                  json::Value att = json::Value::object()) {
  return ArtifactFile{std::move(name), std::move(mime), size, std::move(att)};
}
ArtifactEvent pub(std::string title, ArtifactFile f = html()) {
  return ArtifactEvent{ArtifactEvent::Pub{std::move(title), std::move(f)}};
}
// An empty note is valid, so the default leaves the outcome to the other arguments.
ArtifactEvent rev(std::string id, std::string title, ArtifactFile f = html(), std::string note = "") {
  return ArtifactEvent{ArtifactEvent::Rev{std::move(id), std::move(title), std::move(f), std::move(note)}};
}

// The text form of html(5, "p.html"); the reading cases rely on the two staying equal.
constexpr const char* kFile = R"({"name":"p.html","mime":"text/html","size":5,"att":{}})";

TEST(ContentArtifactEvent, WritesEveryField) {
  // The keys are given out of order at both levels, z before a and y before b, and the expected
  // text has them sorted.
  json::Value att = *json::parse(R"({"z":1,"a":{"y":null,"b":"\"q\""}})", {127, json::ObjectMode::Document});
  EXPECT_EQ(write_artifact_event(pub("T", html(5, "p.html", "text/html", att))),
            R"({"t":"pub","title":"T","file":{"name":"p.html","mime":"text/html","size":5,)"
            R"("att":{"a":{"b":"\"q\"","y":null},"z":1}}})");
  // The empty note is written out, although the reader would also supply it when absent.
  EXPECT_EQ(write_artifact_event(rev("a1", "T", html(5, "p.html"))),
            R"({"t":"rev","artifact":"a1","title":"T","file":{"name":"p.html","mime":"text/html","size":5,"att":{}},"note":""})");
  EXPECT_EQ(write_artifact_event(ArtifactEvent{ArtifactEvent::Hide{"a1", false}}),
            R"({"t":"hide","artifact":"a1","hidden":false})");
  EXPECT_EQ(write_artifact_event(ArtifactEvent{ArtifactEvent::Remove{"a1"}}), R"({"t":"remove","artifact":"a1"})");
}

TEST(ContentArtifactEvent, ReadsFormsAndDefaults) {
  const std::string f = kFile;
  // An event may be an object with its keys in any order or an array with its fields by position.
  // A missing note reads as "" and a missing hidden as false. Keys that the event's kind does not
  // use are skipped whatever they hold, as with the title 7 on a remove. Inside att a repeated key
  // is allowed and the last value stays, so k becomes 1.
  const struct {
    std::string text;
    ArtifactEvent want;
  } cases[] = {
      {R"({"title":"T","file":)" + f + R"(,"t":"pub"})", pub("T", html(5, "p.html"))},
      {R"({"t":"rev","artifact":"a","title":"T","file":)" + f + "}", rev("a", "T", html(5, "p.html"))},
      {R"({"t":"hide","artifact":"a"})", ArtifactEvent{ArtifactEvent::Hide{"a", false}}},
      {R"({"t":"remove","artifact":"a","title":7,"file":null})", ArtifactEvent{ArtifactEvent::Remove{"a"}}},
      {R"(["pub","T",["p.html","text/html",5,{}]])", pub("T", html(5, "p.html"))},
      {R"(["hide","a",true])", ArtifactEvent{ArtifactEvent::Hide{"a", true}}},
      {R"({"t":"pub","title":"T","file":{"att":{"k":2,"k":1},"size":5,"extra":[],"mime":"text/html","name":"p.html"}})",
       pub("T", html(5, "p.html", "text/html", *json::parse(R"({"k":1})")))},
  };
  for (const auto& c : cases) {
    auto ev = parse_artifact_event(c.text);
    ASSERT_TRUE(ev) << c.text << " -> " << artifact_error_word(ev.error());
    EXPECT_EQ(*ev, c.want) << c.text;
    // Writing and reading again must give an equal event, whichever form the text first came in.
    auto again = parse_artifact_event(write_artifact_event(*ev));
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, *ev);
  }
}

TEST(ContentArtifactEvent, RefusesMalformed) {
  const std::string f = kFile;
  // Repeated keys are refused in the event and in the file record, unlike in att. A default covers
  // only an absent key: a null note is refused. The size must be written as a non-negative
  // integer, so 5.0 fails too, and nothing may follow the value or the last array field.
  const std::string cases[] = {
      "",
      "[]",
      R"({"title":"T","file":)" + f + "}",
      R"({"t":"Pub","title":"T","file":)" + f + "}",
      R"({"t":"pub","t":"pub","title":"T","file":)" + f + "}",
      R"({"t":"pub","title":"T","title":"U","file":)" + f + "}",
      R"({"t":"pub","title":null,"file":)" + f + "}",
      R"({"t":"pub","title":"T"})",
      R"({"t":"rev","artifact":"a","title":"T","file":)" + f + R"(,"note":null})",
      R"({"t":"hide","artifact":"a","hidden":"yes"})",
      R"({"t":"remove"})",
      R"({"t":"pub","title":"T","file":{"name":"p","mime":"text/html","size":5}})",
      R"({"t":"pub","title":"T","file":{"name":"p","mime":"text/html","size":-5,"att":{}}})",
      R"({"t":"pub","title":"T","file":{"name":"p","mime":"text/html","size":5.0,"att":{}}})",
      R"({"t":"pub","title":"T","file":{"name":"p","name":"q","mime":"text/html","size":5,"att":{}}})",
      R"({"t":"pub","title":"T","file":"x"})",
      R"({"t":"remove","artifact":"a"}x)",
      R"(["remove","a","b"])",
  };
  for (const auto& c : cases) {
    auto ev = parse_artifact_event(c);
    ASSERT_FALSE(ev) << c;
    EXPECT_EQ(ev.error(), ArtifactError::Malformed) << c;
  }
}

TEST(ContentArtifactEvent, ByteBoundComesBeforeReading) {
  const std::string head = R"({"t":"remove","artifact":"a"})";
  // Padding with trailing whitespace keeps the JSON valid while bringing the text to exactly the
  // limit. One more tab is then refused for its size alone.
  const std::string exact = head + std::string(kMaxArtifactEventBytes - head.size(), '\t');
  EXPECT_TRUE(parse_artifact_event(exact));
  EXPECT_EQ(parse_artifact_event(exact + "\t").error(), ArtifactError::TooLarge);
}

TEST(ContentArtifactEvent, Validation) {
  // One character in four bytes: 200 of them are 800 bytes and still pass as a title, so the limit
  // counts characters.
  const std::string c4 = "\xF0\x9F\x98\x80";
  // The checks run in the order target, title, file form, file size, note. A title is counted
  // after trimming, so 200 letters between blanks pass; a file name and a note are counted as they
  // stand, so 199 letters and two spaces make 201 and fail. The mime type is compared without
  // regard to case, up to the first semicolon. A file size runs from 1 to 2097152, and zero counts
  // as a bad form, not as too big.
  const struct {
    ArtifactEvent ev;
    std::optional<ArtifactError> want;
  } cases[] = {
      {pub(repeat(c4, 200)), std::nullopt},
      {pub("  " + std::string(200, 't') + "\xC2\xA0"), std::nullopt},
      {pub(std::string(201, 't')), ArtifactError::BadTitle},
      {pub(" \t "), ArtifactError::BadTitle},
      {pub("", html(0)), ArtifactError::BadTitle},  // title before file
      {pub("T", html(100, std::string(199, 'n') + "  ")), ArtifactError::BadFile},
      {pub("T", html(100, std::string(200, 'n'))), std::nullopt},
      {pub("T", html(100, " ")), ArtifactError::BadFile},
      {pub("T", html(100, "p", "TEXT/HTML")), std::nullopt},
      {pub("T", html(100, "p", " text/html ; charset=utf-8")), std::nullopt},
      {pub("T", html(100, "p", "text/html;")), std::nullopt},
      {pub("T", html(100, "p", "text/plain")), ArtifactError::BadFile},
      {pub("T", html(100, "p", "")), ArtifactError::BadFile},
      {pub("T", html(100, "p", ";text/html")), ArtifactError::BadFile},
      {pub("T", html(100, "p", "application/xhtml+xml")), ArtifactError::BadFile},
      {pub("T", html(100, "p", "text/html", json::Value())), ArtifactError::BadFile},
      {pub("T", html(100, "p", "text/html", json::Value::array())), ArtifactError::BadFile},
      {pub("T", html(100, "p", "text/html", json::Value("x"))), ArtifactError::BadFile},
      {pub("T", html(100, "p", "text/html", json::Value(3))), ArtifactError::BadFile},
      {pub("T", html(0)), ArtifactError::BadFile},
      {pub("T", html(2097152)), std::nullopt},
      {pub("T", html(2097153)), ArtifactError::TooBig},
      {pub("T", html(5000000, "")), ArtifactError::BadFile},  // the file's form before its size
      {rev("", ""), ArtifactError::BadTarget},               // the target first
      {rev("a", "T", html(), std::string(200, 'n')), std::nullopt},
      {rev("a", "T", html(), std::string(201, 'n')), ArtifactError::BadNote},
      {rev("a", "T", html(), std::string(199, 'n') + "  "), ArtifactError::BadNote},
      {rev("a", "T", html(0), std::string(201, 'n')), ArtifactError::BadFile},
      {ArtifactEvent{ArtifactEvent::Hide{"\xE3\x80\x80", true}}, ArtifactError::BadTarget},
      {ArtifactEvent{ArtifactEvent::Remove{" x "}}, std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = validate_artifact_event(c.ev);
    const std::string text = write_artifact_event(c.ev);
    if (c.want) {
      ASSERT_FALSE(r) << text;
      EXPECT_EQ(r.error(), *c.want) << text;
      // Reading reports the same error as direct validation, so a receiver cannot obtain an event
      // that the sender's check would refuse.
      EXPECT_EQ(parse_artifact_event(text).error(), *c.want) << text;
    } else {
      // The streamed operands are evaluated only when the expectation fails, so error() is not
      // called on a success.
      EXPECT_TRUE(r) << text << " -> " << artifact_error_word(r.error());
    }
  }
}

TEST(ContentArtifactEvent, SendableRefusesWhatReceiversCannotRead) {
  // A sound event can carry an attachment descriptor larger than receivers read.
  json::Value att = json::Value::object();
  // Validation asks only that att is an object and does not look at its length; 9000 bytes in it
  // push the written text past the reader's bound.
  att.set("blob", std::string(9000, 'b'));
  const auto big = pub("T", html(100, "p.html", "text/html", att));
  EXPECT_TRUE(validate_artifact_event(big));
  EXPECT_EQ(parse_artifact_event(write_artifact_event(big)).error(), ArtifactError::TooLarge);
  EXPECT_EQ(write_sendable_artifact_event(big).error(), ArtifactError::TooLarge);
  // The refusal text is the prefix "artifact_" followed by a word for the error.
  EXPECT_EQ(core_error_text(artifact_refusal(ArtifactError::TooLarge)), "artifact_too_large");
  EXPECT_EQ(core_error_text(artifact_refusal(ArtifactError::BadTitle)), "artifact_bad_title");
  EXPECT_TRUE(write_sendable_artifact_event(pub("T")));
}

TEST(ContentArtifactEvent, CheckArtifactFile) {
  // U+3000 is not whitespace in JSON, so the record parses only because blanks at both ends,
  // Unicode ones included, are removed first.
  auto f = check_artifact_file(std::string(" \n") + kFile + "\xE3\x80\x80");
  ASSERT_TRUE(f);
  EXPECT_EQ(*f, html(5, "p.html"));
  // Only read, not checked: the event's validation judges the record.
  EXPECT_TRUE(check_artifact_file(R"({"name":"","mime":"x","size":0,"att":null})"));
  // The different faults, from empty text to a second object after the first, share one error
  // text.
  for (const char* bad : {"", "   ", "[]", "{}", R"({"name":"p","mime":"m","size":1})",
                          R"({"name":"p","mime":"m","size":1,"att":{}} {})", "null"}) {
    auto r = check_artifact_file(bad);
    ASSERT_FALSE(r) << bad;
    EXPECT_EQ(core_error_text(r.error()), "artifact_bad_file") << bad;
  }
}

}  // namespace
}  // namespace velnor
