/*
 * Pins the JSON text of a UserSettings document and the rule by which two copies of a register
 * merge. The read tests pass a blob to parse_user_settings and compare the result with
 * default_user_settings or with single registers; the write tests go through write_user_settings
 * and search the text or read it back. A register is a value with a ts and a device. It keeps that
 * shape from the blob through to merge, where ts and device decide which side stays.
 */
#include "core/settings/user_settings.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

// The default document's blob, byte for byte.
constexpr std::string_view kDefaultBlob =
    R"({"version":1,"default_level":{"value":"all","ts":0,"device":""},)"
    R"("global_dnd_until":{"value":null,"ts":0,"device":""},)"
    R"("notify_schedule":{"value":{"days":[)"
    R"({"enabled":false,"start_min":1080,"end_min":480},{"enabled":false,"start_min":1080,"end_min":480},)"
    R"({"enabled":false,"start_min":1080,"end_min":480},{"enabled":false,"start_min":1080,"end_min":480},)"
    R"({"enabled":false,"start_min":1080,"end_min":480},{"enabled":false,"start_min":1080,"end_min":480},)"
    R"({"enabled":false,"start_min":1080,"end_min":480}]},"ts":0,"device":""},)"
    R"("play_sound":{"value":true,"ts":0,"device":""},"sound_choice":{"value":"chime","ts":0,"device":""},)"
    R"("per_workspace":{},"per_conversation":{},"workspace_order":{"value":[],"ts":0,"device":""},)"
    R"("plugin_enabled":{},"home_streams":{"value":"","ts":0,"device":""},)"
    R"("message_backup":{"value":false,"ts":0,"device":""}})";

