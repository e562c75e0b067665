// The router's answers to bad input and its stores, over the in-process door (and, for raw bytes, straight
// into the router).

#include <gtest/gtest.h>

#include "testing/server/in_process_transport.h"
#include "testing/server/tests/door_fixture.h"

namespace velnor::test_server::testing {
namespace {

// A connection of the router's own, without a transport: raw bytes in, decoded frames out.
struct RawConnection {
  // The callback captures `this`, so the object must stay where it is until the destructor closes
  // the connection. Members are initialised before the constructor's body runs, so `frames` exists
  // by the time a frame could come. On bytes that don't decode, ASSERT_TRUE returns from the
  // callback before the empty result is read, and nothing is recorded.
  explicit RawConnection(Router& r) : router(r) {
    id = router.open_connection([this](std::vector<std::uint8_t> bytes) {
      auto f = proto::decode_stream_frame(bytes);
      ASSERT_TRUE(f.has_value());
      frames.push_back(std::move(*f));
    });
  }
  // Closing ends the router's use of a callback that points into this object. `router` is a
  // reference, so the router must be declared before the connection and outlive it.
  ~RawConnection() { router.close_connection(id); }
  // The reason of the latest frame only. With no frame, or one of another kind, it gives a text in
  // brackets, so a failed comparison shows what came instead of reading through a null pointer.
  std::string rejection() {
    if (frames.empty()) return "(nothing)";
    const auto* r = payload_as<proto::RequestRejected>(frames.back());
    return r == nullptr ? "(another frame)" : r->reason;
  }
  Router& router;
  ConnectionId id = 0;
  std::vector<InboundFrame> frames;
};

TEST(RouterInput, BadFramesAreRefusedWithAReason) {
  RouterOptions options;
  // A small limit lets the "too large" case pass it by a single byte: 65 against 64.
  options.max_frame_bytes = 64;
  Router router(options, std::make_shared<ManualClock>());
  RawConnection raw(router);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // Each reason is the start of the expected text. The two that end in a colon leave the detail
  // after it open. An empty input is told apart from an undecodable one: it decodes, but holds no
  // request.
  const std::vector<Case> cases = {
      {"wire type 7", {0x0F}, "undecodable frame: "},
      {"truncated request", {0x0A, 0x05, 0x08}, "undecodable frame: "},
      {"no request", {}, "empty frame"},
      {"too large", std::vector<std::uint8_t>(65, 0), "frame too large"},
  };
  for (const Case& c : cases) {
    // Without this, the count of one below would take in the answers to earlier cases.
    raw.frames.clear();
    router.receive(raw.id, c.bytes);
    ASSERT_EQ(raw.frames.size(), 1u) << c.name;
    EXPECT_EQ(raw.frames[0].stream_id, "control") << c.name;
    // rfind with position 0 can match only at the start of the string, so a result of 0 means
    // "begins with" the reason.
    EXPECT_EQ(raw.rejection().rfind(c.reason, 0), 0u) << c.name << ": " << raw.rejection();
  }
  // A request whose sender awaits no answer is never refused (a refusal would end the client's next wait);
  // one that needs a registered device is.
  raw.frames.clear();
  router.receive(raw.id, proto::encode_client_frame({proto::Request(proto::ReportMessageRequest{.conv = "c"})}));
  EXPECT_TRUE(raw.frames.empty());
  router.receive(raw.id, proto::encode_client_frame({proto::Request(proto::ListConversationsRequest{})}));
  EXPECT_EQ(raw.rejection(), "not registered");
  // The connection still works.
  router.receive(raw.id, proto::encode_client_frame({proto::Request(
                             proto::RegisterDeviceRequest{.auth = "carol", .device_name = "phone"})}));
  // `frames` was not cleared after the "not registered" refusal, so the answer to the registration
  // is the last frame, not the first.
  ASSERT_NE(payload_as<proto::DeviceRegistered>(raw.frames.back()), nullptr);
}

TEST(RouterInput, HelloAndRegistration) {
  RouterOptions options;
  options.posture = "compliance";
  auto door = make_door(DoorKind::in_process, options);
  auto c = door->connect();
  // The client accepts nothing below version 2 and the server speaks 1, so no common version
  // exists. The refusal still carries the server's version and posture, and the same connection
  // may send another hello afterwards.
  c->send(proto::HelloRequest{.protocol_version = 2, .min_supported = 2});
  auto refused = expect_reply<proto::ServerHello>(*c);
  EXPECT_FALSE(refused.accepted);
  EXPECT_EQ(refused.protocol_version, 1u);
  EXPECT_EQ(refused.posture, "compliance");
  EXPECT_EQ(hello(*c).posture, "compliance");

  // `auth` is left out and so stays empty. The refusal comes in the ordinary DeviceRegistered
  // reply, with `error` set and no device id, not as a RequestRejected.
  c->send(proto::RegisterDeviceRequest{.device_name = "no auth"});
  const auto unauthorized = expect_reply<proto::DeviceRegistered>(*c);
  EXPECT_EQ(unauthorized.error, "unauthorized");
  EXPECT_EQ(unauthorized.device_id, "");

  c->send(proto::RegisterDeviceRequest{.auth = "dana", .device_name = "first"});
  EXPECT_TRUE(expect_reply<proto::DeviceRegistered>(*c).first_device);
  auto second = door->connect();
  hello(*second);
  second->send(proto::RegisterDeviceRequest{.auth = "dana", .device_name = "second"});
  const auto later = expect_reply<proto::DeviceRegistered>(*second);
  EXPECT_FALSE(later.first_device);
  EXPECT_EQ(later.user_id, "dana");
  // The list comes in order of registration. The user's first device is approved from the start,
  // the second is not, and `current` marks the device that asks.
  second->send(proto::ListMyDevicesRequest{});
  const auto mine = expect_reply<proto::MyDeviceList>(*second);
  ASSERT_EQ(mine.devices.size(), 2u);
  EXPECT_TRUE(mine.devices[0].approved);
  EXPECT_FALSE(mine.devices[1].approved);
  EXPECT_TRUE(mine.devices[1].current);
  EXPECT_EQ(mine.devices[1].name, "second");
}

TEST(RouterGroups, OnlyMembersSendAndWelcomesReachOnlyTheirRecipients) {
  auto door = make_door(DoorKind::in_process);
  auto a = door->connect();
  auto b = door->connect();
  auto c = door->connect();
  register_as(*a, "alice");
  register_as(*b, "bob");
  register_as(*c, "carol");
  // Nothing creates "ch:1" beforehand: alice's commit at epoch 0 starts the group with her in it,
  // and moves it to epoch 1. In these tests content type 1 is a welcome, 2 a commit and 4 an
  // ordinary message.
  auto add = mls("ch:1", 2, "commit", 0);
  add.added_devices = {b->device_id};
  a->send(add);
  expect_reply<proto::CommitAccepted>(*a);
  auto welcome = mls("ch:1", 1, "welcome");
  welcome.recipient_devices = {b->device_id, c->device_id};  // carol was not added: she gets nothing
  welcome.client_tag = "welcome-tag";
  a->send(welcome);
  EXPECT_EQ(expect_push<proto::MlsMessage>(*b).content_type, 1);
  expect_quiet(*c);
  EXPECT_EQ(expect_push<proto::MessageSent>(*a).client_tag, "welcome-tag");  // the sender hears it went

  c->send(mls("ch:1", 4, "intruder"));
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*c).reason, "not a member");
  // Epoch 1 is the group's present epoch, so only carol's not being a member can cause this
  // refusal. A refused commit is answered with CommitRejected, other refused frames with
  // RequestRejected.
  c->send(mls("ch:1", 2, "intruder's commit", 1));
  EXPECT_EQ(expect_reply<proto::CommitRejected>(*c).reason, "not_authorized");
  // Alice is a member, so here it is the epoch that is refused: 5 while the group is at 1.
  a->send(mls("ch:1", 2, "ahead", 5));
  EXPECT_EQ(expect_reply<proto::CommitRejected>(*a).reason, "future_epoch");
  a->send(mls("ch:1", 9, "what"));
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*a).reason, "unknown content type");
  // Bob is in the group and would have been sent any of the four frames above, had one been
  // routed.
  expect_quiet(*b);

  // A removed device hears of its removal and nothing after.
  auto remove = mls("ch:1", 2, "remove bob", 1);
  remove.removed_devices = {b->device_id};
  // The refused commits did not move the epoch. It is still 1, so this commit is accepted and
  // gives 2.
  a->send(remove);
  EXPECT_EQ(expect_reply<proto::CommitAccepted>(*a).new_epoch, 2u);
  EXPECT_EQ(expect_push<proto::MlsMessage>(*b).payload, proto::Bytes({'r', 'e', 'm', 'o', 'v', 'e', ' ', 'b', 'o', 'b'}));
  a->send(mls("ch:1", 4, "after"));
  // Alice's confirmation shows that the router has dealt with the message, so bob's silence
  // afterwards means it was not sent to him, not that it is still to come.
  expect_push<proto::MessageSent>(*a);
  expect_quiet(*b);
}

