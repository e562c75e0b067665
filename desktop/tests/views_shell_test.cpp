/*
 * Checks the JSON of the shell-side views, the filtering of GIF search results, and the link
 * helpers. The first test compares written text row by row, mainly for how absent optionals and
 * non-finite numbers come out. The second parses a mixed list and expects gif_results to keep the
 * usable entries in order. The third compares the desktop link functions with the core ones they
 * must agree with, then fixes one link as literal text.
 */
#include "desktop/views/shell_views.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/permalinks.h"
#include "desktop/views/view_records.h"
#include "json/reader.h"

namespace velnor::desktop {
namespace {

TEST(ShellViews, KeysInOrder) {
  ScheduledView recurring;
  // One day in milliseconds: 24 * 60 * 60 * 1000. The other members keep their defaults, so this
  // row differs from an empty view in a single value.
  recurring.recurrence_ms = 86400000;
  // Absent optionals have two forms. ScheduledView keeps the key and writes "recurrenceMs":null,
  // while OidcLoginResult and LocationFix leave the key out. In LocationFix a null therefore means
  // a value that is present but not finite, because JSON has no NaN or infinity: a NaN heading
  // gives "headingDeg":null, an absent one gives nothing. Whole doubles keep a fraction, so 1 is
  // written as 1.0.
  const std::pair<std::string, std::string_view> cases[] = {
      {json::to_text(Bookmark{"dm:1", "m", -5, "n\"b"}),
       R"({"conversation":"dm:1","messageId":"m","savedAtMs":-5,"note":"n\"b"})"},
      {json::to_text(Draft{"c", "t", "", 7}), R"({"conversation":"c","text":"t","replyTo":"","savedAtMs":7})"},
      {json::to_text(ReadCursor{"c", 1}), R"({"conversation":"c","lastReadMs":1})"},
      {json::to_text(ReadReceiptView{"u", 2}), R"({"user":"u","lastReadMs":2})"},
      {json::to_text(ArchivedView{"c", 3}), R"({"conversation":"c","archivedAtMs":3})"},
      {json::to_text(ScheduledView{"s", "c", "hi", "r", 10, 9, true, std::nullopt}),
       R"({"id":"s","conversation":"c","text":"hi","replyTo":"r","sendAtMs":10,"createdAtMs":9,)"
       R"("serverHeld":true,"recurrenceMs":null})"},
      {json::to_text(recurring),
       R"({"id":"","conversation":"","text":"","replyTo":"","sendAtMs":0,"createdAtMs":0,)"
       R"("serverHeld":false,"recurrenceMs":86400000})"},
      {json::to_text(OidcLoginResult{"at", "a@b", std::nullopt, std::nullopt}), R"({"accessToken":"at","email":"a@b"})"},
      {json::to_text(OidcLoginResult{"at", "a@b", "rt", -1}),
       R"({"accessToken":"at","email":"a@b","refreshToken":"rt","expiresIn":-1})"},
      {json::to_text(PushRegistration{"p", "t"}), R"({"platform":"p","token":"t"})"},
      {json::to_text(CliTestResult{true, "m", "d"}), R"({"isOk":true,"model":"m","detail":"d"})"},
      {json::to_text(CliProbe{"/bin/x", "1", true, "path", ""}),
       R"({"path":"/bin/x","version":"1","isFound":true,"source":"path","detail":""})"},
      {json::to_text(RestartNotice{true}), R"({"needsRestart":true})"},
      {json::to_text(NotificationDecision{true, true}), R"({"should_alert":true,"should_increment_unread":true})"},
      {json::to_text(DeviceTrust{"d", "fp", true, false}),
       R"({"deviceId":"d","fingerprint":"fp","verified":true,"changed":false})"},
      {json::to_text(LocationFix{1, -2.5, 0.1, std::nullopt, std::nullopt, 4}),
       R"({"latitude":1.0,"longitude":-2.5,"accuracyM":0.1,"atMs":4})"},
      {json::to_text(LocationFix{0, 0, 0, std::numeric_limits<double>::quiet_NaN(), 3, 0}),
       R"({"latitude":0.0,"longitude":0.0,"accuracyM":0.0,"headingDeg":null,"speedMps":3.0,"atMs":0})"},
      {json::to_text(LocationFix{0, 0, HUGE_VAL, std::nullopt, -HUGE_VAL, 0}),
       R"({"latitude":0.0,"longitude":0.0,"accuracyM":null,"speedMps":null,"atMs":0})"},
      {json::to_text(desktop_info()),
       R"({"platform":"windows","controlsLeft":[],"controlsRight":["minimize","maximize","close"],)"
       R"("doubleClickAction":"maximize"})"},
      {json::to_text(GifResult{"i", "u", "p", ""}), R"({"id":"i","url":"u","preview":"p","title":""})"},
      {json::to_text(BackupExport{"/tmp/b", "c0de"}), R"({"path":"/tmp/b","code":"c0de"})"},
      {json::to_text(SealedBlob{"k", "n", "Y2lw"}), R"({"key":"k","nonce":"n","ciphertextB64":"Y2lw"})"},
      {list_result(std::vector<Draft>{}), "[]"},
      {list_result(std::vector<OidcLoginResult>{{"a", "e", std::nullopt, 5}}),
       R"([{"accessToken":"a","email":"e","expiresIn":5}])"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ShellViews, GifResultsKeepOnlyCompleteEntries) {
  // Entry 2 has no preview, entry 3 has a number there, and the bare string is no object, so those
  // three are dropped. Entries 4 and 5 stay, because a null or missing title just becomes "".
  auto gifs = json::parse(R"([
      {"id":"1","url":"u1","preview":"p1","title":"one"},
      {"id":"2","url":"u2"},
      {"id":"3","url":"u3","preview":7},
      {"id":"4","url":"u4","preview":"p4","title":null},
      "not an entry",
      {"id":"5","url":"u5","preview":"p5"}])");
  // ASSERT ends the test on a parse failure, before *gifs would dereference an empty result.
  ASSERT_TRUE(gifs);
  EXPECT_EQ(json::to_text(gif_results(*gifs)),
            R"([{"id":"1","url":"u1","preview":"p1","title":"one"},{"id":"4","url":"u4","preview":"p4","title":""},)"
            R"({"id":"5","url":"u5","preview":"p5","title":""}])");
  // A default-constructed value has no entries to read, and the answer is an empty list, not an
  // error.
  EXPECT_TRUE(gif_results(json::Value()).empty());
}

TEST(ShellViews, PermalinksAreTheCoreLinks) {
  // No anchor, a named anchor and an empty anchor are separate inputs; the empty string must reach
  // the core function as a present value.
  const std::optional<std::string> anchors[] = {std::nullopt, "msg:1", ""};
  for (const char* host : {"", "chat.example.org"}) {
    for (const auto& anchor : anchors) {
      // The two functions order their arguments differently: the anchor comes last here and second
      // in the core function. The parameters are all text, so a mix-up inside the helper could
      // compile and would show up just in this comparison.
      EXPECT_EQ(permalink_for("open:c", host, "ws:w", anchor), message_permalink("open:c", anchor, host, "ws:w"));
    }
    // A channel link takes no anchor, so it is checked once per host, outside the inner loop.
    EXPECT_EQ(channel_permalink_for("open:c", host, " "), channel_permalink("open:c", host, " "));
  }
  // The comparisons above would still pass if both sides changed together; this literal holds the
  // format itself, including the unescaped colon in dm:1.
  EXPECT_EQ(permalink_for("dm:1", "", "", std::nullopt), "velnor://msg/dm:1");
}

}  // namespace
}  // namespace velnor::desktop
