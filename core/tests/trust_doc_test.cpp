/*
 * Covers the trust document from its JSON text to the rows shown for a user's devices. Updates
 * write stamped registers into a map of users and overwrite whatever is there; merging compares
 * stamps instead and keeps the local register on a full tie. Reading is all or nothing: one bad
 * part gives the starting document, not a partial one. Because the written form is checked
 * character by character, a change to field order or to how empty values are written shows up
 * here.
 */
#include "core/trust/trust_doc.h"

#include <gtest/gtest.h>

namespace velnor {
namespace {

TrustDoc parse(std::string_view text) { return parse_trust_doc(text); }

TEST(TrustDocJson, StartingDocumentAndExactForm) {
  EXPECT_EQ(write_trust_doc(TrustDoc{}), R"({"version":0,"users":{}})");
  TrustDoc doc;
  doc.version = 3;
  // One call fills three registers with the same stamp: the verified and last seen fingerprints
  // get the value and the acknowledged one is set to null. The distrusted register is untouched
  // and so appears with ts 0.
  trust_mark_user(doc.users, "u1", "00112233aabbccdd", 5, "dev");
  // "zz" is added before "aa" but written after it, since devices come out in key order. The
  // negative time of "aa" must survive as well.
  trust_set_devices(doc.users, "u1", "zz", true, 6, "");
  trust_set_devices(doc.users, "u1", "aa", false, -7, "");
  EXPECT_EQ(write_trust_doc(doc),
            R"({"version":3,"users":{"u1":{"verified_fp":{"value":"00112233aabbccdd","ts":5,"device":"dev"},)"
            R"("last_seen_fp":{"value":"00112233aabbccdd","ts":5,"device":"dev"},)"
            R"("distrusted":{"value":false,"ts":0,"device":""},)"
            R"("acknowledged_fp":{"value":null,"ts":5,"device":"dev"},)"
            R"("distrusted_devices":{"aa":{"value":false,"ts":-7,"device":""},)"
            R"("zz":{"value":true,"ts":6,"device":""}}}}})");
  EXPECT_EQ(parse(write_trust_doc(doc)), doc);
  // A user without devices still gets the field, as an empty object.
  TrustDoc empty_user;
  empty_user.users["u"];
  EXPECT_NE(write_trust_doc(empty_user).find(R"("distrusted_devices":{})"), std::string::npos);
}

// Several texts hold a readable version or user next to the bad part, so keeping what was read so
// far would fail the comparison. The versions -1 and 4294967296 lie just outside the unsigned
// 32-bit range, whose highest value is 4294967295.
TEST(TrustDocJson, UnreadableTextsGiveTheStartingDocument) {
  const std::string_view bad[] = {
      "",
      "null",
      R"({"version":1} x)",
      R"({"version":1,"version":1})",
      R"({"users":{"u":{"distrusted":{"ts":1}}}})",  // a boolean register needs its value
      R"({"users":{"u":{"verified_fp":{"value":"a","ts":1.5}}}})",
      R"({"users":{"u":{"verified_fp":{"value":"a","value":"a"}}}})",
      R"({"users":{"u":{"distrusted":{"value":"true"}}}})",
      R"({"users":{"u":{"verified_fp":null}}})",
      R"({"users":null})",
      R"({"version":-1})",
      R"({"version":4294967296})",
      R"({"users":{"u":{"verified_fp":[]}}})",
      R"([1,{},"surplus"])",
      R"({"users":{"u":{"distrusted_devices":{"d":{"value":true,"ts":1,"ts":2}}}}})",
  };
  for (auto text : bad) EXPECT_EQ(parse(text), TrustDoc{}) << text;
}

TEST(TrustDocJson, ReaderRules) {
  // An empty object is readable and gets version 1, whereas unreadable text gives the starting
  // document with version 0.
  EXPECT_EQ(parse("{}").version, 1u);
  EXPECT_TRUE(parse("{}").users.empty());
  EXPECT_EQ(parse(R"( {"users":{"u":{}}} )").users.at("u"), UserTrust{});
  const TrustDoc doc = parse(
      R"({"x":[{"y":1}],"version":9,"users":{"u":{"verified_fp":{"value":"old"}},"u":{"verified_fp":{"ts":3,"z":0},)"
      R"("last_seen_fp":{"value":null,"device":"d"},"acknowledged_fp":["fp",4],)"
      R"("distrusted_devices":{"d1":{"value":true},"d1":["false"]}}}})");
  EXPECT_EQ(doc, TrustDoc{});  // "false" as a string is a type error, failing the whole read
  // The same text with a proper boolean. Unknown fields such as "x" and "z" are skipped. A
  // repeated map key is allowed and its last entry replaces the earlier one whole: the second "u"
  // has no verified value, so "old" is gone. A register may also be an array of value, time and
  // device, where missing ones at the end take their defaults: [false,2] reads as false, 2 and an
  // empty device.
  const TrustDoc ok = parse(
      R"({"version":9,"users":{"u":{"verified_fp":{"value":"old"}},"u":{"verified_fp":{"ts":3,"z":0},)"
      R"("last_seen_fp":{"value":null,"device":"d"},"acknowledged_fp":["fp",4],)"
      R"("distrusted_devices":{"d1":{"value":true},"d1":[false,2]}}}})");
  const UserTrust& u = ok.users.at("u");
  EXPECT_FALSE(u.verified_fp.value);
  EXPECT_EQ(u.verified_fp.ts, 3);
  EXPECT_EQ(u.last_seen_fp.device, "d");
  EXPECT_EQ(u.acknowledged_fp.value, "fp");
  EXPECT_EQ(u.acknowledged_fp.ts, 4);
  EXPECT_EQ(u.distrusted_devices.at("d1"), (Lww<bool>{false, 2, ""}));
  // The positional form of the document.
  EXPECT_EQ(parse(R"([4,{"u":[[null],[null],[true]]}])").users.at("u").distrusted.value, true);
}

TEST(TrustUpdates, WritesAndLookups) {
  TrustUsers users;
  EXPECT_EQ(find_user_trust(users, "u"), UserTrust{});
  EXPECT_FALSE(is_device_distrusted(users, "u", "d"));
  EXPECT_TRUE(users.empty());  // lookups never insert

  // The result says whether a different fingerprint replaced a known one, not whether something
  // was written. A first fingerprint is written and answers false; the same one again answers
  // false and even keeps the old stamp.
  EXPECT_FALSE(trust_set_user_c(users, "u", "fp1", 10, "me"));  // after none: writes, not a change
  EXPECT_EQ(users.at("u").last_seen_fp, (Lww<std::optional<std::string>>{"fp1", 10, "me"}));
  EXPECT_FALSE(trust_set_user_c(users, "u", "fp1", 20, "other"));  // the same: nothing moves
  EXPECT_EQ(users.at("u").last_seen_fp.ts, 10);
  EXPECT_TRUE(trust_set_user_c(users, "u", "fp2", 5, "me"));  // an older ts replaces all the same
  EXPECT_EQ(users.at("u").last_seen_fp, (Lww<std::optional<std::string>>{"fp2", 5, "me"}));

  trust_set_user_a(users, "u", "fp2", 30, "me");
  EXPECT_EQ(users.at("u").acknowledged_fp.value, "fp2");
  // Marking a user withdraws the earlier acknowledgement of "fp2": the register becomes null under
  // the new stamp instead of keeping a fingerprint that no longer applies.
  trust_mark_user(users, "u", "fp3", 40, "me");
  const UserTrust u = find_user_trust(users, "u");
  EXPECT_EQ(u.verified_fp.value, "fp3");
  EXPECT_EQ(u.last_seen_fp.value, "fp3");
  EXPECT_EQ(u.acknowledged_fp, (Lww<std::optional<std::string>>{std::nullopt, 40, "me"}));

  trust_set_user_b(users, "u", true, 50, "me");
  EXPECT_TRUE(find_user_trust(users, "u").distrusted.value);
  trust_set_devices(users, "u", "d", true, 60, "me");
  EXPECT_TRUE(is_device_distrusted(users, "u", "d"));
  EXPECT_FALSE(is_device_distrusted(users, "u", "other"));
  // Time 1 is older than the 60 written before, yet it takes effect, because direct updates do not
  // compare stamps as a merge does.
  trust_set_devices(users, "u", "d", false, 1, "me");
  EXPECT_FALSE(is_device_distrusted(users, "u", "d"));
}

TEST(TrustMerge, RegisterRuleAndNothingRemoved) {
  TrustDoc local;
  trust_mark_user(local.users, "u", "mine", 10, "b");
  trust_set_devices(local.users, "u", "d", true, 10, "b");
  trust_set_user_b(local.users, "only-local", true, 1, "b");
  TrustDoc in;
  in.version = 7;
  trust_mark_user(in.users, "u", "theirs", 10, "ba");  // equal ts, local device "b" is a prefix: theirs wins
  in.users["u"].last_seen_fp.set("older", 9, "z");     // older: local stays
  in.users["u"].distrusted_devices["d"].set(false, 10, "b");  // equal ts and device: local stays
  in.users["new"];                                       // default registers: the new entry stays default
  // Time 0 is enough here: the fresh local register also has 0 but an empty device, and "e" sorts
  // after it.
  in.users["new2"].distrusted_devices["x"].set(true, 0, "e");

  merge_trust_doc(local.users, in);
  // The merge is handed only the local users, so the received version 7 cannot reach the local
  // document.
  EXPECT_EQ(local.version, 0u);
  const UserTrust& u = local.users.at("u");
  EXPECT_EQ(u.verified_fp.value, "theirs");
  EXPECT_EQ(u.last_seen_fp.value, "mine");
  EXPECT_TRUE(u.distrusted_devices.at("d").value);
  EXPECT_EQ(local.users.at("new"), UserTrust{});
  EXPECT_TRUE(local.users.at("new2").distrusted_devices.at("x").value);
  EXPECT_TRUE(local.users.at("only-local").distrusted.value);

  const TrustDoc snapshot = local;
  // Merging its own copy and then the same input again must change nothing, so a document that
  // arrives twice does no harm.
  merge_trust_doc(local.users, snapshot);
  merge_trust_doc(local.users, in);
  EXPECT_EQ(local, snapshot);
}

TEST(TrustMerge, RegistersStampedAfterTheBoundStayOut) {
  TrustDoc local;
  trust_set_user_b(local.users, "u", false, 10, "me");
  TrustDoc in;
  trust_set_user_b(in.users, "u", true, 1001, "far");          // after the bound: would win every later change
  trust_set_devices(in.users, "u", "d1", true, 1000, "near");  // at the bound: merged
  trust_set_devices(in.users, "u", "d2", true, 5000, "far");
  trust_set_user_b(in.users, "only-future", true, 9000, "far");

  // The bound is inclusive. The three registers left out are those at 1001, 5000 and 9000, while
  // "d1" at exactly 1000 is merged.
  EXPECT_EQ(merge_trust_doc(local.users, in, 1000), 3u);
  const UserTrust& u = local.users.at("u");
  EXPECT_FALSE(u.distrusted.value);
  EXPECT_EQ(u.distrusted.ts, 10);
  EXPECT_TRUE(u.distrusted_devices.at("d1").value);
  // A device whose register is refused gets no entry at all, but the user "only-future" below does
  // get one, with its registers unwritten.
  EXPECT_FALSE(u.distrusted_devices.contains("d2"));
  EXPECT_FALSE(local.users.at("only-future").distrusted.is_written());
  EXPECT_EQ(merge_trust_doc(local.users, in), 0u) << "no bound: everything merges";
  EXPECT_TRUE(local.users.at("u").distrusted.value);
}

// Each register has a distinct winner by time: "fa" at 5 over "fb" at 4, and the device's false at
// 7 over true at 3. A full tie with different values would keep whichever side is local, so the
// result would then depend on the order.
TEST(TrustMerge, OrderDoesNotMatterWithoutTies) {
  TrustDoc a, b;
  trust_mark_user(a.users, "u", "fa", 5, "a");
  trust_set_devices(a.users, "u", "d", true, 3, "a");
  trust_set_user_b(b.users, "u", true, 6, "b");
  trust_mark_user(b.users, "u", "fb", 4, "b");
  trust_set_devices(b.users, "u", "d", false, 7, "b");
  trust_set_user_a(b.users, "v", "x", 1, "b");
  TrustDoc ab = a, ba = b;
  merge_trust_doc(ab.users, b);
  merge_trust_doc(ba.users, a);
  EXPECT_EQ(ab.users, ba.users);
}

TEST(TrustRows, FingerprintsAndDistrustFlags) {
  std::vector<std::uint8_t> key32(32);
  // The bytes run 0x00, 0x11, 0x22 and so on, which makes the cut visible: the fingerprint shows
  // the first 8 of the 32 bytes as 16 hex digits. A shorter key is shown in full, with 0x0c
  // keeping its leading zero.
  for (std::size_t i = 0; i < key32.size(); ++i) key32[i] = static_cast<std::uint8_t>(i * 17);
  EXPECT_EQ(fmt_identity_fingerprint(key32), "0011223344556677");
  EXPECT_EQ(fmt_identity_fingerprint(std::vector<std::uint8_t>{0xab, 0x0c, 0xff}), "ab0cff");
  EXPECT_EQ(fmt_identity_fingerprint({}), "");

  TrustUsers users;
  trust_set_devices(users, "u", "d2", true, 1, "");
  const ListedDevice devices[] = {{"d2", key32}, {"d1", {}}};
  // The row already present must survive, as encode_trust_rows appends. New rows follow the order
  // of the device list, "d2" before "d1", and an empty key gives an empty fingerprint.
  std::vector<DeviceTrustRow> rows{{"earlier", "", false}};
  encode_trust_rows(devices, users, "u", rows);
  EXPECT_EQ(rows, (std::vector<DeviceTrustRow>{
                      {"earlier", "", false}, {"d2", "0011223344556677", true}, {"d1", "", false}}));
  // Without clearing, rows[0] would still be "earlier" and the check would pass for the wrong
  // reason. Distrust belongs to a user and device together, so "d2" is not flagged under "nobody".
  rows.clear();
  encode_trust_rows(devices, users, "nobody", rows);
  EXPECT_FALSE(rows[0].is_distrusted);
}

}  // namespace
}  // namespace velnor