TEST(RouterConversations, MembersListAndAttestationsArePushed) {
  auto door = make_door(DoorKind::in_process);
  auto a = door->connect();
  auto b = door->connect();
  register_as(*a, "alice");
  register_as(*b, "bob");
  // Only alice publishes an attestation. That makes the difference checked below: both members are
  // listed, bob's entry without one.
  a->send(proto::PublishKeyPackagesRequest{.attestation = proto::DeviceAttestation{.user_id = "alice"}});
  a->send(proto::CreateConversationRequest{.id = "dm:ab", .kind = "dm", .peer = "bob"});
  b->send(proto::CreateConversationRequest{.id = "dm:ab", .kind = "dm", .peer = "alice"});  // harmless again
  b->send(proto::ListConversationsRequest{});
  const auto list = expect_reply<proto::ConversationList>(*b);
  EXPECT_EQ(list.self_user, "bob");
  ASSERT_EQ(list.conversations.size(), 1u);
  // The second create changed nothing: alice, who came first, is still the owner, though bob sent
  // the same id too.
  EXPECT_EQ(list.conversations[0].owner_user_id, "alice");
  EXPECT_EQ(list.conversations[0].member_users, (std::vector<std::string>{"alice", "bob"}));

  b->send(proto::FindDmRequest{.peer = "alice"});
  EXPECT_EQ(expect_reply<proto::ConversationMeta>(*b).id, "dm:ab");
  // An unknown peer is no refusal: the reply is a ConversationMeta with an empty id.
  b->send(proto::FindDmRequest{.peer = "nobody"});
  EXPECT_EQ(expect_reply<proto::ConversationMeta>(*b).id, "");

  b->send(proto::ConversationAttestationsRequest{"dm:ab"});
  // The attestations come on the device's stream as a push, not as a reply, even when the device
  // asked for them.
  const auto att = expect_push<proto::ConversationAttestations>(*b);
  ASSERT_EQ(att.entries.size(), 2u);
  EXPECT_EQ(att.entries[0].user_id, "alice");
  EXPECT_TRUE(att.entries[0].attestation.has_value());
  EXPECT_FALSE(att.entries[1].attestation.has_value());

  auto c = door->connect();
  register_as(*c, "carol");
  // The id is taken by a conversation carol is not in, so she is refused, unlike bob with his
  // repeated create. The refused attempt does not make her a member either, as the next request
  // shows.
  c->send(proto::CreateConversationRequest{.id = "dm:ab", .kind = "dm", .peer = "carol"});
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*c).reason, "conversation exists");
  c->send(proto::ConversationAttestationsRequest{"dm:ab"});
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*c).reason, "not a member");
}

