// The core command set and the dispatcher's arms, run against the core test doubles.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/settings_ops.h"
#include "core/trust_change.h"
#include "crypto/base64.h"
#include "native/commands/core_commands.h"
#include "native/dispatch/arms.h"
#include "native/dispatch/dispatch_core_command.h"
#include "native/tests/dispatch_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using namespace std::chrono_literals;
using testing::CoreFixture;
using testing::run_op;
using testing::serve;

// Checks the command type itself, its numbering, moves and dropped replies, and then runs commands
// through `serve` against a `CoreFixture`. The fixture's state, store, engine and scripted
// transport are shared by the steps of a test, so a step often prepares what a later one reads.
// Server replies are queued with `on_send` before the command that needs them, and recorded frames
// show what was sent. Expected values are literals in some places and in others the result of
// calling the core function directly.
TEST(CoreCommandSet, NumberingNamesAndTheUnlimitedCommand) {
  const std::vector<std::pair<int, std::string_view>> fixed = {
      {0, "SubmitRegistration"}, {28, "Reconnect"},          {73, "ClosePoll"},
      {74, "CreateNote"},        {147, "ScheduleRecurringMessage"}, {148, "SetScheduledVar"},
      {205, "UserProfiles"},     {219, "ApplyInboundEvent"}, {220, "PollEvents"}};
  for (const auto& [n, name] : fixed) EXPECT_EQ(command_name(static_cast<CommandKind>(n)), name) << n;

  // A payload cannot be built without a reply end, so each command gets a slot; the receiving ends
  // are kept but not read.
  auto [r1, rx1] = actor::make_reply_slot<CommandResult<commands::ApplyInboundEvent>>();
  auto [r2, rx2] = actor::make_reply_slot<CommandResult<commands::PollEvents>>();
  EXPECT_TRUE(CoreCommand(make_payload<commands::ApplyInboundEvent>(std::move(r1))).runs_unlimited());
  EXPECT_FALSE(CoreCommand(make_payload<commands::PollEvents>(std::move(r2))).runs_unlimited());
}

TEST(CoreCommandSet, DiscardedCommandReleasesPayloadAndDropsItsReply) {
  // The receiving end is declared outside the inner block, so it is still there to be asked after
  // the command has been destroyed.
  auto [reply_to, reply] = actor::make_reply_slot<CommandResult<commands::SetScheduledVar>>();
  {
    CoreCommand cmd(make_payload<commands::SetScheduledVar>(std::move(reply_to), std::string("k"), std::string("v")));
    // The move hands over payload and reply end together. Both objects die at the closing brace,
    // and the moved-from one must not settle the reply a second time.
    CoreCommand moved = std::move(cmd);
    EXPECT_EQ(moved.name(), "SetScheduledVar");
  }
  // Dropping the command settles the slot, so a waiting caller is woken and does not hang.
  // `take()` then yields nothing at all, which differs from a reply that carries an error.
  ASSERT_TRUE(reply.ready());
  EXPECT_FALSE(reply.take().has_value());
}

TEST(Dispatch, ImmediateStateArmsAnswerWhileTheLinkIsDown) {
  CoreFixture f;
  // With the link down, an arm that tried to reach the server could not pass unnoticed: the
  // closing checks demand no sent frame and no reconnect.
  f.transport->set_closed(true);
  EXPECT_EQ(serve<commands::ConnectionClosed>(*f.state).value(), true);
  EXPECT_EQ(serve<commands::IsApproved>(*f.state).value(), core_is_approved(*f.state));
  EXPECT_EQ(serve<commands::IsFirstDevice>(*f.state).value(), false);
  EXPECT_EQ(serve<commands::Metrics>(*f.state).value(), CoreMetrics{});
  // Having no device id is a successful answer holding `nullopt`, not an error, and the same goes
  // for the two commands after it.
  EXPECT_EQ(serve<commands::DeviceId>(*f.state).value(), std::nullopt) << "no device id before registration";
  EXPECT_EQ(serve<commands::ResumedDevice>(*f.state).value(), std::nullopt);
  EXPECT_EQ(serve<commands::CachedWorkspaces>(*f.state).value(), std::nullopt);
  EXPECT_EQ(serve<commands::Posture>(*f.state).value(), "default");
  EXPECT_EQ(serve<commands::SelfRole>(*f.state).value(), "member");
  EXPECT_TRUE(serve<commands::UserProfiles>(*f.state).value().empty());
  EXPECT_TRUE(serve<commands::WorkspaceProfiles>(*f.state).value().empty());

  // Before any listing the snapshot is empty but still succeeds; `.value()` would throw on an
  // error.
  auto snapshot = serve<commands::ConversationMetaSnapshot>(*f.state).value();
  EXPECT_EQ(snapshot.self_user_id, "");
  EXPECT_TRUE(snapshot.conversations.empty());

  EXPECT_TRUE(f.transport->sent_frames().empty()) << "none of them talks to the server";
  EXPECT_EQ(f.transport->reconnects(), 0u);
}

