/*
 * Checks how one poll turns inbound frames, queued notices and pending flags into events for the
 * caller. A frame is taken from the stash first and then from the link, and the message it yields
 * is answered ahead of whatever waits in the queues. Housekeeping such as history requests, syncs,
 * message backup and the self group check runs from the same poll, and its failures are kept from
 * the caller. The tests fill the queues and flags of CoreState directly, poll until nothing is
 * left, and compare the events and the log of service calls. The backup tests mostly call the step
 * by itself, so that they can choose the time.
 */
#include "core/events/event_poll.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/text.h"
#include "core/tests/event_test_support.h"
#include "core/trust_change.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::drain_events;
using testing::ev;
using testing::EventFixture;
using testing::frame_of;
using testing::run_op;

// Unwraps the poll's result for tests that expect success; an error fails the test and reads as
// "no event". Tests that expect an error call run_op themselves.
std::optional<CoreEvent> poll(EventFixture& fx) {
  auto out = run_op(api::poll_events(*fx.state));
  EXPECT_TRUE(out.has_value());
  return out ? std::move(*out) : std::nullopt;
}

// The post id is fixed, so a test that needs distinct posts has to set its own, as the batch test
// does.
proto::OpenPost post(std::string conv, std::string text) {
  proto::OpenPost p;
  p.conv = std::move(conv);
  p.id = "p1";
  p.text = std::move(text);
  return p;
}

TEST(EventPoll, NothingWaitingAnswersNone) {
  EventFixture fx;
  EXPECT_EQ(poll(fx), std::nullopt);
  const auto& calls = fx.transport->calls();
  ASSERT_EQ(calls.size(), 1u);  // one look at the link, no wait
  EXPECT_STREQ(calls[0], "try_recv");
}

// Pins the order in which waiting events are answered, one per poll, whatever the order in which
// they were filled in.
TEST(EventPoll, AnswersInTheFixedOrderOneEventAtATime) {
  EventFixture fx;
  CoreState& s = *fx.state;
  // Filled in reverse of the answer order.
  s.scheduled_event_pending = true;
  s.history_event_pending = true;
  for (int i = 0; i < 3; ++i) s.settings_event_pending = true;  // set thrice, reported once
  s.trustdoc_event_pending = true;
  s.trust_change_queue.push(TrustChange{"", "", "", "trust_changed", 1});
  s.deleted_queue.push(std::string("ch:d"));
  s.sent_queue.push(SentEntry{"c", "m", 1});
  s.delivered_queue.push(DeliveredEntry{"c", "m", "u", 1});
  s.read_receipt_queue.push(ReadReceiptEntry{"c", "u", 1});
  s.workspace_membership_queue.push(WorkspaceMembershipEntry{"ws", "member", true});
  s.org_settings_queue.push(OrgSettingsEntry{});
  s.archived_queue.push(ArchivedEntry{"c", true});
  s.read_cursor_queue.push(ReadCursorEntry{"c", 1});
  s.plugin_signal_queue.push(PluginSignalEntry{"c", "p", "u", "{}", 1});
  s.typing_queue.push(TypingEntry{"c", "u", 1});
  s.decorations_queue.push(DecorationsEntry{"c", "m", std::nullopt, "a"});
  // Two entries of one kind show that a queue is emptied before the next kind gets its turn: both
  // memberships come out before the decorations.
  s.membership_queue.push(MembershipEntry{"c", "u", "", "joined", 0});
  s.membership_queue.push(MembershipEntry{"c", "u2", "", "left", 0});
  s.approval_resolved_queue.push(ApprovalResolvedEntry{"d", "r", "n", true, false});
  s.approved_event_pending = true;
  // Pushed last, yet expected between the trust event and the trust document event, since the time
  // of the push plays no part across queues.
  s.not_delivered_queue.push(NotDeliveredEntry{"c", "m", "members_changed"});

  std::vector<CoreEventKind> kinds;
  while (auto e = poll(fx)) kinds.push_back(e->kind());
  using K = CoreEventKind;
  // These are 21 events of 20 kinds. The settings flag was set three times and gives one event,
  // because a flag holds no count, while a queue gives one event per entry.
  EXPECT_EQ(kinds, (std::vector<K>{K::Approved, K::ApprovalResolved, K::Membership, K::Membership, K::Decorations,
                                   K::Typing, K::PluginSignal, K::ReadCursor, K::ConversationArchived, K::OrgSettings,
                                   K::WorkspaceMembership, K::ReadReceipt, K::Delivered, K::Sent, K::Deleted,
                                   K::Trust, K::NotDelivered, K::TrustDoc, K::Settings, K::History, K::Scheduled}));
}