TEST(RouterConversations, ARevocationIsToldThroughTheAttestationsOfTheDevicesGroups) {
  RouterOptions options;
  options.org_admins = {"admin"};
  auto door = make_door(DoorKind::in_process, options);
  auto admin = door->connect();
  auto a = door->connect();
  auto b = door->connect();
  register_as(*admin, "admin");
  register_as(*a, "alice");
  const std::string bob = register_as(*b, "bob");
  a->send(proto::CreateConversationRequest{.id = "dm:ab", .kind = "dm", .peer = "bob"});
  // The conversation alone lists users. This commit puts bob's device into the group, and a
  // revocation is told to the group's other members.
  auto add = mls("dm:ab", 2, "commit", 0);
  add.added_devices = {bob};
  a->send(add);
  expect_reply<proto::CommitAccepted>(*a);
  // Waits for the admin's reply each time and expects no error, so repeating an action already in
  // force has to succeed as well.
  const auto act = [&](const std::string& action) {
    admin->send(proto::OrgDeviceActionRequest{bob, action});
    EXPECT_EQ(expect_reply<proto::OrgDeviceActionDone>(*admin).error, "") << action;
  };
  // Finds the entry by device id, so the order of the entries does not matter. ADD_FAILURE lets
  // the function go on and return a value; an ASSERT could not be used here, as it returns
  // nothing.
  const auto bobs_entry = [&](const proto::ConversationAttestations& told) {
    EXPECT_EQ(told.conv, "dm:ab");
    for (const proto::MemberAttestation& e : told.entries) {
      if (e.device_id == bob) return e;
    }
    ADD_FAILURE() << "bob's device is not among the attestations";
    return proto::MemberAttestation{};
  };

  act("revoke");
  EXPECT_TRUE(bobs_entry(expect_push<proto::ConversationAttestations>(*a)).revoked) << "the group's other member is told";
  expect_quiet(*b);
  act("revoke");  // nothing changes, nothing is told
  // This must come before alice asks: a push caused by the second revoke would otherwise be taken
  // for the answer to her question.
  expect_quiet(*a);
  a->send(proto::ConversationAttestationsRequest{"dm:ab"});
  EXPECT_TRUE(bobs_entry(expect_push<proto::ConversationAttestations>(*a)).revoked) << "and asking says so";
  act("restore");
  EXPECT_FALSE(bobs_entry(expect_push<proto::ConversationAttestations>(*a)).revoked);
  // The admin is not in the group, so apart from the replies to the actions nothing is sent to
  // that device.
  expect_quiet(*admin);
}