TEST(Dispatch, ScheduledVariables) {
  CoreFixture f;
  ASSERT_TRUE(serve<commands::SetScheduledVar>(*f.state, std::string("team"), std::string("red")));
  ASSERT_TRUE(serve<commands::SetScheduledVar>(*f.state, std::string("day"), std::string("Monday")));
  // Writes "team" a second time: the value is replaced, so the list below shows "blue" once and no
  // trace of "red".
  ASSERT_TRUE(serve<commands::SetScheduledVar>(*f.state, std::string("team"), std::string("blue")));
  ASSERT_TRUE(serve<commands::RemoveScheduledVar>(*f.state, std::string("never-set")))
      << "removing an absent key is no error";
  EXPECT_EQ(serve<commands::ScheduledVars>(*f.state).value(),
            (ScheduledVars{{"day", "Monday"}, {"team", "blue"}}));
  // Removes a key that does exist, and the other one must survive.
  ASSERT_TRUE(serve<commands::RemoveScheduledVar>(*f.state, std::string("day")));
  EXPECT_EQ(serve<commands::ScheduledVars>(*f.state).value(), (ScheduledVars{{"team", "blue"}}));
}

TEST(Dispatch, SettingsWritesAnswerTheWholeDocument) {
  CoreFixture f;
  // A second fixture that is never changed supplies the default document to compare with.
  CoreFixture fresh;
  ASSERT_TRUE(serve<commands::SetDefaultLevel>(*f.state, std::string("mentions")));
  // Saved before the refused import, so the test can show afterwards that the failure left the
  // document as it was.
  const std::string changed = serve<commands::ExportUserSettings>(*f.state).value();
  // A document cut off after its first character cannot be parsed.
  auto refused = serve<commands::ImportUserSettings>(*f.state, std::string("{"));
  ASSERT_FALSE(refused) << "an unreadable blob is refused";
  EXPECT_TRUE(refused.error().starts_with(kUnreadableSettingsPrefix)) << refused.error();
  EXPECT_EQ(serve<commands::ExportUserSettings>(*f.state).value(), changed) << "and the document stays";
  ASSERT_TRUE(serve<commands::ImportUserSettings>(*f.state, std::string()))
      << "an empty blob installs the default document and still answers success";
  EXPECT_EQ(serve<commands::ExportUserSettings>(*f.state).value(), core_export_user_settings(*fresh.state));

  // The import above put the document back to its default, so a difference from `fresh` after this
  // step can come from the mute alone.
  auto muted = serve<commands::MuteConversation>(*f.state, std::string("dm:a"), std::optional<std::int64_t>());
  ASSERT_TRUE(muted);
  EXPECT_EQ(*muted, core_export_user_settings(*f.state)) << "the reply is the document after the change";
  EXPECT_NE(*muted, core_export_user_settings(*fresh.state)) << "the mute register was stamped";

  auto sound = serve<commands::SetSoundPrefs>(*f.state, false, std::string("chime"));
  ASSERT_TRUE(sound);
  EXPECT_NE(sound->find("chime"), std::string::npos);

  // The arguments are given in their exact types because `serve` passes them on to the command's
  // payload.
  auto decision = serve<commands::EvaluateNotification>(*f.state, std::string("dm:a"), std::string(), true,
                                                        std::uint16_t{600});
  ASSERT_TRUE(decision);
  // The direct call with the same arguments is the yardstick: the arm must add nothing and mix
  // nothing up.
  EXPECT_EQ(*decision, core_evaluate_notification(*f.state, "dm:a", "", true, 600));
  EXPECT_EQ(serve<commands::ExportTrust>(*f.state).value(), core_export_trust(*f.state));
}

