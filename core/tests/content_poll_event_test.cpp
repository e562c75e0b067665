/*
 * These tests pin the JSON text of poll events and the order in which the reader rejects bad
 * input. parse_poll_event applies the byte limit before it looks at the text, then reads the form,
 * then applies the same rules as validate_poll_event, so one call can return TooLarge, Malformed
 * or a specific rule error. write_poll_event writes even events that break the rules, which lets
 * the validation table send each event through text and back. write_sendable_poll_event is the
 * strict writer: it refuses unsound events and text longer than the reader accepts.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tests/support/repeat.h"
#include "core/content/poll_event.h"

namespace velnor {
namespace {

using testing::repeat;

// Fixes multi to false and closes_at to none, the values the reader must also supply when those
// members are missing. Rows that need other values build PollEvent::Create directly.
PollEvent create_poll(std::string q, std::vector<std::string> opts) {
  return PollEvent{PollEvent::Create{std::move(q), std::move(opts), false, std::nullopt}};
}
PollEvent vote(std::string poll, std::vector<std::uint32_t> choice) {
  return PollEvent{PollEvent::Vote{std::move(poll), std::move(choice)}};
}
PollEvent close_ev(std::string poll) { return PollEvent{PollEvent::Close{std::move(poll)}}; }

TEST(ContentPollEvent, WritesEveryKeyInOrder) {
  EXPECT_EQ(write_poll_event(create_poll("Lunch?", {"a", "b"})),
            R"({"t":"create","question":"Lunch?","options":["a","b"],"multi":false,"closes_at":null})");
  // An empty option list is written without complaint, because this writer does not validate. The
  // key order is fixed, and closes_at appears as null when unset rather than being dropped.
  EXPECT_EQ(write_poll_event(PollEvent{PollEvent::Create{"q", {}, true, -5}}),
            R"({"t":"create","question":"q","options":[],"multi":true,"closes_at":-5})");
  EXPECT_EQ(write_poll_event(vote("p1", {})), R"({"t":"vote","poll":"p1","choice":[]})");
  EXPECT_EQ(write_poll_event(vote("p1", {3, 0})), R"({"t":"vote","poll":"p1","choice":[3,0]})");
  EXPECT_EQ(write_poll_event(close_ev("  p ")), R"({"t":"close","poll":"  p "})");
}

TEST(ContentPollEvent, WriterEscapesStrings) {
  EXPECT_EQ(write_poll_event(close_ev("a\nb\x1f\"\\/\x7f\xC3\xA9")),
            "{\"t\":\"close\",\"poll\":\"a\\nb\\u001f\\\"\\\\/\x7f\xC3\xA9\"}");
}

TEST(ContentPollEvent, ReadsBothFormsAndDefaults) {
  // The tag may stand anywhere in an object, but comes first in the array form. Arrays may stop
  // early only where the remaining fields have defaults: a vote may omit choice, and a create
  // event may omit multi and closes_at. A choice member on a close event counts as unknown, so its
  // wrong type does not matter.
  const struct {
    const char* text;
    PollEvent want;
  } cases[] = {
      {R"({"question":"Q","options":["a","b"],"t":"create"})", create_poll("Q", {"a", "b"})},
      {R"( {"t":"create","question":"Q","options":["a","b"],"closes_at":null} )", create_poll("Q", {"a", "b"})},
      {R"({"t":"create","question":"Q","options":["a","b"],"multi":true,"closes_at":-7})",
       PollEvent{PollEvent::Create{"Q", {"a", "b"}, true, -7}}},
      {R"({"t":"close","poll":"p","choice":"ignored","x":{"deep":[1,{"y":null}]}})", close_ev("p")},
      {R"({"t":"vote","poll":"p"})", vote("p", {})},
      {R"({"t":"vote","poll":"p","choice":[9,0,4]})", vote("p", {9, 0, 4})},
      {R"(["close","p"])", close_ev("p")},
      {R"(["vote","p"])", vote("p", {})},
      {R"(["create","Q",["a","b"]])", create_poll("Q", {"a", "b"})},
      {"{\"t\":\"close\",\"poll\":\"p\"}\r\n\t ", close_ev("p")},
  };
  for (const auto& c : cases) {
    auto ev = parse_poll_event(c.text);
    ASSERT_TRUE(ev) << c.text << " -> " << poll_error_word(ev.error());
    EXPECT_EQ(*ev, c.want) << c.text;
  }
}

TEST(ContentPollEvent, RefusesMalformed) {
  const char* cases[] = {
      "",
      "  ",
      "null",
      R"("create")",
      "[]",
      R"({"question":"Q","options":["a","b"]})",                        // no tag
      R"({"t":"Create","question":"Q","options":["a","b"]})",           // tag case
      R"({"T":"create","question":"Q","options":["a","b"]})",           // key case
      R"({"t":"close","t":"close","poll":"p"})",                        // second tag
      R"({"t":1,"poll":"p"})",                                          // tag not a string
      R"({"t":"close","poll":"p","poll":"q"})",                         // duplicate field
      R"({"t":"close"})",                                               // missing poll
      R"({"t":"close","poll":null})",                                   // null text
      R"({"t":"create","question":"Q","options":["a",2]})",             // option not a string
      R"({"t":"create","question":"Q","options":["a","b"],"multi":null})",
      R"({"t":"create","question":"Q","options":["a","b"],"closes_at":1.5})",
      R"({"t":"create","question":"Q","options":["a","b"],"closes_at":9223372036854775808})",
      R"({"t":"vote","poll":"p","choice":[-1]})",
      R"({"t":"vote","poll":"p","choice":[4294967296]})",
      R"({"t":"vote","poll":"p","choice":[2.0]})",
      R"({"t":"vote","poll":"p","choice":null})",
      R"(["create","Q"])",                  // too short for the required options
      R"(["close","p","extra"])",            // more elements than fields
      R"(["vote"])",
      R"({"t":"close","poll":"p"} x)",       // trailing text
      R"({"t":"close","poll":"p"}{})",       // a second value
      R"({"t":"close","poll":"p",})",        // trailing comma
      "{\"t\":\"close\",\"poll\":\"\xFF\"}",  // invalid UTF-8
      R"({"t":"close","poll":"\ud800"})",    // unpaired surrogate
      "\xEF\xBB\xBF{\"t\":\"close\",\"poll\":\"p\"}",  // byte-order mark
  };
  // Each row must fail as Malformed, not as a rule error. For example, 4294967296 does not fit the
  // u32 choice and fails while reading, whereas choice 10 reads and is then refused as BadChoice
  // in the Validation table.
  for (const char* c : cases) {
    auto ev = parse_poll_event(c);
    ASSERT_FALSE(ev) << c;
    EXPECT_EQ(ev.error(), PollError::Malformed) << c;
  }
}

TEST(ContentPollEvent, NestingLimitCountsIgnoredValues) {
  // With 127 levels the object is one and the brackets are 126. One more level is refused even
  // though member x is otherwise ignored, so skipped values count towards the depth limit as well.
  auto nested = [](std::size_t levels) {  // the event's object is the first level
    return R"({"t":"close","poll":"p","x":)" + repeat("[", levels - 1) + repeat("]", levels - 1) + "}";
  };
  EXPECT_TRUE(parse_poll_event(nested(127)));
  auto deep = parse_poll_event(nested(128));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error(), PollError::Malformed);
}

TEST(ContentPollEvent, ByteBoundComesBeforeReading) {
  const std::string head = R"({"t":"close","poll":"p"})";
  // The head is 24 bytes, so 8168 spaces bring the text to exactly 8192. Trailing whitespace is
  // legal JSON but still counts towards the limit, which is why one further space gives TooLarge.
  std::string exact = head + std::string(kMaxPollEventBytes - head.size(), ' ');
  ASSERT_EQ(exact.size(), 8192u);
  EXPECT_TRUE(parse_poll_event(exact));
  auto over = parse_poll_event(exact + " ");
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), PollError::TooLarge);
  // This text is malformed as well as too long. Getting TooLarge shows that the size check runs
  // first.
  EXPECT_EQ(parse_poll_event(std::string(8193, '{')).error(), PollError::TooLarge);
}

TEST(ContentPollEvent, Validation) {
  // A no-break space is two bytes in UTF-8 and must count as blank, so a question or target made
  // only of it is refused.
  const std::string nbsp = "\xC2\xA0";
  const std::string q300 = repeat("\xF0\x9F\x98\x80", 300);  // 300 four-byte characters
  const struct {
    PollEvent ev;
    // No value means the event is sound. The question limit is 300 characters after trimming, not
    // bytes: 300 four-byte characters with spaces around them pass. An option is measured
    // untrimmed, so two spaces plus 119 letters make 121 and fail the limit of 120. Equal options
    // are allowed, but repeated choices are not. A choice index must be below 10, whatever the
    // poll really offers, since only the event itself is passed in.
    std::optional<PollError> want;
  } cases[] = {
      {create_poll("  " + q300 + "  ", {"a", "b"}), std::nullopt},
      {create_poll(q300 + "x", {"a", "b"}), PollError::BadQuestion},
      {create_poll(" \t" + nbsp, {"a", "b"}), PollError::BadQuestion},
      {create_poll("", {"a"}), PollError::BadQuestion},  // the question is checked first
      {create_poll("Q", {"a"}), PollError::BadOptions},
      {create_poll("Q", std::vector<std::string>(10, "same")), std::nullopt},
      {create_poll("Q", std::vector<std::string>(11, "a")), PollError::BadOptions},
      {create_poll("Q", {"a", "  "}), PollError::BadOptions},
      {create_poll("Q", {"a", "  " + std::string(119, 'x')}), PollError::BadOptions},
      {create_poll("Q", {"a", std::string(120, 'x')}), std::nullopt},
      {vote("p", {}), std::nullopt},
      {vote("p", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), std::nullopt},
      {vote("p", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 0}), PollError::BadChoice},
      {vote("p", {3, 3}), PollError::BadChoice},
      {vote("p", {10}), PollError::BadChoice},
      {vote("\xE3\x80\x80", {10}), PollError::BadTarget},
      {close_ev(" " + nbsp), PollError::BadTarget},
      {close_ev(" x "), std::nullopt},
  };
  for (const auto& c : cases) {
    auto r = validate_poll_event(c.ev);
    if (c.want) {
      ASSERT_FALSE(r) << write_poll_event(c.ev);
      EXPECT_EQ(r.error(), *c.want) << write_poll_event(c.ev);
    } else {
      EXPECT_TRUE(r) << write_poll_event(c.ev);
    }
    // The reader gives the same verdict on the written text.
    auto parsed = parse_poll_event(write_poll_event(c.ev));
    // Going through text must not change the outcome: a refused event gives the same error from
    // the reader, and a sound one comes back equal, with its surrounding spaces kept.
    if (c.want) {
      EXPECT_EQ(parsed.error(), *c.want);
    } else {
      ASSERT_TRUE(parsed);
      EXPECT_EQ(*parsed, c.ev);
    }
  }
}

TEST(ContentPollEvent, SendableRefusesWhatReceiversCannotRead) {
  EXPECT_EQ(*write_sendable_poll_event(close_ev("p")), R"({"t":"close","poll":"p"})");
  EXPECT_EQ(write_sendable_poll_event(close_ev(" ")).error(), PollError::BadTarget);
  // Sound but written longer than receivers read: refused before sending.
  auto big = write_sendable_poll_event(vote(std::string(9000, 'p'), {}));
  // The target alone is 9000 bytes, beyond the 8192 that parse_poll_event reads, although
  // validation sets no length limit on it.
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), PollError::TooLarge);
  // Control characters grow sixfold when escaped: a sound create event can overflow too.
  auto escaped = create_poll(std::string(300, '\x01'), std::vector<std::string>(10, std::string(120, '\x01')));
  // Unescaped, the strings hold 300 + 10 × 120 = 1500 characters and pass validation. Each \x01 is
  // written as six bytes, so the text needs at least 9000 bytes and passes the 8192 limit.
  EXPECT_TRUE(validate_poll_event(escaped));
  EXPECT_EQ(write_sendable_poll_event(escaped).error(), PollError::TooLarge);
  EXPECT_EQ(core_error_text(poll_refusal(PollError::TooLarge)), "poll_too_large");
  EXPECT_EQ(core_error_text(poll_refusal(PollError::BadChoice)), "poll_bad_choice");
}

}  // namespace
}  // namespace velnor