TEST(RouterConversations, ARewriteChangesWhatOneDeviceIsSentAndNothingElse) {
  auto door = make_door(DoorKind::in_process);
  auto a = door->connect();
  auto b = door->connect();
  register_as(*a, "alice");
  register_as(*b, "bob");
  auto add = mls("dm:ab", 2, "commit", 0);
  add.added_devices = {b->device_id};
  a->send(add);
  expect_reply<proto::CommitAccepted>(*a);

  // Bob's replies and his stream are rewritten; alice's are not, and the router keeps the true frame.
  door->router().rewrite_frames_to(b->device_id, [](proto::StreamFrame& f) {
    // A frame may have no payload, so that is tested before its kind. The hook changes one kind
    // that is pushed and one that is a reply, to show that both pass through it.
    if (auto* m = f.payload ? f.payload->get_if<proto::MlsMessage>() : nullptr) m->sender_user = "mallory";
    if (auto* l = f.payload ? f.payload->get_if<proto::ConversationList>() : nullptr) l->self_user = "mallory";
  });
  a->send(mls("dm:ab", 4, "hello"));
  // Waiting for alice's confirmation makes sure the message is on bob's stream before he asks for
  // his list, which fixes the order of the two frames he reads.
  expect_push<proto::MessageSent>(*a);
  b->send(proto::ListConversationsRequest{});
  // The routed message (not acknowledged, so the router keeps it queued), then the reply.
  const auto sender_of_next = [](Client& c) {
    // The frame is read and nothing is sent back. As it stays unacknowledged, the router sends it
    // again at each hello below that names bob's device.
    auto f = c.next();
    const auto* m = f ? payload_as<proto::MlsMessage>(*f) : nullptr;
    return m == nullptr ? std::string("(no message)") : m->sender_user;
  };
  EXPECT_EQ(sender_of_next(*b), "mallory");
  EXPECT_EQ(expect_reply<proto::ConversationList>(*b).self_user, "mallory");
  a->send(proto::ListConversationsRequest{});
  EXPECT_EQ(expect_reply<proto::ConversationList>(*a).self_user, "alice");

  // Resent on a resume, the queued frame is rewritten again; once the router is honest, it goes as it was.
  auto again = door->connect();
  hello(*again, b->device_id);
  EXPECT_EQ(sender_of_next(*again), "mallory");
  // An empty function removes the rewrite. The rewrite is applied as a frame goes out and not to
  // the queued copy, so the same message now names alice.
  door->router().rewrite_frames_to(b->device_id, nullptr);
  auto honest = door->connect();
  hello(*honest, b->device_id);
  EXPECT_EQ(sender_of_next(*honest), "alice");
}