TEST(Dispatch, BlobSealingRoundTripAndCryptoErrors) {
  CoreFixture f;
  const std::vector<std::uint8_t> plain = {'h', 'e', 'l', 'l', 'o'};
  auto sealed = serve<commands::EncryptBlob>(*f.state, plain);
  ASSERT_TRUE(sealed);
  // The three parts travel as base64 text, so they are decoded before their sizes are checked.
  EXPECT_EQ(crypto::base64_decode(sealed->key)->size(), 32u);
  EXPECT_EQ(crypto::base64_decode(sealed->nonce)->size(), 12u);
  // Sealing adds a 16-byte authentication tag: the 5 bytes of "hello" become 21.
  EXPECT_EQ(crypto::base64_decode(sealed->sealed)->size(), plain.size() + 16);
  EXPECT_EQ(serve<commands::DecryptBlob>(*f.state, sealed->key, sealed->nonce, sealed->sealed).value(), plain);

  const std::string short_key = crypto::base64_encode(std::string(16, 'k'));
  const std::string short_nonce = crypto::base64_encode(std::string(8, 'n'));
  struct Case {
    std::string key, nonce, sealed, error;
  };
  // The order of the checks shows here. In the third case both the key and the sealed text are
  // bad, and the key is reported. In the fourth the key and nonce fit, so the unreadable text is
  // reached and gets the same error as a failed decryption. The last case has the right length of
  // 21 bytes, so it is the authentication that fails.
  const std::vector<Case> cases = {
      {short_key, sealed->nonce, sealed->sealed, "crypto error: blob key must be 32 bytes"},
      {sealed->key, short_nonce, sealed->sealed, "crypto error: blob nonce must be 12 bytes"},
      {short_key, sealed->nonce, "%%", "crypto error: blob key must be 32 bytes"},
      {sealed->key, sealed->nonce, "%%", "crypto error: blob decryption failed (wrong key or tampered ciphertext)"},
      {sealed->key, sealed->nonce, crypto::base64_encode(std::string(21, 'x')),
       "crypto error: blob decryption failed (wrong key or tampered ciphertext)"},
  };
  for (const auto& c : cases) {
    auto got = serve<commands::DecryptBlob>(*f.state, c.key, c.nonce, c.sealed);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), c.error);
  }
}

TEST(Dispatch, ReconnectAnswersTheStepsErrorOrItsOwnTimeout) {
  CoreFixture f;
  // Scripts the failure of the next reconnect only; the second attempt below gets its link.
  f.transport->on_reconnect(unexpected(CoreError::transport("IO error: refused")));
  auto refused = serve<commands::Reconnect>(*f.state);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "transport error: IO error: refused") << "the error text, with no prefix of ours";

  // The new link opens but the server never greets it.
  auto stalled = serve<commands::Reconnect>(*f.state, DispatchLimits{.reconnect_timeout = 50ms});
  ASSERT_FALSE(stalled);
  EXPECT_EQ(stalled.error(), "reconnect timed out — the server is still unreachable");
  // Both attempts count: the refused one and the one that opened a link but ran into the 50 ms
  // limit.
  EXPECT_EQ(f.transport->reconnects(), 2u);
}

TEST(Dispatch, TrustDeviceAndConversationOrderArms) {
  CoreFixture f;
  f.store->conversations = {"dm:a", "ch:b"};
  // The order is the store's own, "dm:a" before "ch:b", so the arm does not sort by name.
  EXPECT_EQ(serve<commands::ListConversationOrder>(*f.state).value(), (std::vector<std::string>{"dm:a", "ch:b"}));
  // The distrust arms always answer success.
  EXPECT_TRUE(serve<commands::SetUserDistrusted>(*f.state, std::string("bob"), true));
  EXPECT_TRUE(serve<commands::SetDeviceDistrusted>(*f.state, std::string("bob"), std::string("b1"), false));
  // Nothing is known about "bob" but the distrust marks set above, and verifying needs an
  // attestation, so this arm does report an error.
  EXPECT_EQ(serve<commands::VerifyUser>(*f.state, std::string("bob")).error(),
            "no verified device attestation is known for this user yet");
  // Puts a device into the conversation's group that the trust records have never seen. The send
  // gate is then not clear, and the trust list has one entry, for this one device.
  f.engine->identities["dm:a"] = {"x1"};
  auto gate = serve<commands::SendGate>(*f.state, std::string("dm:a"));
  ASSERT_TRUE(gate);
  EXPECT_FALSE(gate->clear);
  EXPECT_EQ(serve<commands::ConversationTrust>(*f.state, std::string("dm:a"))->size(), 1u);
  EXPECT_TRUE(serve<commands::AcknowledgeSend>(*f.state, std::string("dm:a")));
  // An unreadable trust document still answers success, unlike an unreadable settings document,
  // which is refused with an error.
  EXPECT_TRUE(serve<commands::ImportTrust>(*f.state, std::string("not a document")));
  EXPECT_TRUE(serve<commands::SyncTrust>(*f.state));  // no self group yet: nothing to send

  const proto::DeviceInfo d{"d2", "laptop", false, 7, true, true, "linux", "", 0};
  // The server's list must come back unchanged, including the flag beside the devices.
  f.transport->on_send({testing::frame_of(proto::MyDeviceList{{d}, true})});
  EXPECT_EQ(serve<commands::ListMyDevices>(*f.state).value(), (proto::MyDeviceList{{d}, true}));
}

