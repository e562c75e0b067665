// Registration, approval, trust, history, removal, recovery and resume end to end: programs of two users
// over real cores, invoked by name as the page invokes them, against the protocol test server.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "core/trust/trust_doc.h"
#include "desktop/state/profile_services.h"
#include "desktop/tests/real_core_shell.h"
#include "desktop/tests/setup_test_support.h"
#include "native/sqlcipher/db_key.h"

// A namespace of its own: the test files of a batch share one anonymous namespace, and the flows of the
// other areas have helpers of these names.
namespace velnor::desktop::trust_flows {
namespace {

using platform::ReplyOutcome;
using testing::args;
using testing::json_of;
using testing::json_text;
using testing::kind_of;
using testing::member;
using testing::RealCoreShells;
using testing::RealDevice;
using testing::has_conversation;
using testing::text_of;
namespace c = commands;

// The reply of a command that succeeds and has nothing to return.
const ReplyOutcome kNull{true, "null"};
constexpr const char* kWorkspace = "ws:team";
// A fixed phrase of 24 words, so that the test knows in advance what take_recovery_code must
// answer.
constexpr const char* kPhrase =
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
    "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon art";

// A listing that fails counts as "not there", which lets settle keep asking until the message
// arrives. False therefore does not tell a missing message from a failed call.
bool has_message(RealDevice& d, const std::string& conv, const std::string& id) {
  auto listed = d.call<c::ListMessages>(conv);
  return listed && std::any_of(listed->begin(), listed->end(), [&](const WireMessage& m) { return m.id == id; });
}

/// The member of `conv`'s trust list for `user`, once every member device has an owner.
std::optional<MemberTrust> trust_of(RealDevice& d, const std::string& conv, const std::string& user) {
  auto rows = d.call<c::ConversationTrust>(conv);
  if (!rows) return std::nullopt;
  // One row without an owner voids the whole list, even if `user` is in it already: the rows "bob"
  // and "" give nullopt. Callers that poll thus wait for the complete list and do not act on a
  // partial one.
  for (const MemberTrust& m : *rows) {
    if (m.user_id.empty()) return std::nullopt;
  }
  for (const MemberTrust& m : *rows) {
    if (m.user_id == user) return m;
  }
  return std::nullopt;
}

/// The device rows `members_of` answers for `conv`.
std::vector<json::Value> member_devices(RealDevice& d, const std::string& conv) {
  json::Value v = json_of(d.invoke("members_of", args({{"conv", conv}})));
  // A reply that is no array becomes an empty list, so that callers can loop or search without a
  // check of their own.
  return v.is_array() ? v.as_array() : std::vector<json::Value>{};
}

// The `auth` argument carries the user's name, and the answer is the new device's id, which the
// list of devices shows later on.
std::string register_by_command(RealDevice& d, const char* user, const char* name) {
  return json_text(d.invoke("register", args({{"auth", user}, {"name", name}})));
}

// One long story in which the sections lean on each other. Bob's verification is what the trust
// document carries over, the messages sent before the laptop registers are what its history must
// bring, and the desk device has to remain on the account to approve, remove and rotate. Moving a
// section means moving what it leaves behind for the later ones.
TEST(TrustCommandsEndToEnd, ApprovalTrustHistoryRemovalRecoveryAndResume) {
  RealCoreShells net;

  // ---- approval
  RealDevice& a1 = net.device();
  // The phrase has to be in place before registration, because this first device is expected to
  // hand out exactly this code afterwards.
  a1.state()->recovery.set(crypto::SecretString(kPhrase));
  const std::string a1_id = register_by_command(a1, "alice", "desk");
  ASSERT_FALSE(a1_id.empty());
  EXPECT_EQ(a1.invoke("take_recovery_code"), (ReplyOutcome{true, json::to_text(std::string(kPhrase))}))
      << "the first device keeps its code";
  EXPECT_EQ(a1.invoke("is_first_device"), (ReplyOutcome{true, "true"}));
  EXPECT_EQ(a1.invoke("is_approved"), (ReplyOutcome{true, "true"}));
  EXPECT_EQ(a1.invoke("posture"), (ReplyOutcome{true, R"("default")"}));
  EXPECT_EQ(a1.invoke("connection_closed"), (ReplyOutcome{true, "false"}));
  const std::string a1_fp = json_text(a1.invoke("fingerprint"));
  EXPECT_EQ(a1_fp.size(), 16u);
  // Asking again must give the same fingerprint.
  EXPECT_EQ(json_text(a1.invoke("fingerprint")), a1_fp);

  RealDevice& bob = net.first_device("bob");
  const std::string dm = json_text(a1.invoke("open_dm", args({{"peer", "bob"}, {"workspaceId", kWorkspace}})));
  ASSERT_TRUE(dm.starts_with("dm:")) << dm;

  // ---- trust, in the DM of alice and bob
  std::optional<MemberTrust> b;
  // The lambda stores each attempt in `b`, so the row that ends the wait is the one looked at
  // below.
  ASSERT_TRUE(a1.settle([&] { return (b = trust_of(a1, dm, "bob")).has_value(); })) << "bob's attestation never came";
  EXPECT_EQ(b->status, "unverified");
  json::Value gate = json_of(a1.invoke("send_gate", args({{"conv", dm}})));
  EXPECT_EQ(json::to_text(member(gate, "clear")), "false");
  // Acknowledging opens the gate without verifying anybody: bob's device still reads as not
  // verified further down.
  EXPECT_EQ(a1.invoke("acknowledge_send", args({{"conv", dm}})), kNull);
  EXPECT_EQ(a1.invoke("send_gate", args({{"conv", dm}})), (ReplyOutcome{true, R"({"clear":true,"attention":[]})"}))
      << "acknowledged: the unverified member no longer holds up sending";

  std::vector<json::Value> devices = member_devices(a1, dm);
  const auto bob_row = std::find_if(devices.begin(), devices.end(),
                                    [&](const json::Value& v) { return text_of(v, "deviceId") == bob.device_id(); });
  ASSERT_NE(bob_row, devices.end());
  const std::string bob_fp = text_of(*bob_row, "fingerprint");
  EXPECT_EQ(json::to_text(member(*bob_row, "verified")), "false");
  EXPECT_EQ(a1.invoke("mark_verified", args({{"deviceId", bob.device_id()}, {"fingerprint", bob_fp}})), kNull);
  // The row's verdict as "verified changed", for the same fingerprint.
  auto marks_of_bob = [&] {
    for (const json::Value& v : member_devices(a1, dm)) {
      if (text_of(v, "deviceId") != bob.device_id()) continue;
      EXPECT_EQ(text_of(v, "fingerprint"), bob_fp);
      return json::to_text(member(v, "verified")) + " " + json::to_text(member(v, "changed"));
    }
    // A text that no expectation uses, so a missing row shows up as a plain mismatch.
    return std::string("none");
  };
  EXPECT_EQ(marks_of_bob(), "true false");
  // The call is accepted although "0000" is not the device's fingerprint. The row goes on showing
  // the real one, and because the two differ it turns from "true false" to "false true": no longer
  // verified, and changed.
  EXPECT_EQ(a1.invoke("mark_verified", args({{"deviceId", bob.device_id()}, {"fingerprint", "0000"}})), kNull);
  EXPECT_EQ(marks_of_bob(), "false true");

  // Compared with what bob's own device says about itself, so the value is checked against a
  // source other than alice's records.
  EXPECT_EQ(json_text(a1.invoke("verify_user", args({{"userId", "bob"}}))), json_text(bob.invoke("fingerprint")));
  json::Value trust = json_of(a1.invoke("conversation_trust", args({{"conv", dm}})));
  // The list includes the asking user too, here after bob. The size is asserted because the lines
  // below index into it.
  ASSERT_TRUE(trust.is_array() && trust.as_array().size() == 2u) << json::to_text(trust);
  EXPECT_EQ(text_of(trust.as_array()[0], "userId"), "bob");
  EXPECT_EQ(text_of(trust.as_array()[0], "status"), "verified");
  EXPECT_EQ(json::to_text(member(trust.as_array()[1], "isSelf")), "true");

  // Distrust outweighs both the earlier acknowledgement and the verification, and the gate closes
  // again.
  EXPECT_EQ(a1.invoke("set_user_distrusted", args({{"userId", "bob"}, {"distrusted", true}})), kNull);
  gate = json_of(a1.invoke("send_gate", args({{"conv", dm}})));
  EXPECT_EQ(json::to_text(member(gate, "clear")), "false");
  ASSERT_EQ(member(gate, "attention").as_array().size(), 1u) << json::to_text(gate);
  EXPECT_EQ(text_of(member(gate, "attention").as_array()[0], "status"), "distrusted");
  // Sending is refused by the command itself, with the id of the user in the way after the colon,
  // so the gate holds even if the page never asks send_gate.
  EXPECT_EQ(a1.invoke("send_message", args({{"conv", dm}, {"body", "held"}})), (ReplyOutcome{false, "trust_gate:bob"}));
  EXPECT_EQ(a1.invoke("set_user_distrusted", args({{"userId", "bob"}, {"distrusted", false}})), kNull);
  // With the mark taken back the gate is clear at once; no second acknowledge_send is needed.
  EXPECT_EQ(a1.invoke("send_gate", args({{"conv", dm}})), (ReplyOutcome{true, R"({"clear":true,"attention":[]})"}));

  EXPECT_EQ(a1.invoke("set_device_distrusted",
                      args({{"userId", "bob"}, {"deviceId", bob.device_id()}, {"distrusted", true}})),
            kNull);
  auto after = trust_of(a1, dm, "bob");
  ASSERT_TRUE(after);
  // Distrusting a device leaves the status of its user alone. Only the device's own mark and
  // gates_send show it, so a caller that looks at the status alone would miss it.
  EXPECT_EQ(after->status, "verified");
  EXPECT_TRUE(after->gates_send) << "a distrusted device would receive what is sent";
  ASSERT_EQ(after->devices.size(), 1u);
  EXPECT_TRUE(after->devices[0].is_distrusted);
  EXPECT_EQ(a1.invoke("set_device_distrusted",
                      args({{"userId", "bob"}, {"deviceId", bob.device_id()}, {"distrusted", false}})),
            kNull);

  // Messages this device holds before its second device exists.
  const std::string early = json_text(a1.invoke("send_message", args({{"conv", dm}, {"body", "before the laptop"}})));
  const std::string ch = json_text(a1.invoke("create_channel", args({{"name", "notes"}, {"workspaceId", kWorkspace}})));
  // Two messages in two conversations, for the two ways history travels: `early` has to arrive by
  // the push from a1, `note` after a2 asks for it.
  const std::string note = json_text(a1.invoke("send_message", args({{"conv", ch}, {"body", "a note to self"}})));

  // ---- a second device asks and is approved
  RealDevice& a2 = net.device();
  // Registered under the same user, so the account already has a device and this one has to wait
  // for approval.
  const std::string a2_id = register_by_command(a2, "alice", "laptop");
  ASSERT_FALSE(a2_id.empty());
  EXPECT_EQ(a2.invoke("is_approved"), (ReplyOutcome{true, "false"}));
  EXPECT_EQ(a2.invoke("is_first_device"), (ReplyOutcome{true, "false"}));
  EXPECT_EQ(a2.invoke("request_approval"), kNull);
  // Matching the device id as well as the kind passes over other events that arrive in the
  // meantime.
  auto asked = a1.poll_until([&](const json::Value& e) { return kind_of(e) == "approval" && text_of(e, "deviceId") == a2_id; });
  ASSERT_TRUE(asked) << "no approval request reached the first device";
  const std::string request = args({{"requestId", text_of(*asked, "requestId")}});
  EXPECT_EQ(a1.invoke("approve", request), kNull);
  // An approval uses up its request, so the same request id is unknown the second time.
  EXPECT_EQ(a1.invoke("approve", request), (ReplyOutcome{false, "not found"}));
  // Awaited before is_approved is asked, because the news has to travel to a2 first.
  EXPECT_TRUE(a2.poll_until([](const json::Value& e) { return kind_of(e) == "approved"; })) << "never told";
  EXPECT_EQ(a2.invoke("is_approved"), (ReplyOutcome{true, "true"}));
  json::Value mine = json_of(a1.invoke("list_my_devices"));
  ASSERT_TRUE(mine.is_array() && mine.as_array().size() == 2u) << json::to_text(mine);
  EXPECT_EQ(text_of(mine.as_array()[0], "deviceId"), a1_id);
  EXPECT_EQ(text_of(mine.as_array()[1], "deviceId"), a2_id);
  EXPECT_EQ(json::to_text(member(mine.as_array()[0], "current")), "true");

  // ---- the trust document on both devices
  const std::string exported = json_text(a1.invoke("export_trust"));
  EXPECT_EQ(a2.invoke("import_trust", args({{"blob", exported}})), kNull);
  EXPECT_EQ(a1.invoke("sync_trust"), kNull);
  const TrustDoc on_a1 = parse_trust_doc(std::string_view(exported));
  const TrustDoc on_a2 = parse_trust_doc(std::string_view(json_text(a2.invoke("export_trust"))));
  const UserTrust bob_on_a1 = find_user_trust(on_a1.users, "bob");
  // Without a fingerprint here, the comparison below would also hold for two documents that both
  // lack one.
  ASSERT_TRUE(bob_on_a1.verified_fp.value);
  EXPECT_EQ(find_user_trust(on_a2.users, "bob").verified_fp, bob_on_a1.verified_fp);
  EXPECT_EQ(find_user_trust(on_a2.users, "bob").distrusted, bob_on_a1.distrusted);

  // ---- history: pushed to the new device, and asked for by it
  ASSERT_TRUE(a2.settle([&] {
    a1.drain(std::chrono::milliseconds(20));
    return has_conversation(a2, dm) && has_conversation(a2, ch);
  })) << "the new device was never brought into the conversations";
  // Joining a conversation brings no older messages. This has to be checked before the transfer,
  // which is what delivers `early`.
  EXPECT_FALSE(has_message(a2, dm, early));
  // Zero for maxPerConv does not mean "no messages": `early` is expected to come with both limits
  // at 0.
  EXPECT_EQ(a1.invoke("transfer_history", args({{"deviceId", a2_id}, {"maxPerConv", 0}, {"sinceMs", 0}})), kNull);
  EXPECT_TRUE(a2.settle([&] { return has_message(a2, dm, early); })) << "the bundle never came";
  EXPECT_EQ(a2.invoke("request_history", args({{"conv", ch}})), kNull);
  EXPECT_TRUE(a2.settle([&] {
    a1.drain(std::chrono::milliseconds(20));
    return has_message(a2, ch, note);
  })) << "the asked history never came";

  // ---- removal
  const auto removed = a1.invoke("remove_device", args({{"deviceId", a2_id}}));
  // Asserted first because std::stoul throws on a body that does not begin with a number, as an
  // error text would.
  ASSERT_TRUE(removed.ok) << removed.body;
  EXPECT_GE(std::stoul(removed.body), 1u);
  mine = json_of(a1.invoke("list_my_devices"));
  ASSERT_TRUE(mine.is_array() && mine.as_array().size() == 1u) << json::to_text(mine);
  EXPECT_EQ(a1.invoke("remove_device", args({{"deviceId", a2_id}})), (ReplyOutcome{false, "not found"}));
  EXPECT_EQ(a1.invoke("remove_device", args({{"deviceId", bob.device_id()}})), (ReplyOutcome{false, "not found"}))
      << "another user's device is no device of this account";

  // ---- recovery: a new phrase, then a third device approves itself with it
  auto services = a1.shell().app().state.get<ProfileServices>();
  ASSERT_TRUE(services);
  const crypto::SecretString db_key = a1.state()->db_key_text();
  // The database key goes into the key store under the active profile before the rotation, and the
  // recovery file is then expected to hold this same key.
  ASSERT_TRUE(native::store_db_key(services->keys, a1.state()->active_profile_id(), std::string_view(db_key)));
  const std::string phrase = json_text(a1.invoke("rotate_recovery_key"));
  EXPECT_NE(phrase, kPhrase);
  // Opens the file on disk with the new phrase, which shows that the local copy was sealed anew
  // and not just the backup at the server.
  auto opened = native::unwrap_sidecar_key(phrase, testing::slurp(a1.state()->recovery_key_path()));
  ASSERT_TRUE(opened);
  EXPECT_EQ(std::string_view(*opened), std::string_view(db_key));
  // An answered request after it: the server has taken the resealed backup, which awaits no answer.
  EXPECT_TRUE(a1.invoke("list_my_devices").ok);

  RealDevice& a3 = net.device();
  ASSERT_FALSE(register_by_command(a3, "alice", "tablet").empty());
  EXPECT_EQ(a3.invoke("is_approved"), (ReplyOutcome{true, "false"}));
  // No other device takes part: the new phrase alone turns this device from waiting to approved.
  EXPECT_EQ(a3.invoke("recover_approve", args({{"phrase", phrase}})), kNull) << "the backup was resealed";
  EXPECT_EQ(a3.invoke("is_approved"), (ReplyOutcome{true, "true"}));

  // ---- sign-out, resume and the connection
  EXPECT_EQ(a1.invoke("sign_out"), kNull);
  // After a sign-out a plain resume finds nothing to go on with and answers null, and so does
  // resumed_device. Only resume_after_auth brings the session back, and from then on
  // resumed_device repeats its reply.
  EXPECT_EQ(a1.invoke("resume"), kNull);
  EXPECT_EQ(a1.invoke("resumed_device"), kNull);
  const auto snapshot = a1.invoke("resume_after_auth");
  ASSERT_TRUE(snapshot.ok) << snapshot.body;
  // The same id as before: signing out and back in does not make a new device.
  EXPECT_EQ(text_of(json_of(snapshot), "deviceId"), a1_id);
  EXPECT_EQ(a1.invoke("resumed_device"), snapshot);
  EXPECT_EQ(a1.invoke("reconnect"), kNull);
  EXPECT_EQ(a1.invoke("connection_closed"), (ReplyOutcome{true, "false"}));
}

}  // namespace
}  // namespace velnor::desktop::trust_flows