// Wraps one member as a whole document, so blob_with("version", "4294967296") gives
// {"version":4294967296}. Neither argument is escaped: json has to be finished JSON text, with its
// own quotes around strings.
std::string blob_with(std::string_view key, std::string_view json) {
  return std::string(R"({")") + std::string(key) + R"(":)" + std::string(json) + "}";
}

TEST(UserSettingsBlob, DefaultDocumentIsByteExactAndRoundTrips) {
  // Comparing bytes and not parsed values also pins the key order, the absence of spaces and the
  // writing of registers that were not set.
  EXPECT_EQ(write_user_settings(default_user_settings()), kDefaultBlob);
  EXPECT_TRUE(user_settings_equal(parse_user_settings(kDefaultBlob), default_user_settings()));
}

TEST(UserSettingsBlob, WritesEveryKindOfValue) {
  UserSettings doc = default_user_settings();
  doc.default_level.set(NotifyLevel::Mentions, -5, "dev\"1");
  doc.global_dnd_until.set(1700000000000, 9, "d");
  // Setting a register to nullopt is a change of its own: it is written as null with ts 3, while
  // the untouched mute_until beside it is null with ts 0.
  doc.per_workspace["ws1"].level.set(std::nullopt, 3, "d");
  doc.per_conversation["dm:a"].mute_until.set(42, 4, "d");
  doc.plugin_enabled["poll"].set(true, 5, "d");
  doc.workspace_order.set({"b", "a"}, 6, "d");
  const std::string blob = write_user_settings(doc);
  EXPECT_NE(blob.find(R"("default_level":{"value":"mentions","ts":-5,"device":"dev\"1"})"), std::string::npos);
  EXPECT_NE(blob.find(R"("global_dnd_until":{"value":1700000000000,"ts":9,"device":"d"})"), std::string::npos);
  EXPECT_NE(blob.find(R"("per_workspace":{"ws1":{"level":{"value":null,"ts":3,"device":"d"},)"
                      R"("mute_until":{"value":null,"ts":0,"device":""}}})"),
            std::string::npos);
  EXPECT_NE(blob.find(R"("plugin_enabled":{"poll":{"value":true,"ts":5,"device":"d"}})"), std::string::npos);
  EXPECT_NE(blob.find(R"("workspace_order":{"value":["b","a"],"ts":6,"device":"d"})"), std::string::npos);
  EXPECT_EQ(parse_user_settings(blob), doc);
}

TEST(UserSettingsBlob, UnreadableBlobsGiveTheDefaultDocument) {
  // One bad member costs the whole document; nothing is kept from the readable rest. The integers
  // sit just past their ranges: 9223372036854775808 is 2^63, 65536 needs 17 bits and 4294967296 is
  // 2^32. A schedule must have seven days, so six and eight are refused. The array form has twelve
  // fields, which makes "surplus" a thirteenth.
  const std::string bad[] = {
      "",
      " \n\t\u3000",  // Unicode white space only
      "not json",
      "{} x",
      R"({"version":1,"version":1})",
      blob_with("default_level", R"({"ts":3})"),            // non-optional register without value
      blob_with("default_level", R"({"value":"inherit"})"),  // never a written word
      blob_with("default_level", "[]"),
      blob_with("default_level", R"({"value":"all","ts":1.5})"),
      blob_with("default_level", R"({"value":"all","ts":1e3})"),
      blob_with("default_level", R"({"value":"all","value":"all"})"),
      blob_with("global_dnd_until", R"({"value":9223372036854775808})"),
      blob_with("notify_schedule", R"({"value":{"days":[{},{},{},{},{},{}]},"ts":1})"),
      blob_with("notify_schedule", R"({"value":{"days":[{},{},{},{},{},{},{},{}]},"ts":1})"),
      blob_with("notify_schedule", R"({"value":{"days":[{"start_min":65536},{},{},{},{},{},{}]},"ts":1})"),
      blob_with("version", "4294967296"),
      R"([1,{"value":"all"},{"value":null},{"value":{}},{"value":true},{"value":""},{},{},{"value":[]},{},)"
      R"({"value":""},{"value":false},"surplus"])",
      std::string(200, '[') + std::string(200, ']'),
  };
  for (const auto& blob : bad) {
    const UserSettings doc = parse_user_settings(blob);
    EXPECT_TRUE(user_settings_equal(doc, default_user_settings())) << blob;
  }
}

TEST(UserSettingsBlob, MissingFieldsTakeTheReadDefaults) {
  // An empty object is readable, so it does not fall back to the default document: play_sound
  // comes out false and sound_choice empty, where the default blob has true and "chime".
  const UserSettings doc = parse_user_settings("{}");
  EXPECT_EQ(doc.version, 1u);
  EXPECT_EQ(doc.default_level.value, NotifyLevel::All);
  EXPECT_FALSE(doc.global_dnd_until.value);
  EXPECT_EQ(doc.notify_schedule.value, NotifySchedule{});
  EXPECT_FALSE(doc.play_sound.value);
  EXPECT_EQ(doc.sound_choice.value, "");
  EXPECT_EQ(doc, UserSettings{});  // every register at ts 0 with no device
}

TEST(UserSettingsBlob, ReaderRules) {
  // A register: array form, missing ts and device, optional value missing, unknown keys at every level.
  auto doc = parse_user_settings(
      R"({"extra":[1,{"x":2}],"default_level":["nothing",7],"global_dnd_until":{"ts":2,"device":"d","y":0},)"
      R"("play_sound":{"value":true},"per_conversation":{"c":{"level":{"value":null,"ts":5},"z":1},)"
      R"("c2":{"level":{"value":{"mentions":null},"ts":1}}},"per_workspace":{"w":{},"w":{"mute_until":[9,1,"e"]}}})");
  // The array form goes by position (value, ts, device), so ["nothing",7] leaves the device empty.
  EXPECT_EQ(doc.default_level.value, NotifyLevel::Nothing);
  EXPECT_EQ(doc.default_level.ts, 7);
  EXPECT_EQ(doc.default_level.device, "");
  // A register with an optional value may lack it and still keep its ts of 2; default_level
  // without a value makes the blob unreadable.
  EXPECT_FALSE(doc.global_dnd_until.value);
  EXPECT_EQ(doc.global_dnd_until.ts, 2);
  EXPECT_TRUE(doc.play_sound.value);
  EXPECT_FALSE(doc.per_conversation["c"].level.value);  // null scope level: inherit
  EXPECT_EQ(doc.per_conversation["c"].level.ts, 5);
  EXPECT_EQ(doc.per_conversation["c2"].level.value, NotifyLevel::Mentions);
  EXPECT_EQ(doc.per_workspace.size(), 1u);  // the later entry of a repeated map key
  EXPECT_EQ(doc.per_workspace["w"].mute_until.value, 9);
  EXPECT_EQ(doc.per_workspace["w"].mute_until.device, "e");

  // The positional form of the document, trailing fields missing.
  doc = parse_user_settings(R"([3,{"value":"mentions","ts":1}])");
  EXPECT_EQ(doc.version, 3u);
  EXPECT_EQ(doc.default_level.value, NotifyLevel::Mentions);
}

TEST(UserSettingsBlob, ScheduleNeverWrittenReadsAsTheDefaultDays) {
  const std::string days = R"({"days":[{"enabled":true,"start_min":1,"end_min":2},{"start_min":5},{},{},{},{},{}]})";
  // The same days go in twice, and ts decides. At ts 0 they give way to the default days, though
  // the device beside them is kept; at ts 1 they count.
  auto unwritten = parse_user_settings(blob_with("notify_schedule", R"({"value":)" + days + R"(,"ts":0,"device":"d"})"));
  EXPECT_EQ(unwritten.notify_schedule.value, NotifySchedule{});
  EXPECT_EQ(unwritten.notify_schedule.device, "d");
  auto written = parse_user_settings(blob_with("notify_schedule", R"({"value":)" + days + R"(,"ts":1})"));
  EXPECT_EQ(written.notify_schedule.value.days[0], (DaySchedule{true, 1, 2}));
  // The absent end_min becomes 0 and not the 480 of the default blob.
  EXPECT_EQ(written.notify_schedule.value.days[1], (DaySchedule{false, 5, 0}));  // a day's missing fields
  // A schedule object without "days" holds the default days.
  EXPECT_EQ(parse_user_settings(blob_with("notify_schedule", R"({"value":{},"ts":4})")).notify_schedule.value,
            NotifySchedule{});
}

TEST(UserSettingsBlob, NegativeTsRoundTrips) {
  UserSettings doc;
  doc.home_streams.set("x", -1234567890123, "");
  const auto blob = write_user_settings(doc);
  EXPECT_NE(blob.find(R"("ts":-1234567890123)"), std::string::npos);
  EXPECT_EQ(parse_user_settings(blob).home_streams.ts, -1234567890123);
}

// The argument is the bare schedule, without value, ts or device around it, and a refusal yields
// an empty result instead of a default.
TEST(NotifySchedule, ParseOfTheChangeArgument) {
  EXPECT_EQ(parse_notify_schedule(R"({"days":[{},{},{},{},{},{},{"enabled":true}]})")->days[6].enabled, true);
  EXPECT_FALSE(parse_notify_schedule(R"({"days":[{},{},{},{},{},{}]})"));
  EXPECT_FALSE(parse_notify_schedule("days"));
}

// The later ts wins, on equal ts the greater device name wins, and with both equal the local
// register stays, so merging the same register again changes nothing.
TEST(Lww, MergeRule) {
  struct Case {
    std::int64_t local_ts;
    std::string local_dev;
    std::int64_t recv_ts;
    std::string recv_dev;
    bool wins;
  };
  // INT64_MIN against 5 needs a direct comparison, as their difference would overflow. "ab" beats
  // "a" because a longer name sorts after its own prefix.
  const Case cases[] = {
      {5, "a", 6, "a", true},     {5, "z", 6, "", true},    {5, "a", 4, "z", false},
      {5, "a", INT64_MIN, "z", false}, {5, "a", 5, "b", true},  {5, "a", 5, "ab", true},
      {5, "ab", 5, "a", false},   {5, "a", 5, "a", false},  {-3, "", -2, "", true},
      {5, "\x7f", 5, "\x80", true},  // bytes compare unsigned
  };
  for (const auto& c : cases) {
    Lww<std::string> local{"mine", c.local_ts, c.local_dev};
    const Lww<std::string> recv{"theirs", c.recv_ts, c.recv_dev};
    EXPECT_EQ(local.merge(recv), c.wins) << c.local_ts << c.local_dev << " vs " << c.recv_ts << c.recv_dev;
    // A win replaces value, ts and device together; a loss leaves the three untouched.
    EXPECT_EQ(local, (c.wins ? recv : Lww<std::string>{"mine", c.local_ts, c.local_dev}));
  }
  Lww<int> reg{1, 100, "z"};
  reg.set(2, 1, "a");  // a local change always takes effect
  EXPECT_EQ(reg, (Lww<int>{2, 1, "a"}));
}

}  // namespace
}  // namespace velnor