// The queued events were there before the frame arrived, and the message still goes first. They
// keep their own order afterwards.
TEST(EventPoll, AppliedMessageComesFirstAndQueuedEventsFollow) {
  EventFixture fx;
  fx.state->approval_resolved_queue.push(ApprovalResolvedEntry{"d", "r", "n", true, false});
  fx.state->approved_event_pending = true;
  fx.transport->deliver(frame_of(post("open:a", "hello")));
  auto first = poll(fx);
  ASSERT_TRUE(first && first->is<CoreEvent::Message>());
  EXPECT_EQ(first->get_if<CoreEvent::Message>()->message.body, "hello");
  EXPECT_EQ(poll(fx)->kind(), CoreEventKind::Approved);
  EXPECT_EQ(poll(fx)->kind(), CoreEventKind::ApprovalResolved);
  EXPECT_EQ(poll(fx), std::nullopt);
}

// The forwarder's poll answers in one call what the polls would answer one after another until the next
// frame is applied: the events, their records and their order are the same, one answer per write batch.
TEST(EventPoll, ABatchPollAnswersWhatThePollsWouldInTheirOrder) {
  // Both fixtures are filled by the same function, so a difference between the two runs can only
  // come from the way they are polled.
  const auto fill = [](EventFixture& fx) {
    fx.state->typing_queue.push(TypingEntry{"c", "u", 1});
    fx.state->approved_event_pending = true;
    std::uint64_t seq = 0;
    const auto deliver_post = [&](std::string text) {
      proto::OpenPost p = post("open:a", text);
      // The id is made from the text, which gives each of the five posts its own.
      p.id = "p-" + text;
      fx.transport->deliver(frame_of(std::move(p), "dev-1", ++seq));
    };
    for (const char* text : {"one", "two", "three"}) deliver_post(text);
    // A frame of another kind ends the write batch before it.
    fx.transport->deliver(frame_of(proto::ApprovalRequest{"r1", "phone", "Oslo", "fp", 0, "d2"}, "dev-1", ++seq));
    for (const char* text : {"four", "five"}) deliver_post(text);
  };
  EventFixture single;
  fill(single);
  std::vector<CoreEvent> one_by_one;
  while (auto e = poll(single)) one_by_one.push_back(std::move(*e));

  EventFixture batched;
  fill(batched);
  std::vector<CoreEvent> answered;
  std::vector<std::size_t> sizes;
  // An empty batch means that nothing waits any more, as an empty optional does for the single
  // poll.
  for (;;) {
    auto out = run_op(api::poll_event_batch(*batched.state));
    ASSERT_TRUE(out.has_value());
    if (out->empty()) break;
    sizes.push_back(out->size());
    for (auto& e : *out) answered.push_back(std::move(e));
  }
  EXPECT_EQ(answered, one_by_one);
  // The three posts before the approval request share an answer, the request has its own, and the
  // two posts after it share the next. The approved flag and the typing entry then come one per
  // answer, which makes 3 + 1 + 2 + 1 + 1 = 8 events.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{3, 1, 2, 1, 1}));
  ASSERT_EQ(answered.size(), 8u);
  EXPECT_EQ(answered[2].get_if<CoreEvent::Message>()->message.body, "three");
  EXPECT_EQ(answered[3].kind(), CoreEventKind::Approval);
  EXPECT_EQ(answered[5].get_if<CoreEvent::Message>()->message.body, "five");
}

