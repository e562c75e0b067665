/*
 * Drives the account, registration and recovery commands through a shell and compares the exact
 * reply, the commands the core received and the state left behind. Commands that only pass values
 * on are rows for run_cases; those that also change state use a FakeCoreShell, whose core answers
 * from replies queued before the call, in the order the command will ask. Tests of a profile
 * without a server use a SetupShell. Small helpers read the signed-out marker and the recovery
 * slot directly, because a reply does not show them.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/session/session_commands.h"
#include "desktop/tests/core_command_cases.h"
#include "native/sqlcipher/db_key.h"
#include "native/sqlcipher/profile_db.h"

namespace velnor::desktop {
namespace {

using namespace velnor::desktop::testing;
using platform::ReplyOutcome;
namespace c = velnor::commands;

// Only the id and the current flag differ between devices. `online` is left at its default, which
// the expected text shows as false, and the negative time checks that the sign survives.
proto::DeviceInfo listed_device(std::string id, bool current) {
  proto::DeviceInfo d;
  d.device_id = std::move(id);
  d.name = "desk";
  d.current = current;
  d.last_seen_ms = -5;
  d.approved = true;
  d.platform = "linux";
  d.self_group = "self:1";
  d.self_group_size = 2;
  return d;
}

TEST(AccountCommands, DevicesAndApproval) {
  proto::MyDeviceList two{{listed_device("a-1", true), listed_device("a-2", false)}, true};
  // Holds the part of an element after `current`, closing brace included, so that the two expected
  // elements differ only in id and current flag.
  const std::string rest =
      R"("lastSeenMs":-5,"online":false,"approved":true,"platform":"linux","selfGroup":"self:1",)"
      R"("selfGroupSize":2,"selfGroupsKnown":true})";
  const std::string both = R"([{"deviceId":"a-1","name":"desk","current":true,)" + rest +
                           R"(,{"deviceId":"a-2","name":"desk","current":false,)" + rest + "]";
  // A row gives the command, its arguments, the core's scripted answer, the expected reply and,
  // where something is sent, what the core must have received. A nullptr script marks arguments
  // refused before the core is asked: an empty requestId still goes to the core, which answers
  // "not found", but null is turned away here.
  const CoreCase cases[] = {
      {"list_my_devices", "{}", answers(proto::MyDeviceList{{}, true}), {true, "[]"}, sent_once<c::ListMyDevices>(), "[]"},
      // The list's flag is repeated on every element.
      {"list_my_devices", "{}", answers(two), {true, both},
       sent_once<c::ListMyDevices>(), "[]"},
      {"list_my_devices", "{}", fails("transport error: closed awaiting list my devices"),
       {false, "transport error: closed awaiting list my devices"}, sent_once<c::ListMyDevices>(), "[]"},
      {"approve", R"({"requestId":""})", fails("not found"), {false, "not found"},
       fields<&c::ApproveDevice::request_id>(), R"([""])"},
      {"approve", R"({"requestId":null})", nullptr,
       {false, "invalid args `requestId` for command `approve`: invalid type: unit value, expected a string"}},
      {"create_self_group", "{}", answers("self:0f"), {true, R"("self:0f")"}, sent_once<c::CreateSelfGroup>(), "[]"},
      {"request_approval", "{}", succeeds(), {true, "null"}, sent_once<c::RequestApproval>(), "[]"},
      {"fingerprint", "{}", answers("0011223344556677"), {true, R"("0011223344556677")"}, sent_once<c::Fingerprint>(), "[]"},
      {"posture", "{}", answers("compliance"), {true, R"("compliance")"}, sent_once<c::Posture>(), "[]"},
      {"self_role", "{}", answers("member"), {true, R"("member")"}, sent_once<c::SelfRole>(), "[]"},
      {"connection_closed", "{}", answers(true), {true, "true"}, sent_once<c::ConnectionClosed>(), "[]"},
      {"is_approved", "{}", answers(false), {true, "false"}, sent_once<c::IsApproved>(), "[]"},
      {"is_first_device", "{}", answers(true), {true, "true"}, sent_once<c::IsFirstDevice>(), "[]"},
      {"reconnect", "{}", fails("reconnect timed out — the server is still unreachable"),
       {false, "reconnect timed out — the server is still unreachable"}, sent_once<c::Reconnect>(), "[]"},
  };
  run_cases(cases);
}

// maxPerConv is a u32, so 0 and 4294967295 pass while -1 and 4294967296 are invalid values; 2.5 is
// an invalid type instead. sinceMs is an i64, so -1 passes there and only the fraction is refused.
TEST(AccountCommands, HistoryTransferLimits) {
  const auto transfer =
      fields<&c::TransferHistory::device_id, &c::TransferHistory::max_per_conv, &c::TransferHistory::since_ms>();
  const CoreCase cases[] = {
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":0,"sinceMs":-1})", succeeds(), {true, "null"}, transfer,
       R"(["a-2",0,-1])"},
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":4294967295,"sinceMs":0})", fails("unauthorized"),
       {false, "unauthorized"}, transfer, R"(["a-2",4294967295,0])"},
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":-1,"sinceMs":0})", nullptr,
       {false, "invalid args `maxPerConv` for command `transfer_history`: invalid value: integer `-1`, expected u32"}},
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":4294967296,"sinceMs":0})", nullptr,
       {false,
        "invalid args `maxPerConv` for command `transfer_history`: invalid value: integer `4294967296`, expected u32"}},
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":2.5,"sinceMs":0})", nullptr,
       {false,
        "invalid args `maxPerConv` for command `transfer_history`: invalid type: floating point `2.5`, expected u32"}},
      {"transfer_history", R"({"deviceId":"a-2","maxPerConv":1,"sinceMs":1.5})", nullptr,
       {false, "invalid args `sinceMs` for command `transfer_history`: invalid type: floating point `1.5`, expected i64"}},
      {"request_history", R"({"conv":"dm:1"})", succeeds(), {true, "null"}, fields<&c::RequestHistory::conv>(),
       R"(["dm:1"])"},
  };
  run_cases(cases);
}

// The shell neither trims nor changes case: two leading spaces, one trailing space and the capital
// must reach the core. An empty phrase is sent as well, and only a missing key is refused here.
TEST(AccountCommands, PhrasesGoThroughAsReceived) {
  const CoreCase cases[] = {
      {"backup_identity", R"({"phrase":"  Alpha beta "})", succeeds(), {true, "null"},
       fields<&c::BackupIdentity::phrase>(), R"(["  Alpha beta "])"},
      {"recover_approve", R"({"phrase":""})", fails("no recovery backup on the server for this account"),
       {false, "no recovery backup on the server for this account"}, fields<&c::RecoverApprove::phrase>(), R"([""])"},
      {"recover_approve", "{}", nullptr, {false, "command recover_approve missing required key phrase"}},
      {"backup_identity", R"({"phrase":"  Alpha beta "})", fails("transport error: not connected"),
       {false, "transport error: not connected"}, fields<&c::BackupIdentity::phrase>(), R"(["  Alpha beta "])"},
  };
  ::testing::internal::CaptureStderr();
  run_cases(cases);
  // The last row makes the core fail with this phrase in hand, so the failure path is covered too.
  // Reading the captured text also ends the capture, which has to happen before another one
  // starts.
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("Alpha"), std::string::npos) << "no phrase on a line";
}

// ---- registration, resume and the signed-out marker

void mark_signed_out(FakeCoreShell& s, std::string_view value) {
  // A failed ASSERT leaves only this helper; the test is marked as failed but runs on. The macro
  // also requires the void return type.
  ASSERT_TRUE(put_profile_meta(s.state(), kSignedOutKey, value));
}

// Keeps the cases apart: "no database" when the profile has none, nullopt when the key is absent
// or cannot be read, and otherwise the stored text, which is empty after a sign-in.
std::optional<std::string> signed_out_value(FakeCoreShell& s) {
  auto db = s.state().core_handle();
  if (!db) return "no database";
  auto got = native::meta_get(**db, kSignedOutKey);
  if (!got || !*got) return std::nullopt;
  return std::string((*got)->begin(), (*got)->end());
}

// Copies the code out without emptying the slot, unlike take_recovery_code, so a test can look at
// it and still take it later.
std::optional<std::string> recovery_slot(FakeCoreShell& s) {
  return s.state().recovery.with([](const std::optional<crypto::SecretString>& code) -> std::optional<std::string> {
    if (!code) return std::nullopt;
    return std::string(code->data(), code->size());
  });
}

// The three snapshot requests answer a small profile.
void answer_snapshots(FakeCore& core) {
  // These handlers answer by command type for as long as the core lives. A queued reply is used
  // before them, which lets a test make one snapshot step fail although its handler is set.
  core.on<c::ListConversationOrder>([](const auto&) -> CommandResult<c::ListConversationOrder> {
    return std::vector<std::string>{"dm:1"};
  });
  core.on<c::ConversationMetaSnapshot>([](const auto&) -> CommandResult<c::ConversationMetaSnapshot> {
    return c::MetaSnapshot{"ann", {}, {}};
  });
  core.on<c::CachedWorkspaces>([](const auto&) -> CommandResult<c::CachedWorkspaces> {
    return CommandResult<c::CachedWorkspaces>{};  // no workspace list
  });
}

// Joins the device id answered to the resume with the three snapshot answers above; the missing
// workspace list appears as null, not as an empty array.
constexpr const char* kSnapshotJson =
    R"({"deviceId":"dev-1","conversations":["dm:1"],"selfUser":"ann","metas":[],"displayNames":{},"workspaces":null})";

// On a first device, registration runs in three steps: submit the credential, ask whether this is
// the first device, then send the identity backup sealed under the phrase in the recovery slot.
TEST(RegistrationCommands, FirstDeviceBacksUpTheIdentityAndKeepsTheCode) {
  FakeCoreShell s;
  s.state().recovery.set(crypto::SecretString("alpha beta gamma"));
  mark_signed_out(s, "1");
  // One reply for each step, in sending order: the device id, the yes to the first-device question
  // and the plain success of the backup.
  s.core().reply(std::string("dev-1"));
  s.core().reply(true);
  s.core().reply();
  EXPECT_EQ(s.invoke("register", R"({"auth":"token-1","name":"desk"})"), (ReplyOutcome{true, R"("dev-1")"}));
  EXPECT_EQ(s.core().kinds(), (std::vector<CommandKind>{CommandKind::SubmitRegistration, CommandKind::IsFirstDevice,
                                                         CommandKind::Register}));
  EXPECT_EQ(s.core().sent<c::SubmitRegistration>().auth, "token-1");
  EXPECT_EQ(s.core().sent<c::SubmitRegistration>().name, "desk");
  EXPECT_EQ(s.core().sent<c::Register>().phrase, "alpha beta gamma");
  // The marker is overwritten with an empty text, not removed; a removed key would read as nullopt
  // here.
  EXPECT_EQ(signed_out_value(s), "");
  // The backup uses the code without taking it from the slot, so the interface can still fetch it
  // once to show the user.
  EXPECT_EQ(s.invoke("take_recovery_code"), (ReplyOutcome{true, R"("alpha beta gamma")"}));
}

// The device is already registered when the backup runs, so a failure there must not turn the
// answer into an error; it becomes one line on stderr.
TEST(RegistrationCommands, AFailedBackupStillAnswersTheIdAndKeepsTheCodeOutOfItsLine) {
  FakeCoreShell s;
  s.state().recovery.set(crypto::SecretString("alpha beta gamma"));
  s.core().reply(std::string("dev-1"));
  s.core().reply(true);
  s.core().fail("transport error: not connected");
  ::testing::internal::CaptureStderr();
  const auto answer = s.invoke("register", R"({"auth":"token-1","name":"desk"})");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(answer, (ReplyOutcome{true, R"("dev-1")"}));
  // Comparing the whole output, not a part of it, also rules out a second line and the code
  // appearing anywhere in it.
  EXPECT_EQ(lines, "register: identity backup failed: transport error: not connected\n");
  EXPECT_EQ(recovery_slot(s), "alpha beta gamma");

  // A closed queue at the backup is no failure of the command either.
  FakeCore& core = s.fresh_core();
  core.reply(std::string("dev-2"));
  core.reply(true);
  // Here the backup gets no reply at all, not even an error, and the answer must still be the new
  // id.
  core.drop();
  EXPECT_EQ(s.invoke("register", R"({"auth":"t","name":"n"})"), (ReplyOutcome{true, R"("dev-2")"}));
}

// Only a first device keeps its code. An unanswered question counts as "not first", so neither
// round sends a backup and both clear the slot.
TEST(RegistrationCommands, FurtherDevicesEmptyTheSlot) {
  FakeCoreShell s;
  // A further device, and a device whose first-device question went unanswered.
  for (bool answered : {true, false}) {
    // Refilled in each round, because the round before emptied it; otherwise the second check
    // would pass without proving anything.
    s.state().recovery.set(crypto::SecretString("alpha beta gamma"));
    FakeCore& core = s.fresh_core();
    core.reply(std::string("dev-2"));
    answered ? core.reply(false) : core.fail("core actor stopped");
    EXPECT_EQ(s.invoke("register", R"({"auth":"t","name":"laptop"})"), (ReplyOutcome{true, R"("dev-2")"}));
    // The two are the registration and the first-device question.
    EXPECT_EQ(core.count(), 2u) << "no identity backup";
    EXPECT_EQ(recovery_slot(s), std::nullopt);
  }
}

// The refusal comes at the first step, so the marker must stay "1" and the code must stay in the
// slot for another attempt.
TEST(RegistrationCommands, ARefusedRegistrationChangesNothing) {
  FakeCoreShell s;
  s.state().recovery.set(crypto::SecretString("alpha beta gamma"));
  mark_signed_out(s, "1");
  s.core().fail("unauthorized");
  const auto answer = s.invoke("register", R"({"auth":"secret-token","name":"desk"})");
  EXPECT_EQ(answer, (ReplyOutcome{false, "unauthorized"}));
  EXPECT_EQ(s.core().count(), 1u) << "no further command";
  EXPECT_EQ(signed_out_value(s), "1");
  EXPECT_EQ(recovery_slot(s), "alpha beta gamma");

  // Argument errors come before anything is sent; the credential never shows in them.
  FakeCore& core = s.fresh_core();
  EXPECT_EQ(s.invoke("register", R"({"auth":"secret-token"})"),
            (ReplyOutcome{false, "command register missing required key name"}));
  // Only the refusal is checked here; the count of 0 then shows that neither malformed call got as
  // far as the core.
  const auto typed = s.invoke("register", R"({"auth":5,"name":"desk"})");
  EXPECT_FALSE(typed.ok);
  EXPECT_EQ(core.count(), 0u);
}

TEST(RegistrationCommands, OnlyExactlyOneMeansSignedOut) {
  FakeCoreShell s;
  ProfileSnapshot cached;
  cached.device_id = "cached";
  // With a snapshot in the cache, resumed_device would have something to answer. Its null
  // therefore proves that the marker is looked at before the cache.
  s.state().store_snapshot(cached);
  mark_signed_out(s, "1");
  for (const char* command : {"resume", "resumed_device", "cached_profile"}) {
    SCOPED_TRACE(command);
    FakeCore& core = s.fresh_core();
    EXPECT_EQ(s.invoke(command), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(core.count(), 0u) << "no core command while signed out";
  }
  // Near misses of "1": the empty text, a trailing space, a doubled digit and a word. Each must
  // count as signed in, so the value has to be compared whole, not by prefix or as a truth value.
  for (const char* value : {"", "0", "1 ", "true", "11"}) {
    SCOPED_TRACE(value);
    mark_signed_out(s, value);
    FakeCore& core = s.fresh_core();
    // An empty optional is the core's answer for a profile without a registration. The single
    // Resume in the list shows that no snapshot request follows it.
    core.reply(std::optional<std::string>{});
    EXPECT_EQ(s.invoke("resume"), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(core.kinds(), (std::vector<CommandKind>{CommandKind::Resume}));
    // A second reply is needed because cached_profile asks the core itself and does not reuse the
    // answer to resume.
    core.reply(std::optional<std::string>{});
    EXPECT_EQ(s.invoke("cached_profile"), (ReplyOutcome{true, "null"}));
  }
  // An absent key: the profile was never signed out.
  {
    FakeCoreShell fresh;
    fresh.core().reply(std::optional<std::string>{});
    EXPECT_EQ(fresh.invoke("resume"), (ReplyOutcome{true, "null"}));
    EXPECT_EQ(fresh.core().count(), 1u);
  }
  // resume on a profile without a registration leaves the cache as it was.
  EXPECT_EQ(s.state().cached_snapshot()->device_id, "cached");
}

TEST(RegistrationCommands, ResumesFillTheCacheAndCachedProfileLeavesIt) {
  FakeCoreShell s;
  mark_signed_out(s, "1");
  // Set once for the whole test, so each later step has to queue only the device id, or the
  // failure it wants.
  answer_snapshots(s.core());
  s.core().reply(std::optional<std::string>("dev-1"));
  EXPECT_EQ(s.invoke("resume_after_auth"), (ReplyOutcome{true, kSnapshotJson}));
  EXPECT_EQ(signed_out_value(s), "") << "signing in again ends the sign-out";
  ASSERT_TRUE(s.state().cached_snapshot());

  // resumed_device answers the cached copy without a core command.
  const std::size_t before = s.core().count();
  EXPECT_EQ(s.invoke("resumed_device"), (ReplyOutcome{true, kSnapshotJson}));
  EXPECT_EQ(s.core().count(), before);

  // cached_profile builds its own snapshot and never touches the cache.
  ProfileSnapshot other;
  other.device_id = "other";
  // An id the core never answers makes both mistakes visible: answering from the cache would show
  // "other", and writing to it would replace "other" with "dev-1".
  s.state().store_snapshot(other);
  s.core().reply(std::optional<std::string>("dev-1"));
  EXPECT_EQ(s.invoke("cached_profile"), (ReplyOutcome{true, kSnapshotJson}));
  EXPECT_EQ(s.state().cached_snapshot()->device_id, "other");

  // Without a cache, resumed_device asks the core; a core that never registered nor resumed answers none.
  s.state().clear_snapshot();
  // The empty answer is not remembered: the next resumed_device asks again, gets the id and fills
  // the cache.
  s.core().reply(std::optional<std::string>{});
  EXPECT_EQ(s.invoke("resumed_device"), (ReplyOutcome{true, "null"}));
  s.core().reply(std::optional<std::string>("dev-1"));
  EXPECT_EQ(s.invoke("resumed_device"), (ReplyOutcome{true, kSnapshotJson}));
  EXPECT_EQ(s.state().cached_snapshot()->device_id, "dev-1");

  // The first failing snapshot step is the answer.
  s.core().reply(std::optional<std::string>("dev-1"));
  // The first entry answers the resume and the second the snapshot request after it, whose error
  // text must come back unchanged.
  s.core().fail("storage error: disk I/O error");
  EXPECT_EQ(s.invoke("resume"), (ReplyOutcome{false, "storage error: disk I/O error"}));
}

TEST(RegistrationCommands, WithoutAServer) {
  SetupShell s(SetupShell::AllCommands{});
  auto o = s.options();
  // The key is supplied in the options so that the profile itself opens; the error below can then
  // come only from the missing server.
  o.keys.db_key = crypto::SecretString("no server key");
  ASSERT_TRUE(s.run(std::move(o)));
  for (const char* command : {"resume", "cached_profile", "resumed_device"}) {
    EXPECT_EQ(s.shell.invoke(command), (ReplyOutcome{false, "no server configured — set your server URL first"}))
        << command;
  }
  EXPECT_EQ(s.shell.invoke("register", R"({"auth":"t","name":"n"})"),
            (ReplyOutcome{false, "no server configured — set your server URL first"}));
}

// ---- the recovery phrase

TEST(RecoveryCommands, RotationWithoutAServerRewritesTheSidecar) {
  SetupShell s(SetupShell::AllCommands{});
  ASSERT_TRUE(s.run());  // a new profile: its key in the credential store, a sidecar under a first phrase
  auto state = s.state();
  const std::filesystem::path sidecar = state->recovery_key_path();
  // Empties the slot as well, so the later check that it holds nothing speaks about the rotation
  // and not about this first phrase.
  const auto first = state->take_recovery_code();
  ASSERT_TRUE(first);

  const auto rotated = s.shell.invoke("rotate_recovery_key");
  ASSERT_TRUE(rotated.ok) << rotated.body;
  // The reply is a JSON text, quotes included, and must be decoded before it can serve as a
  // phrase.
  auto phrase = json::parse(rotated.body);
  ASSERT_TRUE(phrase && phrase->is_string());
  const std::string second = phrase->as_string();
  EXPECT_NE(second, std::string_view(*first));
  const std::string sealed = slurp(sidecar);
  EXPECT_TRUE(native::unwrap_sidecar_key(second, sealed)) << "the new phrase opens the sidecar";
  // The old phrase must stop working. Without this check, a sidecar that both phrases open would
  // go unnoticed.
  EXPECT_FALSE(native::unwrap_sidecar_key(std::string_view(*first), sealed));
  EXPECT_FALSE(state->recovery.get()) << "the new phrase is kept nowhere";

  // With no sidecar at all, a rotation makes one.
  std::filesystem::remove(sidecar);
  EXPECT_TRUE(s.shell.invoke("rotate_recovery_key").ok);
  EXPECT_TRUE(std::filesystem::exists(sidecar));

  // With a core, the identity backup is resealed under the same phrase; its failure is only a line.
  FakeCore core(*state);
  core.reply();
  const auto resealed = s.shell.invoke("rotate_recovery_key");
  ASSERT_TRUE(resealed.ok) << resealed.body;
  // Both sides are JSON text, so equality means that the phrase sent to the core is the very one
  // answered to the user.
  EXPECT_EQ(json::to_text(core.sent<c::BackupIdentity>().phrase), resealed.body);
  core.fail("transport error: not connected");
  ::testing::internal::CaptureStderr();
  const auto unsealed = s.shell.invoke("rotate_recovery_key");
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(unsealed.ok) << unsealed.body;
  EXPECT_EQ(lines, "rotate_recovery_key: identity backup not resealed: transport error: not connected\n");
  // Even when the backup fails, the answered phrase must open the sidecar, or the user would hold
  // a phrase that opens nothing.
  EXPECT_TRUE(native::unwrap_sidecar_key(json::parse(unsealed.body)->as_string(), slurp(sidecar)));
}

TEST(RecoveryCommands, RotationNeedsTheStoredKey) {
  FakeCoreShell s;  // opened through the key variable: the credential store holds nothing
  const auto answer = s.invoke("rotate_recovery_key");
  EXPECT_FALSE(answer.ok);
  // rfind with position 0 tests for a prefix: only the start of the message is fixed, and what
  // follows it may vary.
  EXPECT_EQ(answer.body.rfind("storage error: cannot read db key: ", 0), 0u) << answer.body;
  // The rotation stops at the unreadable key, before it sends a backup or writes a sidecar.
  EXPECT_EQ(s.core().count(), 0u);
  EXPECT_FALSE(std::filesystem::exists(s.state().recovery_key_path()));
}

}  // namespace
}  // namespace velnor::desktop
