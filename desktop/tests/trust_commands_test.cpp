/*
 * Runs the trust commands by name through tables of cases and compares the replies as exact text.
 * A row gives the command, its JSON arguments, what the core is to answer, the expected reply and,
 * where a command gets through, a reader of the sent command's fields with their expected JSON.
 * Rows with nullptr for the core's answer are those whose arguments are refused. The last test
 * uses a shell without a server to show which check comes first.
 */
#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace velnor::desktop::testing;
namespace c = velnor::commands;

// Has to stay in step with kBobJson, which is this member's expected text. `acknowledged` and
// `isSelf` are not set here, and the text expects both as false.
MemberTrust distrusted_member() {
  MemberTrust m;
  m.user_id = "bob";
  m.identity_fp = "00aa11bb22cc33dd";
  m.attribution_verified = true;
  m.status = "distrusted";
  m.gates_send = true;
  m.devices = {::velnor::DeviceTrust{"bob-1", "0011223344556677", true}};
  return m;
}

// Key order is part of the expectation, since replies are compared as text. The same object
// appears inside the `attention` list of send_gate and directly in the list of conversation_trust.
constexpr const char* kBobJson =
    R"({"userId":"bob","identityFp":"00aa11bb22cc33dd","attributionVerified":true,"status":"distrusted",)"
    R"("acknowledged":false,"isSelf":false,"gatesSend":true,)"
    R"("devices":[{"deviceId":"bob-1","leafFp":"0011223344556677","isDistrusted":true}]})";

TEST(TrustCommands, UserAndDeviceDistrust) {
  // The members named here are read from the sent command in this order, and the row's last column
  // is the JSON array they form, such as `["bob",true]`.
  const auto user = fields<&c::SetUserDistrusted::user_id, &c::SetUserDistrusted::distrusted>();
  const auto device = fields<&c::SetDeviceDistrusted::user_id, &c::SetDeviceDistrusted::device_id,
                             &c::SetDeviceDistrusted::distrusted>();
  // An empty user id passes through to the core, so this layer checks presence and type but not
  // content. Types are not converted: the text "true" is refused where a boolean is expected.
  const CoreCase cases[] = {
      {"set_user_distrusted", R"({"userId":"bob","distrusted":true})", succeeds(), {true, "null"}, user,
       R"(["bob",true])"},
      {"set_user_distrusted", R"({"userId":"","distrusted":false})", succeeds(), {true, "null"}, user,
       R"(["",false])"},
      {"set_user_distrusted", R"({"userId":"bob","distrusted":"true"})", nullptr,
       {false, R"(invalid args `distrusted` for command `set_user_distrusted`: invalid type: string "true", expected a boolean)"}},
      {"set_user_distrusted", R"({"distrusted":true})", nullptr,
       {false, "command set_user_distrusted missing required key userId"}},
      {"set_device_distrusted", R"({"userId":"bob","deviceId":"bob-1","distrusted":true})", succeeds(),
       {true, "null"}, device, R"(["bob","bob-1",true])"},
      // The user id is read first, then the device id.
      {"set_device_distrusted", R"({"userId":"bob","distrusted":true})", nullptr,
       {false, "command set_device_distrusted missing required key deviceId"}},
      {"set_device_distrusted", R"({"userId":7,"distrusted":true})", nullptr,
       {false, "invalid args `userId` for command `set_device_distrusted`: invalid type: integer `7`, expected a string"}},
  };
  run_cases(cases);
}

TEST(TrustCommands, GateAndMemberTrustAnswerTheirRecords) {
  const auto gate = fields<&c::SendGate::conv>();
  const auto trust = fields<&c::ConversationTrust::conv>();
  // The core's records are turned into JSON and its error text is passed on unchanged. send_gate
  // answers an object with `clear` and `attention`, while conversation_trust answers a bare list,
  // `[]` when there are no members.
  const CoreCase cases[] = {
      {"send_gate", R"({"conv":"dm:1"})", answers(SendGateState{true, {}}), {true, R"({"clear":true,"attention":[]})"},
       gate, R"(["dm:1"])"},
      {"send_gate", R"({"conv":"dm:1"})", answers(SendGateState{false, {distrusted_member()}}),
       {true, std::string(R"({"clear":false,"attention":[)") + kBobJson + "]}"}, gate, R"(["dm:1"])"},
      {"send_gate", R"({"conv":"open:1"})", fails("not found"), {false, "not found"}, gate, R"(["open:1"])"},
      {"send_gate", "{}", nullptr, {false, "command send_gate missing required key conv"}},
      {"conversation_trust", R"({"conv":"dm:1"})", answers(std::vector<MemberTrust>{distrusted_member()}),
       {true, std::string("[") + kBobJson + "]"}, trust, R"(["dm:1"])"},
      {"conversation_trust", R"({"conv":"dm:1"})", answers(std::vector<MemberTrust>{}), {true, "[]"}, trust,
       R"(["dm:1"])"},
      {"acknowledge_send", R"({"conv":"dm:1"})", succeeds(), {true, "null"}, fields<&c::AcknowledgeSend::conv>(),
       R"(["dm:1"])"},
  };
  run_cases(cases);
}

