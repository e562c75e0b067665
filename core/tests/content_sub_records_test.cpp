/*
 * Small records that travel as JSON are written, read back and refused here: plugin envelopes,
 * history requests, history bundles and forward origins. Their strictness differs: envelope fields
 * default to empty and a request's conv to none, while a bundle needs both conv and messages.
 * Forward origins are only written, and their optional name is trimmed and shortened on the way
 * out.
 */
#include <gtest/gtest.h>

#include "core/content/sub_records.h"
#include "json/value.h"

namespace velnor {
namespace {

TEST(ContentSubRecords, PluginEnvelope) {
  // The initializer order is id, to, payload, but the written keys are sorted: id, payload, to.
  // The array form read below follows the initializer order, so ["p","u","x"] puts u in to.
  EXPECT_EQ(write_plugin_envelope({"p", "u", "x"}), R"({"id":"p","payload":"x","to":"u"})");
  EXPECT_EQ(write_plugin_envelope({}), R"({"id":"","payload":"","to":""})");
  const struct {
    const char* text;
    PluginEnvelope want;
  } ok[] = {
      {"{}", {}},
      {R"({"payload":"x","id":"p","to":"u","extra":[1]})", {"p", "u", "x"}},
      {R"(["p","u","x"])", {"p", "u", "x"}},
      {R"(["p"])", {"p", "", ""}},
  };
  for (const auto& c : ok) {
    auto env = read_plugin_envelope(c.text);
    ASSERT_TRUE(env) << c.text;
    EXPECT_EQ(*env, c.want) << c.text;
  }
  // A missing field is fine, but null is not an empty string, and a fourth array element is
  // refused.
  for (const char* bad : {R"({"id":null})", R"({"id":"a","id":"b"})", R"(["p","u","x","y"])", R"("p")",
                          R"({"to":1})", "{} x"}) {
    EXPECT_FALSE(read_plugin_envelope(bad)) << bad;
  }
}

TEST(ContentSubRecords, HistoryRequest) {
  EXPECT_EQ(conv_payload_serialize({}), R"({"conv":null})");
  EXPECT_EQ(conv_payload_serialize({"dm:1"}), R"({"conv":"dm:1"})");
  // Null, a missing member and an empty array all mean that no conversation was named; the writer
  // always spells this as null.
  for (const char* absent : {R"({"conv":null})", "{}", "[]", R"({"other":1})"}) {
    auto r = read_history_request(absent);
    ASSERT_TRUE(r) << absent;
    EXPECT_EQ(r->conv, std::nullopt);
  }
  EXPECT_EQ(read_history_request(R"(["dm:1"])")->conv, "dm:1");
  EXPECT_FALSE(read_history_request(R"({"conv":5})"));
}

TEST(ContentSubRecords, HistoryBundleRoundTrip) {
  WireMessage m;
  m.id = "msg:1";
  m.sender = "dev";
  m.body = "hi \"there\"";
  // The empty poll, the negative time and the quotes in the body are values a round trip could
  // easily lose or alter, so the comparison of whole bundles covers them.
  m.poll = "";
  m.sent_at = -1;
  const HistoryBundle bundle{"gdm:1", {m, m}};
  const std::string text = backup_bundle_to_json(bundle);
  // The first 31 characters end inside the first message's first key, which pins the bundle's own
  // layout without tying this test to the full message format.
  EXPECT_EQ(text.substr(0, 31), R"({"conv":"gdm:1","messages":[{"i)");
  auto back = read_history_bundle(text);
  ASSERT_TRUE(back) << back.error().text();
  EXPECT_EQ(*back, bundle);

  EXPECT_EQ(backup_bundle_to_json({"c", {}}), R"({"conv":"c","messages":[]})");
  // A message needs only id and sender here; without sender the bundle is refused in the next
  // test.
  auto positional = read_history_bundle(R"(["c",[{"id":"a","sender":"b"}]])");
  ASSERT_TRUE(positional);
  EXPECT_EQ(positional->messages.at(0).id, "a");
}

TEST(ContentSubRecords, HistoryBundleRefused) {
  // Missing fields are reported in declaration order, so conv is named when both are absent. The
  // column is where reading stopped: 12 is the closing brace of the first text.
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {R"({"conv":"c"})", "missing field `messages` at line 1 column 12"},
      {R"({"other":1})", "missing field `conv` at line 1 column 11"},
      {"[]", "invalid length 0, expected struct HistoryBundle with 2 elements at line 1 column 2"},
      {"5", "invalid type: integer, expected struct HistoryBundle at line 1 column 1"},
      {R"(["c"])", "invalid length 1, expected struct HistoryBundle with 2 elements at line 1 column 5"},
      {R"({"conv":"c","messages":"x"})", "invalid type: string, expected a sequence at line 1 column 26"},
      {R"({"conv":"c","messages":[],"conv":"d"})", "duplicate field `conv` at line 1 column 33"},
  };
  for (const auto& c : cases) {
    auto r = read_history_bundle(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().text(), c.error);
  }
  EXPECT_FALSE(read_history_bundle(R"({"conv":"c","messages":[{"id":"a"}]})"));  // no sender
  EXPECT_FALSE(read_history_bundle(R"({"conv":"c","messages":[]} 1)"));
}

TEST(ContentSubRecords, ForwardOrigin) {
  EXPECT_EQ(write_forward_origin({" #general \t", "u1", 5}), R"({"origin":"#general","sender":"u1","sent_at":5})");
  // A name that is blank after trimming, no-break space included, is left out just like an absent
  // one, not written as an empty string or null.
  EXPECT_EQ(write_forward_origin({" \xC2\xA0 ", "u1", -5}), R"({"sender":"u1","sent_at":-5})");
  EXPECT_EQ(write_forward_origin({std::nullopt, "u1", 0}), R"({"sender":"u1","sent_at":0})");
}

// The origin name was trimmed but never cut: it keeps its first 64 scalar values, counted as characters,
// not bytes.
TEST(ContentSubRecords, AForwardOriginNameIsCutToSixtyFourCharacters) {
  // Returns the written origin, or the whole record in angle brackets if it is missing or the text
  // does not parse, so a failed comparison shows what was written.
  const auto origin = [](std::string name) {
    const std::string record = write_forward_origin({std::move(name), "u1", 1});
    auto value = json::parse(record);
    return value && value->find("origin") != nullptr ? value->find("origin")->as_string() : "<" + record + ">";
  };
  const std::string seventy(70, 'n');
  std::string two_byte;  // 64 × "é", 128 bytes
  for (int i = 0; i < 64; ++i) two_byte += "\xC3\xA9";
  EXPECT_EQ(origin(seventy), std::string(64, 'n'));
  EXPECT_EQ(origin("  " + seventy + "  "), std::string(64, 'n')) << "trimmed before it is cut";
  EXPECT_EQ(origin(two_byte), two_byte) << "64 two-byte characters stay whole";
  // The 65th é and the x are both dropped, leaving 64 characters in 128 bytes.
  EXPECT_EQ(origin(two_byte + "\xC3\xA9x"), two_byte);
  const std::string grin = "\xF0\x9F\x98\x80";
  // The 63 letters and one four-byte character make 64 characters in 67 bytes; the second grin is
  // dropped whole.
  EXPECT_EQ(origin(std::string(63, 'n') + grin + grin), std::string(63, 'n') + grin) << "never inside a character";
}

}  // namespace
}  // namespace velnor