TEST(Dispatch, ReconnectPublishesTheKeyPackagesOnceGreeted) {
  CoreFixture f;
  // The greeting answers the hello sent on the new link; without it the reconnect step would wait
  // until its timeout.
  f.transport->on_send({testing::frame_of(proto::ServerHello{1, 1, true, "", ""})});
  ASSERT_TRUE(serve<commands::Reconnect>(*f.state));
  ASSERT_EQ(f.transport->sent_frames().size(), 2u);  // the hello, then 5 key packages (no device id: no attestation)
  // `get_if` yields null when the frame holds another kind of request, hence the check before the
  // pointer is used.
  const auto* up = f.transport->sent_frames()[1].request->get_if<proto::PublishKeyPackagesRequest>();
  ASSERT_NE(up, nullptr);
  EXPECT_EQ(up->key_packages.size(), 5u);
  EXPECT_FALSE(up->attestation);
}

TEST(Dispatch, DeviceLifecycleArmsCarryTheirArgumentsAndReplies) {
  CoreFixture f;
  // No stored registration: resume and the cached profile answer absent and send nothing.
  EXPECT_EQ(serve<commands::Resume>(*f.state).value(), std::nullopt);
  EXPECT_EQ(serve<commands::CachedProfile>(*f.state).value(), std::nullopt);
  EXPECT_TRUE(f.transport->sent_frames().empty());

  // Two replies for a single command: registering first exchanges greetings and then sends the
  // registration, and the replies are used up in that order.
  f.transport->on_send({testing::frame_of(proto::ServerHello{1, 1, true, "", ""})});
  f.transport->on_send({testing::frame_of(proto::DeviceRegistered{"d1", "u1", "", false})});
  // The command's answer is the device id from the server's reply. The core now runs as "d1",
  // which the refusal at the end of the test relies on.
  EXPECT_EQ(serve<commands::SubmitRegistration>(*f.state, std::string("tok"), std::string("box")).value(), "d1");
  // Being registered is not the same as being approved: the device has its id but still counts as
  // unapproved.
  EXPECT_FALSE(serve<commands::IsApproved>(*f.state).value());
  EXPECT_TRUE(serve<commands::RequestApproval>(*f.state));  // answers nothing

  const auto group = serve<commands::CreateSelfGroup>(*f.state);
  ASSERT_TRUE(group);
  EXPECT_TRUE(group->starts_with("self:"));
  EXPECT_EQ(serve<commands::ApproveDevice>(*f.state, std::string("r9")).error(), "not found");
  // "d7" joins the group's member list further down, so at this point there is no such member to
  // remove.
  EXPECT_EQ(serve<commands::Offboard>(*f.state, *group, std::string("d7")).error(), "not found");
  EXPECT_TRUE(serve<commands::MarkVerified>(*f.state, std::string("d7"), std::string("ab")));
  // Sets the group's members directly in the test engine, without a real join. Their order decides
  // the positions checked below.
  f.engine->identities[*group] = {"d1", "d7"};
  const auto members = serve<commands::MembersOf>(*f.state, *group);
  ASSERT_TRUE(members);
  ASSERT_EQ(members->size(), 2u);
  EXPECT_EQ((*members)[1].device_id, "d7");
  // "d7" was marked verified with "ab" above, and the identity now found in the group does not
  // match that, so it is flagged as changed.
  EXPECT_TRUE((*members)[1].changed);
  // "d1" is the device this core was registered as, so the removal is refused.
  EXPECT_EQ(serve<commands::RemoveDevice>(*f.state, std::string("d1")).error(),
            "this is the device you're using \u2014 remove it from one of your other devices");
}