TEST(TrustCommands, DocumentVerificationAndRemoval) {
  // Arguments reach the core as given: " bob " keeps its spaces, and a blob that is not JSON is
  // passed on because it is still a string, while the object `{}` is refused. Commands without
  // fields are expected as `[]`, even when the page sends a key they do not know, as sync_trust
  // shows. The number remove_device gets back is answered bare, as `3`.
  const CoreCase cases[] = {
      // The document's text is answered as one JSON string, escaped, never as an object.
      {"export_trust", "{}", answers(R"({"version":1,"users":{}})"), {true, R"("{\"version\":1,\"users\":{}}")"},
       sent_once<c::ExportTrust>(), "[]"},
      {"import_trust", R"({"blob":"not json"})", succeeds(), {true, "null"}, fields<&c::ImportTrust::blob>(),
       R"(["not json"])"},
      {"import_trust", R"({"blob":{}})", nullptr,
       {false, "invalid args `blob` for command `import_trust`: invalid type: map, expected a string"}},
      {"sync_trust", R"({"ignored":1})", succeeds(), {true, "null"}, sent_once<c::SyncTrust>(), "[]"},
      {"verify_user", R"({"userId":" bob "})", answers("00aa11bb22cc33dd"), {true, R"("00aa11bb22cc33dd")"},
       fields<&c::VerifyUser::user_id>(), R"([" bob "])"},
      {"verify_user", R"({"userId":""})", fails("no verified device attestation is known for this user yet"),
       {false, "no verified device attestation is known for this user yet"}, fields<&c::VerifyUser::user_id>(),
       R"([""])"},
      {"members_of", R"({"conv":"dm:1"})",
       answers(std::vector<c::MemberDevice>{{"a-1", "0011223344556677", true, false}, {"b-1", "8899", false, true}}),
       {true,
        R"([{"deviceId":"a-1","fingerprint":"0011223344556677","verified":true,"changed":false},)"
        R"({"deviceId":"b-1","fingerprint":"8899","verified":false,"changed":true}])"},
       fields<&c::MembersOf::conv>(), R"(["dm:1"])"},
      {"mark_verified", R"({"deviceId":"b-1","fingerprint":""})", succeeds(), {true, "null"},
       fields<&c::MarkVerified::device_id, &c::MarkVerified::fingerprint>(), R"(["b-1",""])"},
      {"mark_verified", R"({"fingerprint":"ab"})", nullptr,
       {false, "command mark_verified missing required key deviceId"}},
      {"remove_device", R"({"deviceId":"a-2"})", answers(std::uint32_t{3}), {true, "3"},
       fields<&c::RemoveDevice::device_id>(), R"(["a-2"])"},
      {"remove_device", R"({"deviceId":"a-9"})", fails("not found"), {false, "not found"},
       fields<&c::RemoveDevice::device_id>(), R"(["a-9"])"},
  };
  run_cases(cases);
}

TEST(TrustCommands, WithoutAServer) {
  // The first call has good arguments and so gets as far as the missing server. The second lacks
  // its key and is told about that instead, although there is no server for it either.
  FakeCoreShell s;
  EXPECT_EQ(s.invoke("send_gate", R"({"conv":"dm:1"})"),
            (platform::ReplyOutcome{false, "no server configured — set your server URL first"}));
  // The arguments are checked first.
  EXPECT_EQ(s.invoke("remove_device", "{}"),
            (platform::ReplyOutcome{false, "command remove_device missing required key deviceId"}));
}

}  // namespace
}  // namespace velnor::desktop