// Stashed frames arrived earlier, while another operation was reading the link, so taking the link
// first would turn the order round.
TEST(EventPoll, StashedFrameIsTakenBeforeTheLink) {
  EventFixture fx;
  push_back_locked(fx.state->inbound_stash, frame_of(post("open:a", "stashed")));
  fx.transport->deliver(frame_of(post("open:a", "linked")));
  EXPECT_EQ(poll(fx)->get_if<CoreEvent::Message>()->message.body, "stashed");
  EXPECT_EQ(poll(fx)->get_if<CoreEvent::Message>()->message.body, "linked");
}

// An error while a frame is applied is returned at once. What was waiting must survive it, because
// the caller has been told nothing about it yet.
TEST(EventPoll, FailedFrameEndsThePollBeforeHousekeepingAndKeepsTheQueues) {
  EventFixture fx;
  fx.store->failures.emplace("insert_message", CoreError::storage("disk full"));
  // This request acts as a probe: had housekeeping run, the service log would show a call and the
  // list would be empty.
  push_back_locked(fx.state->history_requests, PendingHistoryRequest{"d2", HistoryRequest{}});
  fx.state->typing_queue.push(TypingEntry{"c", "u", 1});
  fx.state->settings_event_pending = true;
  fx.transport->deliver(frame_of(post("open:a", "x")));

  auto out = run_op(api::poll_events(*fx.state));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(core_error_text(out.error()), "storage error: disk full");
  EXPECT_TRUE(fx.services->calls.empty());
  EXPECT_EQ(fx.state->history_requests.get().size(), 1u);
  // Both notices can still be told after the failed poll, the typing entry ahead of the settings
  // flag as in the fixed order.
  EXPECT_EQ(drain_events(*fx.state),
            (std::vector<CoreEvent>{ev(TypingEntry{"c", "u", 1}), ev(CoreEvent::Settings{})}));
}

TEST(EventPoll, NewApprovalRequestIsToldOnceAndNothingWaitingIsLost) {
  EventFixture fx;
  fx.transport->deliver(frame_of(proto::ApprovalRequest{"r1", "phone", "Oslo", "fp", 0, "d2"}));
  // The event puts the device id second, whereas the request carries it last, so the fields must
  // be matched by meaning when either type changes.
  EXPECT_EQ(poll(fx), ev(CoreEvent::Approval{"r1", "d2", "phone", "Oslo", "fp"}));
  EXPECT_EQ(poll(fx), std::nullopt);  // counted anew: not reported twice

  // A request that arrives while other events wait is told at once; they follow.
  fx.state->typing_queue.push(TypingEntry{"c", "u", 1});
  fx.state->approved_event_pending = true;
  fx.transport->deliver(frame_of(proto::ApprovalRequest{"r2", "tablet", "Oslo", "fp2", 0, "d3"}));
  // The approval overtakes the approved flag and the typing entry, although both were waiting
  // before the request came.
  EXPECT_EQ(poll(fx), ev(CoreEvent::Approval{"r2", "d3", "tablet", "Oslo", "fp2"}));
  EXPECT_EQ(poll(fx), ev(CoreEvent::Approved{}));
  EXPECT_EQ(poll(fx), ev(TypingEntry{"c", "u", 1}));
  EXPECT_EQ(poll(fx), std::nullopt);
  // Telling a request does not settle it: both stay on the pending list.
  EXPECT_EQ(fx.state->pending_approvals.get().size(), 2u);
}

