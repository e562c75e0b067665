/*
 * Tests how a rule's conditions are compared with a message, from the text helpers up to
 * when_matches. Lower-casing, the definition of a word character and the word search come first,
 * since the text conditions build on that behaviour; sender comparison and flags follow. Much of
 * the input is written as raw UTF-8 bytes, some of it ill-formed on purpose, because a message
 * text may hold any bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "decorations/selection.h"
#include "decorations/text_match.h"

namespace velnor {
namespace {

// The case mappings and properties depend on the Unicode version ICU brings; a change of version must be
// a deliberate step, seen here first.
TEST(TextMatch, UnicodeVersionIsPinned) { EXPECT_EQ(unicode_version(), "15.0"); }

// Lower-casing must work on the whole text, not character by character: a capital sigma becomes a
// different letter at the end of a word than inside it. The result can also be longer than the
// input, as with the dotted capital I, which grows from two bytes to three.
TEST(TextMatch, FullLowerCasing) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"Hello WORLD", "hello world"},
      {"\xC3\x84", "\xC3\xA4"},                                      // Ä -> ä
      {"\xC4\xB0", "i\xCC\x87"},                                     // İ -> i + combining dot (one to two)
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82"},  // ΟΔΟΣ -> οδος, final sigma
      {"\xCE\xA3\xCE\x91", "\xCF\x83\xCE\xB1"},                      // ΣΑ -> σα: not at a word's end
      {"I", "i"},                                                    // root locale, not Turkish
      {"ok \xFF tail", "ok \xFF tail"},                              // ill-formed bytes kept
      {"", ""},
  };
  for (const auto& c : cases) {
    const auto lowered = unicode_lower(c.in);
    // ASSERT stops before the next line would read an empty optional.
    ASSERT_TRUE(lowered.has_value()) << c.in;
    EXPECT_EQ(*lowered, c.out) << c.in;
  }
}

// A word character is a letter in the Unicode sense (Alphabetic) or a number of any of the
// categories Nd, Nl and No. The underscore is not one, unlike in many regular expression dialects,
// so it separates words.
TEST(TextMatch, WordCharacters) {
  EXPECT_TRUE(is_word_char(U'a'));
  EXPECT_TRUE(is_word_char(U'Z'));
  EXPECT_TRUE(is_word_char(U'7'));
  EXPECT_TRUE(is_word_char(U'\u00E9'));   // é, Alphabetic
  EXPECT_TRUE(is_word_char(U'\u0663'));   // Arabic-Indic three, Nd
  EXPECT_TRUE(is_word_char(U'\u2167'));   // Roman numeral eight, Nl
  EXPECT_TRUE(is_word_char(U'\u00BD'));   // one half, No
  EXPECT_TRUE(is_word_char(U'\u0345'));   // combining ypogegrammeni: Alphabetic though a mark
  for (char32_t c : {U' ', U'-', U'_', U'\'', U'@', U'!', U'\u00A0', U'\u2014', U'\u0301'}) {
    // The cast prints the failing character as a number.
    EXPECT_FALSE(is_word_char(c)) << static_cast<unsigned>(c);
  }
}

// contains_word and contains_word_by_cutting must give the same answer for each row, so a change
// to one of them has to be matched in the other.
TEST(TextMatch, WordSearchAgreesWithCuttingAroundIllFormedBytes) {
  struct Case {
    std::string text, word;
    bool found;
  };
  // After a complete é the extra byte A9 belongs to no character and separates, so "ship" is
  // found; without that byte the é is a letter directly before it and the word is not. The literal
  // "a\xFF" "b" is split because the b would otherwise be read as part of the hex escape. An empty
  // word needs an empty piece: "--" has some, "ab" has none.
  const Case cases[] = {
      {"ship", "ship", true},
      {"a ship", "ship", true},
      {"ships ship", "ship", true},        // a later occurrence counts
      {"shipship", "ship", false},
      {"\xC3\xA9ship", "ship", false},     // é before: a letter
      {"\xC3\xA9\xA9ship", "ship", true},  // a stray continuation byte separates
      {"\xE2\x82ship", "ship", true},      // truncated sequence separates
      {"\x80\x80\x80\x80ship", "ship", true},
      {"\xF0\x9F\x98\x80ship", "ship", true},  // emoji: not Alphabetic
      {"ship\xFF", "ship", true},
      {"ship\xC3", "ship", true},
      {"ship\xCC\x81", "ship", true},      // a combining acute is no word character
      {"\xC3\xA4rger!", "\xC3\xA4rger", true},
      {"x\xC3\xA4rger", "\xC3\xA4rger", false},
      {"we-ship", "we-ship", false},       // a word holding a separator equals no piece
      {"a\xFF" "b", "a\xFF" "b", false},
      {"", "", true},
      {"--", "", true},
      {"ab", "", false},
  };
  for (const auto& c : cases) {
    // PrintToString escapes bytes that would not be readable in the output.
    EXPECT_EQ(contains_word(c.text, c.word), c.found) << ::testing::PrintToString(c.text);
    EXPECT_EQ(contains_word_by_cutting(c.text, c.word), c.found) << ::testing::PrintToString(c.text);
  }
}

// Only the letters A to Z are folded; all other bytes must be equal, so Ä and ä differ here
// although unicode_lower makes them the same.
TEST(TextMatch, AsciiCaseEqual) {
  EXPECT_TRUE(ascii_case_equal("Alice", "alice"));
  EXPECT_TRUE(ascii_case_equal("user-42@X", "USER-42@x"));
  EXPECT_FALSE(ascii_case_equal("\xC3\x84LICE", "\xC3\xA4lice"));  // ÄLICE / älice
  EXPECT_FALSE(ascii_case_equal("alice", "alice "));
  EXPECT_FALSE(ascii_case_equal("alice", "alicf"));
}

// Sender and flags are fixed, so with conditions on the text alone the text decides the outcome.
MessageFacts text_facts(std::string_view text) { return MessageFacts{text, "u1", false, false, false}; }

When word(std::string w) {
  When when;
  when.word = std::move(w);
  return when;
}

TEST(WhenMatches, TextConditions) {
  When prefix_hello;
  prefix_hello.prefix = "hello";
  When contains_caps;
  contains_caps.contains = "\xC3\x84RGER";  // ÄRGER
  // The condition and the text are both lower-cased in full before they are compared. The
  // condition then ends in the final sigma that the text already holds; lowering letter by letter
  // would give the other sigma and miss it.
  When contains_sigma;
  contains_sigma.contains = "\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3";  // ΟΔΟΣ lowers to a final sigma
  struct Case {
    const char* name;
    When when;
    std::string text;
    bool matches;
  };
  // For "we-ship" the hyphen cuts the text into "we" and "ship", so the word "ship" matches, but
  // "we-ship" as a word equals neither piece. A leading space is not trimmed before the prefix is
  // compared.
  const Case cases[] = {
      {"word at the start before punctuation", word("ship"), "Ship it!", true},
      {"word after a hyphen", word("ship"), "we-ship", true},
      {"word before an underscore", word("ship"), "ship_it", true},
      {"word after an apostrophe and at sign", word("ship"), "it's@ship", true},
      {"word inside a longer word", word("ship"), "shipping", false},
      {"word ends at a non-ASCII letter", word("ship"), "ship\xC3\xA9", false},
      {"word ends at a digit", word("ship"), "ship2", false},
      {"word between non-ASCII separators", word("ship"), "\xE2\x80\x94ship\xC2\xA0", true},
      {"word condition is lower-cased", word("SHIP"), "a ship", true},
      {"word of two pieces never matches", word("we-ship"), "we-ship", false},
      {"non-ASCII word", word("\xC3\xA4rger"), "Viel \xC3\x84RGER!", true},
      {"prefix", prefix_hello, "Hello world", true},
      {"prefix after a leading space", prefix_hello, " Hello world", false},
      {"contains, upper-case condition", contains_caps, "so viel \xC3\xA4rger heute", true},
      {"contains, absent", contains_caps, "arger", false},
      {"contains, final sigma in text and condition", contains_sigma, "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82 1",
       true},
  };
  for (const auto& c : cases) EXPECT_EQ(when_matches(text_facts(c.text), c.when), c.matches) << c.name;
}

// Two separators in a row, or one at an end, leave an empty piece: "a  b" gives "a", "" and "b".
// "a b" has no such piece. Script validation refuses an empty word, so this case arises when a
// When is built directly, as here.
TEST(WhenMatches, EmptyWordMatchesOnlyAnEmptyPiece) {
  EXPECT_TRUE(when_matches(text_facts(""), word("")));
  EXPECT_TRUE(when_matches(text_facts("a  b"), word("")));
  EXPECT_TRUE(when_matches(text_facts("a "), word("")));
  EXPECT_FALSE(when_matches(text_facts("a b"), word("")));
}

// Flags have three states: not given, true and false. is_reply set to false demands a message that
// is no reply, while an unset flag accepts both.
TEST(WhenMatches, SenderAndFlags) {
  When alice;
  alice.sender_is = "Alice";
  // The sender differs from this condition just in the case of Ä, which the ASCII comparison does
  // not fold, so there is no match.
  When umlaut;
  umlaut.sender_is = "\xC3\x84LICE";
  When not_reply;
  not_reply.is_reply = false;
  When reply_action;
  reply_action.is_reply = true;
  reply_action.is_action = true;
  When attachment;
  attachment.has_attachment = true;

  const MessageFacts plain{"hi", "alice", false, false, false};
  const MessageFacts reply{"hi", "\xC3\xA4lice", true, true, true};

  EXPECT_TRUE(when_matches(plain, alice));
  EXPECT_FALSE(when_matches(reply, umlaut));
  EXPECT_TRUE(when_matches(plain, not_reply));
  EXPECT_FALSE(when_matches(reply, not_reply));
  EXPECT_TRUE(when_matches(reply, reply_action));
  EXPECT_FALSE(when_matches(plain, reply_action));
  EXPECT_TRUE(when_matches(reply, attachment));
  EXPECT_FALSE(when_matches(plain, attachment));
  // No condition: every message.
  EXPECT_TRUE(when_matches(plain, When{}));
  EXPECT_TRUE(when_matches(reply, When{}));
}

// Each of the three failing messages breaks exactly one condition: first the sender, then the
// action flag, then the text. A condition that was skipped would therefore show up in its own
// line.
TEST(WhenMatches, EveryGivenConditionMustHold) {
  When w;
  w.contains = "deploy";
  w.sender_is = "bot";
  w.is_action = false;
  EXPECT_TRUE(when_matches(MessageFacts{"Deploy done", "BOT", false, false, false}, w));
  EXPECT_FALSE(when_matches(MessageFacts{"Deploy done", "bob", false, false, false}, w));
  EXPECT_FALSE(when_matches(MessageFacts{"Deploy done", "bot", true, false, false}, w));
  EXPECT_FALSE(when_matches(MessageFacts{"done", "bot", false, false, false}, w));
}

}  // namespace
}  // namespace velnor
