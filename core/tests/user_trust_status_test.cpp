/*
 * Checks how user_trust_status folds a user's devices, their owner rows and the stored trust
 * document into one verdict. Attested owner rows give the identity fingerprint, and the document's
 * entry for the user is held against it to pick the status. Status, acknowledgement, distrusted
 * devices and the caller's own user id then decide gates_send. The two helpers build rows and
 * documents for the user bob.
 */
#include "core/trust/user_trust_status.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velnor {
namespace {

// The first flag marks the row as attested; a row with it false does not count towards
// attribution.
DeviceOwnerRow attested(std::string device, std::string fp) { return {device, "bob", std::move(fp), true, false}; }

// Fills in register values and leaves their ts and device at the defaults. For acked, nullopt
// differs from an empty string: the second case of Verdicts acknowledges the empty fingerprint and
// so lifts the gate.
TrustDoc doc_with(std::optional<std::string> verified, bool distrusted = false,
                  std::optional<std::string> acked = std::nullopt) {
  TrustDoc doc;
  UserTrust& u = doc.users["bob"];
  u.verified_fp.value = std::move(verified);
  u.distrusted.value = distrusted;
  u.acknowledged_fp.value = std::move(acked);
  return doc;
}

TEST(UserTrustStatus, Verdicts) {
  const std::vector<UserDevice> two = {{"d1", "leaf1"}, {"d2", "leaf2"}};
  const DeviceOwners same = {{"d1", attested("d1", "fpA")}, {"d2", attested("d2", "fpA")}};
  const DeviceOwners differ = {{"d1", attested("d1", "fpB")}, {"d2", attested("d2", "fpA")}};
  struct Case {
    const char* name;
    DeviceOwners owners;
    TrustDoc doc;
    std::string fp;
    std::string status;
    bool acknowledged;
    bool attribution;
    bool gates;
  };
  // Distrust outranks conflict, and conflict outranks a match with the verified fingerprint. After
  // those, the current fingerprint is compared with the verified one: fpA against fpOld is
  // changed, and an acknowledged fpA then lifts the gate while the status stays changed. An
  // acknowledgement of another fingerprint, such as old, does not count.
  const std::vector<Case> cases = {
      {"no owner records", {}, TrustDoc{}, "", "unverified", false, false, true},
      {"no owner records, empty fingerprint acknowledged", {}, doc_with(std::nullopt, false, ""), "", "unverified", true,
       false, false},
      {"no owner records, distrusted", {}, doc_with(std::nullopt, true), "", "distrusted", false, false, true},
      {"same fingerprint twice", same, TrustDoc{}, "fpA", "unverified", false, true, true},
      {"conflict even when one is verified", differ, doc_with("fpA"), "fpA", "conflict", false, true, true},
      {"distrust wins over conflict", differ, doc_with("fpA", true), "fpA", "distrusted", false, true, true},
      {"verified", same, doc_with("fpA", false, "old"), "fpA", "verified", false, true, false},
      {"changed", same, doc_with("fpOld"), "fpA", "changed", false, true, true},
      {"changed and acknowledged", same, doc_with("fpOld", false, "fpA"), "fpA", "changed", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UserTrustStatus s = user_trust_status("bob", two, c.owners, c.doc, "alice");
    EXPECT_EQ(s.user_id, "bob");
    EXPECT_EQ(s.identity_fp, c.fp);
    EXPECT_EQ(s.status, c.status);
    EXPECT_EQ(s.acknowledged, c.acknowledged);
    EXPECT_EQ(s.attribution_verified, c.attribution);
    EXPECT_EQ(s.gates_send, c.gates);
    EXPECT_FALSE(s.is_self);
  }
}

TEST(UserTrustStatus, AttributionNeedsEveryDeviceAttested) {
  const std::vector<UserDevice> two = {{"d1", "leaf1"}, {"d2", "leaf2"}};
  DeviceOwners owners = {{"d1", attested("d1", "fpA")}};
  EXPECT_FALSE(user_trust_status("bob", two, owners, {}, "").attribution_verified);
  // Naming the same fingerprint is not enough while the attested flag is false.
  owners["d2"] = DeviceOwnerRow{"d2", "bob", "fpA", false, false};
  EXPECT_FALSE(user_trust_status("bob", two, owners, {}, "").attribution_verified);
  EXPECT_EQ(user_trust_status("bob", two, owners, {}, "").identity_fp, "fpA");  // only attested ones count
  // With no devices there is nothing left to attest, so attribution holds for bob; an empty user
  // id fails it even then.
  EXPECT_TRUE(user_trust_status("bob", {}, {}, {}, "").attribution_verified);
  EXPECT_FALSE(user_trust_status("", {}, {}, {}, "").attribution_verified);
}

TEST(UserTrustStatus, SelfNeverGatesAndDevicesCarryDistrust) {
  TrustDoc doc = doc_with("fpOld", true);
  doc.users["bob"].distrusted_devices["d2"].value = true;
  const std::vector<UserDevice> two = {{"d1", "leaf1"}, {"d2", "leaf2"}};
  const UserTrustStatus s = user_trust_status("bob", two, {}, doc, "bob");
  EXPECT_TRUE(s.is_self);
  EXPECT_EQ(s.status, "distrusted");
  EXPECT_FALSE(s.gates_send);
  // Rows follow the order of the device list, and d1, which has no entry in distrusted_devices,
  // reads as not distrusted.
  EXPECT_EQ(s.devices, (std::vector<DeviceTrustRow>{{"d1", "leaf1", false}, {"d2", "leaf2", true}}));
}

// A distrusted device would go on receiving what is sent, so its row holds up sending; the status stays the
// user's (this replaces the rule that distrusting a device changes neither status nor gate).
TEST(UserTrustStatus, DistrustedDeviceGatesAndLeavesTheStatus) {
  const std::vector<UserDevice> two = {{"d1", "leaf1"}, {"d2", "leaf2"}};
  const DeviceOwners same = {{"d1", attested("d1", "fpA")}, {"d2", attested("d2", "fpA")}};
  TrustDoc doc = doc_with("fpA");
  doc.users["bob"].distrusted_devices["d2"].value = true;
  UserTrustStatus s = user_trust_status("bob", two, same, doc, "alice");
  EXPECT_EQ(s.status, "verified");
  EXPECT_TRUE(s.gates_send);
  EXPECT_TRUE(s.devices[1].is_distrusted);
  // The entry stays in the map with the value false, so the gate has to go by the value and not by
  // the key's presence.
  doc.users["bob"].distrusted_devices["d2"].value = false;
  EXPECT_FALSE(user_trust_status("bob", two, same, doc, "alice").gates_send);
}

// An acknowledgement stored for the empty user id (devices without an owner record) would silence every
// unattributed device to come; it never counts (this replaces the rule that it lifts the gate).
TEST(UserTrustStatus, NothingAcknowledgedForDevicesWithoutOwner) {
  const std::vector<UserDevice> two = {{"d1", "leaf1"}, {"d2", "leaf2"}};
  TrustDoc doc;
  doc.users[""].acknowledged_fp.value = "";
  // For bob the same stored empty string does lift the gate; the empty user id makes the
  // difference.
  const UserTrustStatus s = user_trust_status("", two, {}, doc, "alice");
  EXPECT_EQ(s.status, "unverified");
  EXPECT_FALSE(s.acknowledged);
  EXPECT_TRUE(s.gates_send);
}

}  // namespace
}  // namespace velnor