// With a full list a new request pushes out the oldest and the size stays the same, so comparing
// sizes alone would miss it.
TEST(EventPoll, ANewApprovalRequestIsToldAlsoWhenItTakesThePlaceOfTheOldest) {
  EventFixture fx;
  fx.state->diagnostics = [](std::string_view) {};
  // Fills the list to its limit directly, without frames, so that the next request is the first
  // one that has to displace an entry.
  fx.state->pending_approvals.with([](std::vector<ApprovalRequestRecord>& list) {
    for (std::size_t i = 0; i < kMaxPendingApprovals; ++i)
      list.push_back({"old" + std::to_string(i), "d", "n", "fp", ""});
  });
  fx.transport->deliver(frame_of(proto::ApprovalRequest{"r-new", "phone", "Oslo", "fp", 0, "d2"}));
  EXPECT_EQ(poll(fx), ev(CoreEvent::Approval{"r-new", "d2", "phone", "Oslo", "fp"}));
  EXPECT_EQ(fx.state->pending_approvals.get().size(), kMaxPendingApprovals);
  // The newest again, sent anew, is no new request.
  fx.transport->deliver(frame_of(proto::ApprovalRequest{"r-new", "phone", "Oslo", "fp", 0, "d2"}));
  EXPECT_EQ(poll(fx), std::nullopt);
}

// While nothing polls, each event queue keeps its newest kEventQueueCapacity entries: older notices go,
// counted and told once by the poll that next takes from the queue. No message waits in a queue, so a
// message that comes meanwhile is stored and answered as ever.
TEST(EventPoll, EventQueuesAreBoundedWhileNothingPollsAndNoMessageIsLost) {
  EventFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  fx.state->clock = [] { return std::uint64_t{7}; };
  constexpr std::int64_t kNotices = 20'000;
  constexpr auto kKept = static_cast<std::int64_t>(kEventQueueCapacity);
  for (std::int64_t i = 0; i < kNotices; ++i) {
    fx.state->typing_queue.push(TypingEntry{"c", "u", i});
    record_trust_change(*fx.state, "", "u", std::to_string(i), "trust_changed");
  }
  EXPECT_EQ(fx.state->typing_queue.get().size(), kEventQueueCapacity);
  EXPECT_EQ(fx.state->trust_change_queue.get().size(), kEventQueueCapacity);

  // The message is stored and answered while both queues are full. No line about dropped events
  // appears yet, since this poll takes nothing from those queues.
  fx.transport->deliver(frame_of(post("open:a", "kept")));
  auto first = poll(fx);
  ASSERT_TRUE(first && first->is<CoreEvent::Message>());
  EXPECT_EQ(fx.store->messages["open:a"].size(), 1u);
  EXPECT_TRUE(lines.empty());

  // Of the numbers 0 to 19,999 the newest 1,024 are kept, so the oldest survivor is 20,000 - 1,024
  // = 18,976. That is also the number of dropped entries, which the diagnostic line reports.
  EXPECT_EQ(poll(fx), ev(TypingEntry{"c", "u", kNotices - kKept}));
  EXPECT_EQ(lines, std::vector<std::string>{
                       "18976 typing events were dropped unpolled; each event queue keeps its newest 1024"});
  const std::vector<CoreEvent> rest = drain_events(*fx.state);
  // One typing event has been taken, so 1,023 typing and 1,024 trust events remain, 2,047 in all.
  ASSERT_EQ(rest.size(), 2 * kEventQueueCapacity - 1);
  EXPECT_EQ(rest.back(), ev(TrustChange{"", "u", std::to_string(kNotices - 1), "trust_changed", 7}));
  // Index 1,023 comes right after the remaining typing events, so it is the oldest trust entry
  // that was kept.
  const auto* oldest_trust = rest[kEventQueueCapacity - 1].get_if<CoreEvent::Trust>();
  ASSERT_TRUE(oldest_trust);
  EXPECT_EQ(oldest_trust->device, std::to_string(kNotices - kKept));
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines.back(), "18976 trust events were dropped unpolled; each event queue keeps its newest 1024");
}