TEST(RouterConversations, LeavingLetsTheUserGoAndDeletingEndsItForEveryone) {
  auto door = make_door(DoorKind::in_process);
  auto a = door->connect();
  auto b = door->connect();
  auto c = door->connect();
  auto d = door->connect();
  register_as(*a, "alice");
  register_as(*b, "bob");
  register_as(*c, "carol");
  register_as(*d, "dave");
  a->send(proto::CreateConversationRequest{.id = "gdm:abc", .kind = "gdm", .members = {"bob", "carol"}});
  a->send(proto::CreateConversationRequest{.id = "dm:ab", .kind = "dm", .peer = "bob"});
  // Gives the answer's error text. With `erase` false the user only leaves; with true the
  // conversation ends for all its members.
  const auto leave = [](Client& who, const std::string& conv, bool erase = false) {
    who.send(proto::DeleteConversationRequest{.conv = conv, .delete_ = erase});
    const auto answer = expect_reply<proto::ConversationDeleted>(who);
    EXPECT_EQ(answer.conversation_id, conv);
    return answer.error;
  };
  const auto members = [](Client& who) {
    who.send(proto::ListConversationsRequest{});
    std::vector<std::string> out;
    for (const auto& conv : expect_reply<proto::ConversationList>(who).conversations) {
      for (const auto& u : conv.member_users) out.push_back(conv.id + " " + u);
    }
    return out;
  };

  EXPECT_EQ(leave(*d, "gdm:abc"), "not_a_member");
  EXPECT_EQ(leave(*d, "gdm:none"), "unknown_conversation");
  // "not_last_member" does not mean that leaving failed: carol is out, as her empty list shows. It
  // says that others remain. The last member to leave gets an empty error instead.
  EXPECT_EQ(leave(*c, "gdm:abc"), "not_last_member");
  EXPECT_TRUE(members(*c).empty());
  // One "conversation user" line for each member. "dm:ab" comes first although it was created
  // second, so the list does not follow the order of creation.
  EXPECT_EQ(members(*b), (std::vector<std::string>{"dm:ab alice", "dm:ab bob", "gdm:abc alice", "gdm:abc bob"}));
  EXPECT_EQ(leave(*c, "gdm:abc"), "not_a_member");

  // Deleting ends it for every member; the others are told on their streams.
  EXPECT_EQ(leave(*b, "gdm:abc", true), "");
  EXPECT_EQ(expect_push<proto::ConversationDeleted>(*a), (proto::ConversationDeleted{"gdm:abc", ""}));
  EXPECT_EQ(leave(*a, "gdm:abc"), "unknown_conversation");
  // Carol left before the deletion, so she is not told of it.
  expect_quiet(*c);

  // The last member to leave takes the conversation with them.
  EXPECT_EQ(leave(*a, "dm:ab"), "not_last_member");
  EXPECT_EQ(leave(*b, "dm:ab"), "");
  b->send(proto::FindDmRequest{.peer = "alice"});
  EXPECT_EQ(expect_reply<proto::ConversationMeta>(*b).id, "");
  expect_quiet(*a);
}