TEST(Dispatch, CommandsWithoutTheirOperationSayWhichOneIsMissing) {
  // The refusal every arm falls back on, shown on commands of each reply shape; it sends nothing.
  auto refused = [](auto tag) {
    using P = typename decltype(tag)::type;
    auto [reply_to, reply] = actor::make_reply_slot<CommandResult<P>>();
    CoreCommand cmd(make_payload<P>(std::move(reply_to)));
    // Calls the refusal directly and not through `serve`, so the check does not depend on which
    // commands have an arm of their own.
    dispatch::answer_not_available(cmd);
    auto got = reply.take();
    // `EXPECT` is needed here because a failing `ASSERT` returns without a value, which a lambda
    // with a result does not allow. The line after it covers an empty reply with a substitute
    // error, so the empty optional is not dereferenced.
    EXPECT_TRUE(got.has_value());
    return got ? std::move(*got) : CommandResult<P>(unexpected(std::string("no answer")));
  };
  auto dm = refused(std::type_identity<commands::OpenDm>{});
  ASSERT_FALSE(dm);
  EXPECT_EQ(dm.error(), "core command not available yet: OpenDm");
  auto join = refused(std::type_identity<commands::JoinOpenChannel>{});
  ASSERT_FALSE(join) << "a command that answers nothing never pretends success";
  EXPECT_EQ(join.error(), "core command not available yet: JoinOpenChannel");
  auto remove = refused(std::type_identity<commands::RemoveOpenMember>{});
  ASSERT_FALSE(remove);
  EXPECT_EQ(remove.error(), "core command not available yet: RemoveOpenMember");
}

TEST(Dispatch, MessagingArmsCarryTheirArgumentsAndReplies) {
  CoreFixture f;
  // No device id is set yet, and sending is refused for that reason; the reaction below goes
  // through once the next line has set one.
  EXPECT_EQ(serve<commands::SendMessage>(*f.state, std::string("open:1"), std::string("hi")).error(), "unauthorized");
  f.state->device_id.set(std::string("me-1"));
  // A reaction is a message of its own: the answer is the new message's id, and the list shows it
  // with "msg:t" as its target and the final `true` as the remove flag.
  const auto id = serve<commands::React>(*f.state, std::string("open:1"), std::string("msg:t"), std::string("+1"), true);
  ASSERT_TRUE(id);
  const auto listed = serve<commands::ListMessages>(*f.state, std::string("open:1"));
  ASSERT_TRUE(listed);
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->at(0).id, *id);
  EXPECT_EQ(listed->at(0).react_target, "msg:t");
  EXPECT_TRUE(listed->at(0).react_remove);
  EXPECT_TRUE(serve<commands::LocateLocal>(*f.state, std::string("open:1"), *id).value());
  // "open:1" is not a Secure conversation, so the timer is refused. Reading the timer of "dm:1"
  // further down answers the value placed in the store.
  EXPECT_EQ(serve<commands::SetExpireTimer>(*f.state, std::string("open:1"), std::int64_t{5}).error(),
            "disappearing messages apply to Secure conversations only");
  f.store->expiry["dm:1"] = 42;
  EXPECT_EQ(serve<commands::GetExpireTimer>(*f.state, std::string("dm:1")).value(), 42);

  WireMessage gone;
  gone.id = "msg:old";
  gone.sender = "d";
  // A moment long past, so the message is due whenever the test runs.
  gone.expire_at = 1;
  f.store->messages["dm:1"].push_back(gone);
  // The answer names conversation and message for what was removed. The reaction stored in
  // "open:1" is not among them, as it has no expiry that has passed.
  EXPECT_EQ(serve<commands::PurgeExpired>(*f.state).value(),
            (std::vector<commands::RemovedMessage>{{"dm:1", "msg:old"}}));

  // The next inbound frame: a stashed open post becomes its message event.
  proto::OpenPost post;
  post.conv = "open:2";
  post.id = "msg:p";
  post.sender_device = "b1";
  post.text = "hello";
  // A frame in the stash is taken without the transport having to deliver anything.
  f.state->inbound_stash.with([&](auto& q) { q.push_back(testing::frame_of(post, "control")); });
  const auto event = serve<commands::ApplyInboundEvent>(*f.state);
  // Two layers are checked: the command succeeded, and it holds an event. The end of the stream
  // below is a success without an event.
  ASSERT_TRUE(event && *event);
  ASSERT_TRUE((*event)->is<CoreEvent::Message>());
  EXPECT_EQ((*event)->get_if<CoreEvent::Message>()->message.id, "msg:p");
  // With the stash used up, the arm turns to the transport, so the end of the stream has to be
  // delivered there for the command to return.
  f.transport->deliver(testing::end_of_stream());
  EXPECT_FALSE(serve<commands::ApplyInboundEvent>(*f.state).value());
}