// The "notDelivered" events are few and each stands for a message its sender wrote: their queue drops
// none, and the poll that tells one removes it from the profile, which keeps it otherwise (a removal
// that fails leaves it for the next start to tell again).
TEST(EventPoll, NotDeliveredEventsAreNeverDroppedAndLeaveTheProfileOnceTold) {
  EventFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  // Ten more than the other queues would hold, so a limit applied here by mistake would show as
  // missing messages.
  const std::size_t kMany = kEventQueueCapacity + 10;
  for (std::size_t i = 0; i < kMany; ++i) {
    NotDeliveredEntry e{"ch:g", "msg:" + std::to_string(i), "members_changed"};
    // Each entry goes into the queue and into the store, the same double record that the poll has
    // to clear when it tells the event.
    fx.state->not_delivered_queue.push(e);
    fx.store->not_delivered.push_back(e);
  }
  fx.store->failures.emplace("delete_not_delivered", CoreError::storage("busy"));
  // The event is told even though its removal from the store fails. The failure becomes a
  // diagnostic line, not an error of the poll.
  EXPECT_EQ(poll(fx), ev(NotDeliveredEntry{"ch:g", "msg:0", "members_changed"}));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "a message told as not delivered stays in the profile (storage error: busy): the next start tells "
                      "it again");
  EXPECT_EQ(fx.store->not_delivered.size(), kMany);
  fx.store->failures.clear();
  // Counting starts at 1 because msg:0 has been told already. Comparing each id with the counter
  // proves that no entry is skipped and that the order holds.
  std::size_t told = 1;
  while (auto e = poll(fx)) {
    ASSERT_TRUE(e->is<CoreEvent::NotDelivered>());
    EXPECT_EQ(e->get_if<CoreEvent::NotDelivered>()->message_id, "msg:" + std::to_string(told));
    ++told;
  }
  EXPECT_EQ(told, kMany);
  EXPECT_EQ(lines.size(), 1u);  // nothing dropped
  // msg:0 alone is left, because its removal failed and the later polls, which did succeed, did
  // not try it again.
  ASSERT_EQ(fx.store->not_delivered.size(), 1u);
  EXPECT_EQ(fx.store->not_delivered[0].message_id, "msg:0");
}

// The trust notices (an identity adopted on another device's word, an identity conflict or change) are the
// user's only prompt to compare fingerprints: a full trust queue gives up its other entries for new ones,
// never a notice. Before, more than 1,024 trust changes between polls dropped them.
TEST(EventPoll, TrustNoticesAreNotDroppedByAFullQueue) {
  EventFixture fx;
  std::vector<std::string> lines;
  fx.state->diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  fx.state->clock = [] { return std::uint64_t{7}; };
  record_trust_change(*fx.state, "self:1", "me", "d2", "identity_adopted");
  record_trust_change(*fx.state, "", "u", "d1", "trust_changed");
  record_trust_change(*fx.state, "", "me", "d3", "identity_conflict");
  for (int i = 0; i < 3000; ++i) {
    record_trust_change(*fx.state, "", "u", std::to_string(i), "trust_changed");
    if (i == 1500) record_trust_change(*fx.state, "", "v", "d4", "identity_changed");
  }
  // The notices come on top of the capacity: 1,024 ordinary entries and 3 notices make 1,027.
  EXPECT_EQ(fx.state->trust_change_queue.get().size(), kEventQueueCapacity + 3);

  const std::vector<CoreEvent> events = drain_events(*fx.state);
  std::vector<std::string> notices;
  for (const CoreEvent& e : events) {
    const auto* t = e.get_if<CoreEvent::Trust>();
    ASSERT_TRUE(t);
    if (t->action != "trust_changed") notices.push_back(t->action + ":" + t->device);
  }
  // The notices keep the order in which they were recorded, even though the entries around them
  // were dropped.
  EXPECT_EQ(notices, (std::vector<std::string>{"identity_adopted:d2", "identity_conflict:d3", "identity_changed:d4"}));
  ASSERT_TRUE(events.back().get_if<CoreEvent::Trust>());
  EXPECT_EQ(events.back().get_if<CoreEvent::Trust>()->device, "2999");
  // Of the 3,001 ordinary changes 1,024 were kept, so 1,977 are reported as dropped. The entry for
  // d1, recorded between the notices, is one of them.
  EXPECT_EQ(lines, std::vector<std::string>{"1977 trust events were dropped unpolled; each event queue keeps its newest 1024"});
}