TEST(RouterSchedules, ASchedulePostsWhenTheClockReachesIt) {
  auto door = make_door(DoorKind::in_process);
  auto a = door->connect();
  auto a2 = door->connect();
  auto b = door->connect();
  register_as(*a, "alice");
  register_as(*a2, "alice");
  register_as(*b, "bob");
  a->send(proto::CreateConversationRequest{.id = "open:town", .kind = "open", .members = {"bob"}});
  const std::int64_t t0 = door->clock().now_ms();
  // The later post is scheduled first, so finding "msg:soon" at the head of the list shows that it
  // is ordered by the time of sending, not of creation.
  for (const auto& [id, at] : {std::pair{"msg:late", t0 + 120'000}, std::pair{"msg:soon", t0 + 60'000}}) {
    a->send(proto::SchedulePostRequest{.post = proto::OpenPost{.conv = "open:town", .id = id, .text = id},
                                       .send_at_ms = at});
    EXPECT_EQ(expect_reply<proto::ScheduleResult>(*a).id, id);
    // Alice's other device hears of each change. Reading the push here also clears it from the
    // stream, so the pushes expected further down are the next ones.
    expect_push<proto::ScheduledChanged>(*a2);
  }
  a->send(proto::ListScheduledRequest{});
  const auto list = expect_reply<proto::ScheduledPostList>(*a);
  ASSERT_EQ(list.scheduled.size(), 2u);
  EXPECT_EQ(list.scheduled[0].post->id, "msg:soon");
  EXPECT_EQ(list.scheduled[0].created_at_ms, t0);

  // The clock moves only when the test moves it, and tick() has the router look at it. At 59,999
  // ms the post is not due; one more millisecond makes 60,000, exactly its time, and it goes.
  door->clock().advance(59'999);
  door->router().tick();
  expect_quiet(*b);
  door->clock().advance(1);
  door->router().tick();
  const auto post = expect_push<proto::OpenPost>(*b);
  EXPECT_EQ(post.id, "msg:soon");
  EXPECT_EQ(post.sender_user, "alice");
  // The post bears the time it was scheduled for and the user who scheduled it; it is the
  // channel's first, so its sequence number is 1.
  EXPECT_EQ(post.sent_at, t0 + 60'000);
  EXPECT_EQ(post.seq, 1u);
  expect_push<proto::OpenPost>(*a2);  // the scheduler's other device sees the post, then both hear it fired
  EXPECT_EQ(expect_push<proto::ScheduledFired>(*a2).id, "msg:soon");
  expect_push<proto::OpenPost>(*a);
  const auto fired = expect_push<proto::ScheduledFired>(*a);
  EXPECT_EQ(fired.conv, "open:town");
  EXPECT_EQ(fired.error, "");

  a->send(proto::CancelScheduledRequest{"msg:late"});
  EXPECT_EQ(expect_reply<proto::ScheduleResult>(*a).error, "");
  a->send(proto::CancelScheduledRequest{"msg:late"});
  EXPECT_EQ(expect_reply<proto::ScheduleResult>(*a).error, "not_found");
  // An hour is well past the 120,000 ms set for "msg:late", so silence here shows that the
  // cancelled post is really gone.
  door->clock().advance(3'600'000);
  door->router().tick();
  expect_quiet(*b);
}

TEST(RouterStores, BackupsAndWorkspaces) {
  RouterOptions options;
  // One backup may take up to 8 bytes, and all those of one user together up to 12.
  options.backup_max_bytes = 8;
  options.backup_quota_bytes = 12;
  auto door = make_door(DoorKind::in_process, options);
  auto a = door->connect();
  auto b = door->connect();
  register_as(*a, "alice");
  register_as(*b, "bob");

  struct Put {
    const char* conv;
    std::size_t size;
    const char* error;
  };
  // The order matters, as each case builds on what is stored: 8 bytes fit; 9 exceed the limit for
  // one backup; 5 more would make 13, over the quota of 12; 4 replace the 8 of "dm:1", leaving 4
  // in use; 8 more make exactly 12, which is allowed. A put that is refused stores nothing.
  for (const Put& p : {Put{"dm:1", 8, ""}, Put{"dm:2", 9, "too_large"}, Put{"dm:2", 5, "quota_exceeded"},
                       Put{"dm:1", 4, ""}, Put{"dm:2", 8, ""}, Put{"", 1, "missing_conversation"}}) {
    a->send(proto::MessageBackupPutRequest{.conv = p.conv, .blob = proto::Bytes(p.size, 7)});
    EXPECT_EQ(expect_reply<proto::MessageBackupPutResult>(*a).error, p.error) << p.conv << " " << p.size;
  }
  a->send(proto::MessageBackupListRequest{});
  const auto list = expect_reply<proto::MessageBackupList>(*a);
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[0].bytes, 4u);
  EXPECT_EQ(list.quota_bytes, 12u);
  b->send(proto::MessageBackupGetRequest{"dm:1"});
  EXPECT_FALSE(expect_reply<proto::MessageBackup>(*b).found);  // each user sees only their own
  a->send(proto::MessageBackupGetRequest{"dm:2"});
  const auto got = expect_reply<proto::MessageBackup>(*a);
  EXPECT_TRUE(got.found);
  EXPECT_EQ(got.ciphertext.size(), 8u);
  EXPECT_EQ(got.updated_at_ms, door->clock().now_ms());
  a->send(proto::MessageBackupDeleteRequest{"dm:1"});
  EXPECT_EQ(expect_reply<proto::MessageBackupDeleted>(*a).removed, 1u);
  // A request that names no conversation removes what the user still has, here only "dm:2".
  a->send(proto::MessageBackupDeleteRequest{});
  EXPECT_EQ(expect_reply<proto::MessageBackupDeleted>(*a).removed, 1u);

  a->send(proto::BackupIdentityRequest{"sealed"});
  b->send(proto::FetchIdentityBackupRequest{});
  EXPECT_FALSE(expect_reply<proto::IdentityBackup>(*b).found);
  a->send(proto::FetchIdentityBackupRequest{});
  EXPECT_EQ(expect_reply<proto::IdentityBackup>(*a).ciphertext, "sealed");

  a->send(proto::CreateWorkspaceRequest{.slug = "acme", .name = "Acme"});
  const std::string ws = expect_reply<proto::WorkspaceCreated>(*a).id;
  EXPECT_FALSE(ws.empty());
  // A slug is unique across users, not only among one user's workspaces. The refused create leaves
  // bob without a workspace, as his empty list at the end shows.
  b->send(proto::CreateWorkspaceRequest{.slug = "acme", .name = "Other"});
  EXPECT_EQ(expect_reply<proto::WorkspaceCreated>(*b).error, "slug_taken");
  b->send(proto::SetWorkspacePluginRequest{.workspace_id = ws, .plugin_id = "polls", .enabled = true});
  EXPECT_EQ(expect_reply<proto::WorkspacePluginSet>(*b).error, "not_authorized");
  a->send(proto::SetWorkspacePluginRequest{.workspace_id = ws, .plugin_id = "polls", .enabled = true});
  EXPECT_EQ(expect_reply<proto::WorkspacePluginSet>(*a).error, "");
  a->send(proto::ListWorkspacesRequest{});
  const auto wl = expect_reply<proto::WorkspaceList>(*a);
  ASSERT_EQ(wl.workspaces.size(), 1u);
  EXPECT_EQ(wl.workspaces[0].your_role, "owner");
  EXPECT_EQ(wl.workspaces[0].enabled_plugins, std::vector<std::string>{"polls"});
  b->send(proto::ListWorkspacesRequest{});
  EXPECT_TRUE(expect_reply<proto::WorkspaceList>(*b).workspaces.empty());
}

TEST(InProcessDoor, TheTestHoldsDeliveryAndDropsTheLink) {
  ManualClock clock;
  // The router takes a shared_ptr, but this clock lives on the stack, so the deleter does nothing.
  // The clock is declared first and is therefore destroyed after the router.
  Router router({}, std::shared_ptr<ServerClock>(&clock, [](ServerClock*) {}));
  Client c;
  // The client takes ownership in the next line. The plain pointer is kept to reach the
  // transport's own controls, and is valid as long as `c` holds this transport.
  auto* t = new InProcessTransport(router, c.io.get_executor());
  c.transport.reset(t);
  t->hold_delivery(true);
  c.send(proto::HelloRequest{.protocol_version = 1, .min_supported = 1});
  // The router has already answered the hello; the reply waits in the transport, so the client's
  // short wait finds nothing until deliver() lets that one frame through.
  EXPECT_EQ(t->in_flight(), 1u);
  EXPECT_FALSE(c.next(20ms).has_value());
  EXPECT_EQ(t->deliver(), 1u);
  EXPECT_NE(payload_as<proto::ServerHello>(*c.next()), nullptr);

  t->hold_delivery(false);
  c.send(proto::RegisterDeviceRequest{.auth = "erin"});
  t->drop();
  EXPECT_TRUE(t->is_closed());
  EXPECT_NE(payload_as<proto::DeviceRegistered>(*c.next()), nullptr);  // queued before the drop: still read
  EXPECT_FALSE(c.next().has_value());                                    // then the end of the link
  // co_await needs a coroutine, which drive() runs. The checks are EXPECT and not ASSERT because
  // ASSERT contains a plain return, which a coroutine may not have.
  c.drive([&]() -> boost::asio::awaitable<void> {
    EXPECT_FALSE((co_await t->send(proto::ClientFrame{})).has_value());
    EXPECT_TRUE((co_await t->reconnect()).has_value());
  });
  EXPECT_FALSE(t->is_closed());
  hello(c, "dev-1");
  expect_quiet(c);
}

TEST(RouterDevices, ALaterDeviceIsApprovedByAnApprovedOne) {
  auto door = make_door(DoorKind::in_process);
  auto first = door->connect();
  auto later = door->connect();
  register_as(*first, "carol");
  register_as(*later, "carol");
  later->send(proto::RequestApprovalRequest{.device_name = "laptop", .fingerprint = "ab12"});
  const auto asked = expect_push<proto::ApprovalRequest>(*first);
  EXPECT_EQ(asked.device_id, later->device_id);
  EXPECT_EQ(asked.device_name, "laptop");
  EXPECT_EQ(asked.fingerprint, "ab12");
  EXPECT_FALSE(asked.request_id.empty());
  expect_quiet(*later);  // the device asking is not asked

  // An unapproved device approves nobody and answers nothing.
  later->send(proto::ApproveDeviceRequest{later->device_id});
  later->send(proto::ResolveApprovalRequest{asked.request_id, true});
  // Had either request been taken up, the later device would have been told of its approval, or
  // both devices of the resolved request.
  expect_quiet(*later);
  expect_quiet(*first);

  // Approving the device and resolving its request are two steps: the first is told to the
  // approved device alone, the second to both devices, so that each can close the request.
  first->send(proto::ApproveDeviceRequest{later->device_id});
  EXPECT_EQ(expect_push<proto::DeviceApproved>(*later).device_id, later->device_id);
  first->send(proto::ResolveApprovalRequest{asked.request_id, true});
  for (Client* c : {first.get(), later.get()}) {
    const auto resolved = expect_push<proto::ApprovalResolved>(*c);
    EXPECT_EQ(resolved.request_id, asked.request_id);
    EXPECT_EQ(resolved.device_id, later->device_id);
    EXPECT_TRUE(resolved.approved);
  }
  first->send(proto::ListMyDevicesRequest{});
  const auto listed = expect_reply<proto::MyDeviceList>(*first);
  ASSERT_EQ(listed.devices.size(), 2u);
  EXPECT_TRUE(listed.devices[1].approved);
}

TEST(RouterDevices, ARemovedDeviceLeavesTheListAndIsSentNothing) {
  auto door = make_door(DoorKind::in_process);
  auto first = door->connect();
  auto later = door->connect();
  auto other = door->connect();
  register_as(*first, "carol");
  register_as(*later, "carol");
  register_as(*other, "dave");
  // The device is approved first, so that its silence after the removal cannot come from its never
  // having been approved.
  first->send(proto::ApproveDeviceRequest{later->device_id});
  (void)expect_push<proto::DeviceApproved>(*later);

  // Another user's device, the asker itself and an unknown id change nothing.
  other->send(proto::RemoveDeviceRequest{later->device_id});
  first->send(proto::RemoveDeviceRequest{first->device_id});
  first->send(proto::RemoveDeviceRequest{"dev-99"});
  first->send(proto::ListMyDevicesRequest{});
  // Removals are not answered, so the list is the next frame, and its two devices show that none
  // of the three requests took effect.
  EXPECT_EQ(expect_reply<proto::MyDeviceList>(*first).devices.size(), 2u);

  first->send(proto::RemoveDeviceRequest{later->device_id});
  expect_quiet(*first);  // no answer is awaited
  first->send(proto::ListMyDevicesRequest{});
  const auto listed = expect_reply<proto::MyDeviceList>(*first);
  ASSERT_EQ(listed.devices.size(), 1u);
  EXPECT_EQ(listed.devices[0].device_id, first->device_id);

  // Nothing reaches it, and its connection is no device's any more, not even after a new hello.
  auto third = door->connect();
  register_as(*third, "carol");
  // An approval request goes to the user's approved devices. The removed one was approved, and
  // would have been asked too if it still counted.
  third->send(proto::RequestApprovalRequest{.device_name = "tablet", .fingerprint = "ab"});
  EXPECT_EQ(expect_push<proto::ApprovalRequest>(*first).device_id, third->device_id);
  later->send(proto::ListMyDevicesRequest{});
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*later).reason, "not registered") << "the next frame, no push";
  // Naming the old device id in a hello does not bring the device back: the request after it is
  // refused as before.
  hello(*later, later->device_id);
  later->send(proto::ListMyDevicesRequest{});
  EXPECT_EQ(expect_reply<proto::RequestRejected>(*later).reason, "not registered");
}

}  // namespace
}  // namespace velnor::test_server::testing