TEST(Dispatch, WorkspaceArmsCarryTheirArgumentsAndReplies) {
  CoreFixture f;
  proto::Workspace ws;
  ws.id = "w1";
  ws.enabled_plugins = {"p1"};
  f.transport->on_send({testing::frame_of(proto::WorkspaceList{{ws}, "w1"})});
  const auto listed = serve<commands::ListWorkspaces>(*f.state);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->active_id, "w1");
  // The listing is kept in the state, and this answer comes from there: it adds nothing to the
  // seven frames counted at the end.
  EXPECT_EQ(serve<commands::CachedWorkspaces>(*f.state).value(), *listed);

  f.transport->on_send({testing::frame_of(proto::WorkspaceCreated{"w2", ""})});
  EXPECT_EQ(serve<commands::CreateWorkspace>(*f.state, std::string("s"), std::string("n"), std::string("i")).value(),
            "w2");
  f.transport->on_send({testing::frame_of(proto::WorkspaceChannelList{{proto::WorkspaceChannel{.id = "ch:1"}}})});
  EXPECT_EQ(serve<commands::ListWorkspaceChannels>(*f.state, std::string("w1"))->at(0).id, "ch:1");
  f.transport->on_send({testing::frame_of(proto::WorkspaceSettingsSet{})});
  // The flags are not all alike, so the comparison with the recorded request can reveal arguments
  // passed on in the wrong order.
  EXPECT_TRUE(serve<commands::SetWorkspaceSettings>(*f.state, std::string("w1"), true, false, false, true,
                                                    std::string("i"), true, false));
  // Here the refusal comes inside the operation's own reply, and its text is the error the caller
  // sees.
  f.transport->on_send({testing::frame_of(proto::WorkspaceJoinRulesSet{"bad mode"})});
  EXPECT_EQ(serve<commands::SetWorkspaceJoinRules>(*f.state, std::string("w1"), true,
                                                   std::vector<std::string>{"a.io"}, std::string("m"),
                                                   std::string("open"))
                .error(),
            "bad mode");
  // The server's reply wraps the list in a larger record, while the command answers with the list
  // alone.
  f.transport->on_send({testing::frame_of(proto::OrgWorkspaceList{{proto::OrgWorkspace{.id = "w3"}}, ""})});
  EXPECT_EQ(serve<commands::ListAllWorkspaces>(*f.state)->at(0).id, "w3");
  // A rejection given no text falls back to a phrase naming the operation.
  f.transport->on_send({testing::frame_of(proto::RequestRejected{})});
  EXPECT_EQ(serve<commands::SetWorkspaceArchived>(*f.state, std::string("w1"), true).error(),
            "request refused (set workspace archived)");

  const auto& sent = f.transport->sent_frames();
  // Eight commands but seven frames, since the cached list sends none. This fixes the positions
  // below: creating is 1, settings 3, join rules 4 and archiving 6.
  ASSERT_EQ(sent.size(), 7u);
  EXPECT_EQ(*sent[1].request->get_if<proto::CreateWorkspaceRequest>(), (proto::CreateWorkspaceRequest{"s", "n", "i"}));
  EXPECT_EQ(*sent[3].request->get_if<proto::SetWorkspaceSettingsRequest>(),
            (proto::SetWorkspaceSettingsRequest{"w1", true, false, false, true, "i", true, false}));
  EXPECT_EQ(*sent[4].request->get_if<proto::SetWorkspaceJoinRulesRequest>(),
            (proto::SetWorkspaceJoinRulesRequest{"w1", true, {"a.io"}, "m", "open"}));
  EXPECT_EQ(*sent[6].request->get_if<proto::SetWorkspaceArchivedRequest>(),
            (proto::SetWorkspaceArchivedRequest{"w1", true}));
}

}  // namespace
}  // namespace velnor