// Failing to count the approvals is returned to the caller, unlike the housekeeping failures in
// the next test, which are swallowed.
TEST(EventPoll, ApprovalCountFailureIsThePollsError) {
  EventFixture fx;
  fx.services->failures.emplace("pending_approvals", CoreError::other("no list"));
  auto out = run_op(api::poll_events(*fx.state));
  ASSERT_FALSE(out.has_value());
  EXPECT_EQ(core_error_text(out.error()), "no list");
}

// Each step fails once or more here, and the poll still answers "nothing waiting" instead of an
// error.
TEST(EventPoll, HousekeepingAnswersHistoryRequestsThenPublishesAndDropsFailures) {
  EventFixture fx;
  push_back_locked(fx.state->history_requests, PendingHistoryRequest{"d2", HistoryRequest{"ch:a"}});
  push_back_locked(fx.state->history_requests, PendingHistoryRequest{"d3", HistoryRequest{}});
  fx.state->backup_restore_pending = true;
  fx.state->own_sync_pending = true;
  fx.services->failures.emplace("send_history_bundles", CoreError::other("x"));
  fx.services->failures.emplace("sync_settings", CoreError::other("x"));
  fx.services->failures.emplace("restore_message_backup", CoreError::other("x"));

  EXPECT_EQ(poll(fx), std::nullopt);
  // The log shows that a failure stops neither the next request nor the next step: sync_trust
  // follows a failed sync_settings, and the second pair of syncs follows the failed restore. The
  // request without a conversation is logged with "*".
  EXPECT_EQ(fx.services->calls,
            (std::vector<std::string>{"send_history_bundles:ch:a:d2:0:0", "send_history_bundles:*:d3:0:0",
                                      "sync_settings", "sync_trust", "restore_message_backup", "sync_settings",
                                      "sync_trust"}));
  // The failed history requests are gone as well; they are taken from the list before they are
  // answered and are not put back.
  EXPECT_TRUE(fx.state->history_requests.get().empty());
  fx.services->calls.clear();
  EXPECT_EQ(poll(fx), std::nullopt);  // flags were taken
  EXPECT_TRUE(fx.services->calls.empty());
}

// One run of the backup step at the given wall-clock time.
void run_backup(EventFixture& fx, std::int64_t now) {
  run_op([&]() -> boost::asio::awaitable<int> {
    co_await run_message_backup(*fx.state, now);
    co_return 0;
  }());
}

// Starts with the conditions for a backup met: the setting is on, the device is approved and four
// conversations are waiting. Each test then changes the one condition it is about.
struct BackupFixture : EventFixture {
  BackupFixture() {
    state->user_settings.with([](UserSettings& u) { u.message_backup.value = true; });
    state->device_approved = true;
    state->backup_state.with([](BackupState& b) {
      b.pending_backup = {"d", "b", "c", "a"};
      b.last_change_ms = 0;  // long quiet: due
    });
  }
  BackupState backup() { return state->backup_state.get(); }
};

// With four waiting, one run uploads a, b and c and leaves d for a later run. The ids were
// inserted in another order, so the result shows the sorting.
TEST(EventPoll, BackupUploadsAtMostThreeInByteOrder) {
  BackupFixture fx;
  const auto now = static_cast<std::int64_t>(now_ms());
  run_backup(fx, now);
  EXPECT_EQ(fx.services->backed_up, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(fx.backup().pending_backup, std::set<std::string>{"d"});
  EXPECT_EQ(fx.backup().last_run_ms, static_cast<std::uint64_t>(now));
  EXPECT_EQ(fx.backup().last_error, "");
}

// The first failed upload ends the run: b and c are not tried, and all four conversations stay
// pending.
TEST(EventPoll, FailedBackupUploadIsKeptAndRetriedAfterTheQuietTime) {
  BackupFixture fx;
  fx.services->put_failures.emplace("a", CoreError::transport("closed"));
  const std::int64_t now = 10'000'000;
  run_backup(fx, now);
  EXPECT_EQ(fx.services->calls, (std::vector<std::string>{"message_backup_key", "message_backup_put:a"}));
  BackupState b = fx.backup();
  EXPECT_EQ(b.pending_backup, (std::set<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(b.last_error, "transport error: closed");
  // A failure moves the time of the last change to now, so the next attempt has to wait for a full
  // quiet time instead of following on the next poll.
  EXPECT_EQ(b.last_change_ms, static_cast<std::uint64_t>(now));
  EXPECT_EQ(b.last_run_ms, static_cast<std::uint64_t>(now));

  fx.services->calls.clear();
  // The quiet time is 20,000 ms and its end counts: at 19,999 ms not even the key is asked for, at
  // 20,000 ms the upload runs.
  run_backup(fx, now + 19'999);
  EXPECT_TRUE(fx.services->calls.empty());
  fx.services->put_failures.clear();
  run_backup(fx, now + 20'000);
  EXPECT_EQ(fx.services->backed_up, (std::vector<std::string>{"a", "b", "c"}));
}

// The last change is set to this very moment, so the quiet time can never be the reason for the
// run. What remains is the time since the last run: 119,999 ms is too short, 120,000 ms is enough.
TEST(EventPoll, BackupIsDueAfterTheLongestIntervalEvenWhileChangesGoOn) {
  BackupFixture fx;
  const std::int64_t now = 10'000'000;
  fx.state->backup_state.with([&](BackupState& b) {
    b.last_change_ms = static_cast<std::uint64_t>(now);
    b.last_run_ms = static_cast<std::uint64_t>(now - 119'999);
  });
  run_backup(fx, now);
  EXPECT_TRUE(fx.services->backed_up.empty());
  fx.state->backup_state.with([&](BackupState& b) { b.last_run_ms = static_cast<std::uint64_t>(now - 120'000); });
  run_backup(fx, now);
  EXPECT_EQ(fx.services->backed_up.size(), 3u);
}

TEST(EventPoll, BackupKeyFailureKeepsEveryPendingConversation) {
  BackupFixture fx;
  // A value other than zero, so that the check below can tell an untouched time from one that was
  // reset.
  fx.state->backup_state.with([](BackupState& b) { b.last_run_ms = 5; });
  fx.services->failures.emplace("message_backup_key", CoreError::other("no account identity"));
  run_backup(fx, 10'000'000);
  BackupState b = fx.backup();
  EXPECT_EQ(b.pending_backup, (std::set<std::string>{"a", "b", "c", "d"}));
  EXPECT_EQ(b.last_error, "no account identity");
  // Unlike a failed upload, a missing key changes neither the last run nor the last change. The
  // backup therefore stays due and the next call tries again without waiting.
  EXPECT_EQ(b.last_run_ms, 5u);
  EXPECT_EQ(b.last_change_ms, 0u);
}

// Each round closes one gate and leaves the other open: first an unapproved device with the
// setting on, then an approved device with the setting off.
TEST(EventPoll, BackupNeedsAnApprovedDeviceAndTheSetting) {
  for (bool approved : {false, true}) {
    BackupFixture fx;
    fx.state->device_approved = approved;
    if (approved) fx.state->user_settings.with([](UserSettings& u) { u.message_backup.value = false; });
    EXPECT_EQ(poll(fx), std::nullopt);
    EXPECT_TRUE(fx.services->calls.empty());
    // The conversations stay pending while the backup is blocked, so they can be uploaded once
    // both conditions hold.
    EXPECT_EQ(fx.backup().pending_backup.size(), 4u);
  }
}

proto::DeviceInfo dev(std::string id, bool approved, bool online) {
  proto::DeviceInfo d;
  d.device_id = std::move(id);
  d.approved = approved;
  d.online = online;
  return d;
}

// One device at a time should reconcile the self group: the smallest id among the members that are
// online and approved. Each row sets the own id, the members and the device list, and says whether
// this device is the one.
TEST(EventPoll, SelfGroupReconcileRunsOnTheLeaderOfTheSelfGroup) {
  struct Case {
    const char* name;
    std::string own_id;
    std::vector<std::string> members;
    std::vector<proto::DeviceInfo> devices;
    bool runs;
  };
  // Ids are compared as text, so "d1" comes before "d10". Two rows run without a smaller member
  // being ruled out: a group that lists d1 alone, and an empty device list, which gives nothing to
  // choose a leader from.
  const std::vector<Case> cases = {
      {"smallest online approved member", "d1", {"d1", "d2"}, {dev("d1", true, true), dev("d2", true, true)}, true},
      {"a smaller member leads", "d2", {"d1", "d2"}, {dev("d1", true, true), dev("d2", true, true)}, false},
      {"the smaller one is offline", "d2", {"d1", "d2"}, {dev("d1", true, false), dev("d2", true, true)}, true},
      {"the smaller one is not approved", "d2", {"d1", "d2"}, {dev("d1", false, true), dev("d2", true, true)},
       true},
      {"a shorter id sorts first", "d10", {"d1", "d10"}, {dev("d1", true, true), dev("d10", true, true)}, false},
      {"one member", "d2", {"d1"}, {dev("d1", true, true), dev("d2", true, true)}, true},
      {"no device list", "d2", {"d1", "d2"}, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EventFixture fx;
    fx.state->device_id.set(c.own_id);
    fx.state->self_user_id.set("alice");
    fx.state->self_group_id.set("self:00ff");
    fx.engine->identities["self:00ff"] = c.members;
    fx.engine->identities["alice"] = {"d0", "d0b"};  // a group named by the user id is never the self group
    fx.services->my_devices = MyDevices{c.devices, true};
    fx.state->self_group_check_pending = true;
    EXPECT_EQ(poll(fx), std::nullopt);
    // The number in the log entry is the count of devices handed to the reconcile, and "known"
    // marks that the list was fetched, in contrast to "unknown" in the next test.
    const std::string reconcile = "reconcile_self_group:" + std::to_string(c.devices.size()) + ":known";
    // Counts this one entry instead of comparing the whole log, because the check makes other
    // service calls as well.
    EXPECT_EQ(std::count(fx.services->calls.begin(), fx.services->calls.end(), reconcile), c.runs ? 1 : 0);
  }
}

// Without a device id the check is dropped, not put off: the flag is cleared and no service is
// called, so it has to be set again once the id is known.
TEST(EventPoll, SelfGroupCheckNeedsADeviceIdAndSurvivesAFailedList) {
  EventFixture fx;
  fx.state->self_group_check_pending = true;
  EXPECT_EQ(poll(fx), std::nullopt);
  EXPECT_TRUE(fx.services->calls.empty());
  EXPECT_FALSE(fx.state->self_group_check_pending.load());

  fx.state->device_id.set("d1");
  fx.services->failures.emplace("list_my_devices", CoreError::other("offline"));
  fx.state->self_group_check_pending = true;
  EXPECT_EQ(poll(fx), std::nullopt);
  // A failed device list does not cancel the reconcile. It runs with no devices and is told that
  // the list is unknown, so that it is not taken for an account without devices.
  EXPECT_EQ(fx.services->calls, (std::vector<std::string>{"list_my_devices", "reconcile_self_group:0:unknown"}));
}

}  // namespace
}  // namespace velnor
