// Scheduled and recurring messages under a driven clock: the checks of a schedule, local rows and
// server-held posts, the merged list's order, cancel, send now (both kinds, a failed send included) and
// the flush with its recurrence.

#include "core/api/scheduled.h"

#include <gtest/gtest.h>

#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/local_state.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::end_of_stream;
using testing::frame_of;
using testing::outcome;
using testing::run_op;
using testing::stash_seqs;
namespace sched = api::scheduled;

using testing::err;


// The clock reads now, so a test moves time by assigning to it. Sends to dm:1 pass the trust gate
// and sends to gdm:1 are stopped by it; the tests use the pair for success and failure.
struct SchedFixture : CoreFixture {
  std::uint64_t now = 10'000;

  SchedFixture() {
    state->device_id.set(std::string("me-1"));
    state->self_user_id.set(std::string("me"));
    // Captures this, so the fixture must stay where it is while the state uses the clock.
    state->clock = [this] { return now; };
    // Own devices only: the gate of "dm:1" is clear without asking anything.
    engine->identities["dm:1"] = {"me-1", "me-2"};
    store->owners["me-1"] = testing::attested_row("me-1", "me", "fp");
    store->owners["me-2"] = testing::attested_row("me-2", "me", "fp");
    // A group whose gate stays closed: two other users' devices nobody acknowledged.
    engine->identities["gdm:1"] = {"me-1", "b1", "c1"};
    store->owners["b1"] = testing::attested_row("b1", "bob", "fpb");
    store->owners["c1"] = testing::attested_row("c1", "carol", "fpc");
  }
  // A second row with the same id replaces the first. The id is still intact when it is read as
  // the key, since std::move by itself moves nothing.
  void put(ScheduledRow row) { store->scheduled[row.id] = std::move(row); }
  std::vector<std::string> bodies(const std::string& conv) {
    std::vector<std::string> out;
    for (const WireMessage& m : store->messages[conv]) out.push_back(m.body);
    return out;
  }
  // Null when frame i carries another kind of request; at() throws when fewer frames were sent.
  // The index also proves the order of requests.
  template <class Req>
  const Req* request(std::size_t i) {
    return transport->sent_frames().at(i).request->get_if<Req>();
  }
};

/// Runs an operation until it waits for a frame, so that a test can answer what it sent (ids the
/// operation made up included) before letting it finish.
template <class T>
class Stepped {
 public:
  // The spawned coroutine takes the operation from the member and writes the result to out_
  // through this, so the object must not move; the io_context member rules that out.
  explicit Stepped(boost::asio::awaitable<T> op) : op_(std::move(op)) {
    boost::asio::co_spawn(
        io_, [this]() -> boost::asio::awaitable<void> { out_.emplace(co_await std::move(op_)); },
        [this](std::exception_ptr e) { failure_ = e; });
    // Runs what is ready and returns instead of waiting. Afterwards the operation has sent its
    // request and sits in its wait, so the test can read the request.
    io_.poll();
  }
  // Call it once, after delivering the frames the operation needs: it blocks until the operation
  // ends and moves the result out. If the operation already ended in the constructor, run returns
  // at once.
  T finish() {
    io_.run();
    // Has to come before the access to out_, which stays empty when the operation threw.
    if (failure_) std::rethrow_exception(failure_);
    return std::move(*out_);
  }

 private:
  boost::asio::io_context io_;
  boost::asio::awaitable<T> op_;
  std::optional<T> out_;
  std::exception_ptr failure_;
};

// The table fixes which refusal wins when several apply: blank text first, then the time, then the
// interval, then the kind of conversation. A refused schedule writes no row and sends no frame.
TEST(Schedule, RefusalsComeInOrderAndLeaveNoTrace) {
  struct Case {
    const char* conv;
    const char* text;
    std::int64_t at_offset;  // from now
    // A value, even 0, picks schedule_recurring_message; none picks schedule_message.
    std::optional<std::int64_t> recurrence;
    const char* error;
  };
  // The second case breaks two rules, empty text and a past time, and reports the text. open:1
  // with offset 0 and interval 0 reports the time; with offset 5 and interval 0 it reports the
  // interval, although open:1 cannot recur at all. gdm:1 fails at the gate with or without a
  // recurrence.
  const Case cases[] = {
      {"dm:1", " \n\t ", 5, std::nullopt, "nothing to schedule"},
      {"open:1", "", -5, std::nullopt, "nothing to schedule"},
      {"dm:1", "x", 0, std::nullopt, "scheduled time must be in the future"},
      {"open:1", "x", -1, std::nullopt, "scheduled time must be in the future"},
      {"gdm:1", "x", 5, std::nullopt, "trust_gate:bob,carol"},
      {"dm:1", "  ", 0, 0, "nothing to schedule"},
      {"open:1", "x", 0, 0, "scheduled time must be in the future"},
      {"open:1", "x", 5, 0, "recurrence interval must be positive"},
      {"dm:1", "x", 5, -300, "recurrence interval must be positive"},
      {"open:1", "x", 5, 300, "recurring schedules are POC-only for Secure conversations"},
      {"udm:1", "x", 5, 300, "recurring schedules are POC-only for Secure conversations"},
      {"gdm:1", "x", 5, 300, "trust_gate:bob,carol"},
  };
  for (const Case& c : cases) {
    SchedFixture fx;
    // Offset 0 gives exactly 10000, the current time, and is refused: the time must lie strictly
    // after now.
    const std::int64_t at = static_cast<std::int64_t>(fx.now) + c.at_offset;
    auto id = c.recurrence ? run_op(sched::schedule_recurring_message(*fx.state, c.conv, c.text, at, *c.recurrence))
                           : run_op(sched::schedule_message(*fx.state, c.conv, c.text, at, std::nullopt));
    EXPECT_EQ(outcome(id), c.error) << c.conv << " " << c.text << " " << c.at_offset;
    EXPECT_TRUE(fx.store->scheduled.empty());
    EXPECT_TRUE(fx.transport->sent_frames().empty());
  }
}

// Outer blanks and template markers are stored untouched, since expansion happens at the flush.
// 10001, one past now, is the earliest time accepted.
TEST(Schedule, LocalRowsKeepTheTextAsGiven) {
  SchedFixture fx;
  auto once = run_op(sched::schedule_message(*fx.state, "dm:1", "  hi ", 10'001, std::nullopt));
  ASSERT_TRUE(once) << err(once.error());
  EXPECT_TRUE(once->starts_with("sched:"));
  // 6 characters of prefix and 32 more.
  EXPECT_EQ(once->size(), 38u);
  EXPECT_EQ(fx.store->scheduled.at(*once), (ScheduledRow{*once, "dm:1", "  hi ", "", 10'001, 10'000, std::nullopt}));

  auto reply = run_op(sched::schedule_message(*fx.state, "me:ws", "re", 20'000, std::string("msg:r")));
  ASSERT_TRUE(reply);
  EXPECT_EQ(fx.store->scheduled.at(*reply).reply_to, "msg:r");

  auto recurring = run_op(sched::schedule_recurring_message(*fx.state, "dm:1", "daily {{x}}", 15'000, 86'400'000));
  ASSERT_TRUE(recurring);
  EXPECT_EQ(fx.store->scheduled.at(*recurring),
            (ScheduledRow{*recurring, "dm:1", "daily {{x}}", "", 15'000, 10'000, 86'400'000}));
  EXPECT_TRUE(fx.transport->sent_frames().empty());
}

// For open:1 and udm:2 the server keeps the post, so no local row is written, and the id starts
// with msg: instead of sched:.
TEST(Schedule, ServerHeldPostIsHandedOverVerbatimAndWaitsForItsOwnResult) {
  SchedFixture fx;
  run_op(core_set_scheduled_var(*fx.state, "name", "Ann"));
  // The id is made up inside the operation and the result has to name it, so the test must read
  // the sent request before it can answer.
  Stepped<CoreResult<std::string>> op(
      sched::schedule_message(*fx.state, "open:1", " {{name}} ", 10'500, std::nullopt));
  const auto* req = fx.request<proto::SchedulePostRequest>(0);
  ASSERT_TRUE(req && req->post);
  const std::string id = req->post->id;
  EXPECT_TRUE(id.starts_with("msg:"));
  proto::OpenPost want;
  want.conv = "open:1";
  want.id = id;
  want.text = " {{name}} ";
  EXPECT_EQ(*req->post, want);
  EXPECT_EQ(req->send_at_ms, 10'500);

  // A result names the post it belongs to. The one for msg:other is held as frame 1; frame 2
  // matches and is consumed.
  fx.transport->deliver(frame_of(proto::ScheduleResult{"msg:other", ""}, "dev-1", 1));
  fx.transport->deliver(frame_of(proto::ScheduleResult{id, ""}, "dev-1", 2));
  auto done = op.finish();
  ASSERT_TRUE(done) << err(done.error());
  EXPECT_EQ(*done, id);
  EXPECT_EQ(stash_seqs(*fx.state), std::vector<std::uint64_t>{1});
  EXPECT_TRUE(fx.store->scheduled.empty());

  Stepped<CoreResult<std::string>> refused(sched::schedule_message(*fx.state, "udm:2", "x", 10'500, std::nullopt));
  const std::string second = fx.request<proto::SchedulePostRequest>(1)->post->id;
  // A non-empty second field is the server's error and becomes the error text unchanged.
  fx.transport->deliver(frame_of(proto::ScheduleResult{second, "quota_exceeded"}));
  EXPECT_EQ(outcome(refused.finish()), "quota_exceeded");
}

// The prefix sched: decides who is asked. Such an id is looked up locally, and a missing one is an
// error without a frame; other ids go to the server.
TEST(Schedule, CancelTakesLocalRowsAndAsksTheServerForEveryOtherId) {
  SchedFixture fx;
  fx.put(ScheduledRow{"sched:1", "dm:1", "x", "", 20'000, 1, std::nullopt});
  EXPECT_EQ(outcome(run_op(sched::cancel_scheduled(*fx.state, "sched:1"))), "");
  EXPECT_TRUE(fx.store->scheduled.empty());
  EXPECT_EQ(outcome(run_op(sched::cancel_scheduled(*fx.state, "sched:1"))), "unknown scheduled message");
  EXPECT_TRUE(fx.transport->sent_frames().empty());

  struct Case {
    std::vector<testing::ScriptItem> answer;
    const char* error;
  };
  // The first answer begins with a result for msg:b, which must not be mistaken for that of msg:a.
  // An empty refusal reason is replaced by a text with the label of the wait.
  const std::vector<Case> cases = {
      {{frame_of(proto::ScheduleResult{"msg:b", ""}), frame_of(proto::ScheduleResult{"msg:a", ""})}, ""},
      {{frame_of(proto::ScheduleResult{"msg:a", "not_found"})}, "not_found"},
      {{frame_of(proto::RequestRejected{""})}, "request refused (schedule result)"},
      {{frame_of(proto::RequestRejected{"slow down"})}, "slow down"},
      {{end_of_stream()}, "transport error: closed awaiting schedule result"},
  };
  for (const Case& c : cases) {
    SchedFixture f;
    f.transport->on_send(c.answer);
    EXPECT_EQ(outcome(run_op(sched::cancel_scheduled(*f.state, "msg:a"))), c.error);
    ASSERT_EQ(f.transport->sent_frames().size(), 1u);
    EXPECT_EQ(f.request<proto::CancelScheduledRequest>(0)->id, "msg:a");
  }
  // An id that only looks local is the server's.
  SchedFixture f;
  f.transport->on_send({frame_of(proto::ScheduleResult{"sched", ""})});
  EXPECT_EQ(outcome(run_op(sched::cancel_scheduled(*f.state, "sched"))), "");
}

proto::ScheduledPost held(std::string id, std::string conv, std::string text, std::int64_t at, std::int64_t created,
                          std::string reply_to = {}) {
  proto::OpenPost post;
  post.id = std::move(id);
  post.conv = std::move(conv);
  post.text = std::move(text);
  post.reply_to = std::move(reply_to);
  return proto::ScheduledPost{std::move(post), at, created};
}

TEST(ListScheduled, MergesLocalAndHeldBySendTimeThenId) {
  SchedFixture fx;
  // Three items share the time 2000, so the id has to decide: msg:z, msg:zz, sched:b. sched:a has
  // the smaller id but the later time and comes last, so sorting by id alone would fail too.
  fx.put(ScheduledRow{"sched:b", "dm:1", "local b", "", 2000, 5, std::nullopt});
  fx.put(ScheduledRow{"sched:a", "dm:1", "local a", "msg:r", 3000, 6, 600});
  proto::ScheduledPostList list;
  list.scheduled.push_back(held("msg:z", "open:1", "held z", 2000, 7));
  list.scheduled.push_back(proto::ScheduledPost{std::nullopt, 1500, 8});  // no post: left out
  list.scheduled.push_back(held("msg:y", "open:1", "held y", 1000, 9, "msg:q"));
  list.scheduled.push_back(held("msg:zz", "udm:1", "held zz", 2000, 10));
  fx.transport->on_send({frame_of(list)});
  auto items = run_op(sched::list_scheduled(*fx.state));
  ASSERT_TRUE(items) << err(items.error());
  using Item = sched::ScheduledItem;
  // The last two fields tell the sources apart: true marks a post held by the server, and the
  // interval 600 comes from a local row.
  const std::vector<Item> want = {
      {"msg:y", "open:1", "held y", "msg:q", 1000, 9, true, std::nullopt},
      {"msg:z", "open:1", "held z", "", 2000, 7, true, std::nullopt},
      {"msg:zz", "udm:1", "held zz", "", 2000, 10, true, std::nullopt},
      {"sched:b", "dm:1", "local b", "", 2000, 5, false, std::nullopt},
      {"sched:a", "dm:1", "local a", "msg:r", 3000, 6, false, 600},
  };
  EXPECT_EQ(*items, want);
  ASSERT_EQ(fx.transport->sent_frames().size(), 1u);
  EXPECT_TRUE(fx.request<proto::ListScheduledRequest>(0));
}

// A partial list would pass for a complete one, so the local row is not returned by itself when
// the server's half fails.
TEST(ListScheduled, AFailureOnEitherSideGivesNoList) {
  SchedFixture fx;
  fx.put(ScheduledRow{"sched:b", "dm:1", "local b", "", 2000, 5, std::nullopt});
  fx.transport->on_send({frame_of(proto::RequestRejected{""})});
  EXPECT_EQ(outcome(run_op(sched::list_scheduled(*fx.state))), "request refused (list scheduled)");
  fx.transport->on_send({end_of_stream()});
  EXPECT_EQ(outcome(run_op(sched::list_scheduled(*fx.state))), "transport error: closed awaiting list scheduled");

  SchedFixture broken;
  // Local rows are read first: when that fails, no request goes out.
  broken.store->failures.emplace("list_scheduled", CoreError::storage("disk"));
  EXPECT_EQ(outcome(run_op(sched::list_scheduled(*broken.state))), "storage error: disk");
  EXPECT_TRUE(broken.transport->sent_frames().empty());
}

// The result is the first send_at plus a whole number of periods that lies strictly after now, so
// a long pause gives one future time and not a series of overdue ones.
TEST(Recurrence, NextOccurrenceSkipsMissedPeriods) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
  struct Case {
    std::int64_t send_at, every, now, next;
  };
  // Every 300 from 1000, at 1650: 1300 and 1600 have passed, so 1900. At exactly 1300 the answer
  // is 1600, as an occurrence equal to now counts as past. kMax - 10 plus 100 would overflow and
  // is capped at kMax. A negative start steps alike: -1000, -300, 400.
  const Case cases[] = {
      {1000, 300, 1650, 1900}, {1000, 300, 1000, 1300}, {1000, 300, 1299, 1300},
      {1000, 300, 1300, 1600}, {1000, 1, 5000, 5001},   {kMax - 10, 100, kMax - 5, kMax},
      {-1000, 700, 0, 400},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sched::next_occurrence(c.send_at, c.every, c.now), c.next) << c.send_at << "+" << c.every << "@" << c.now;
}

TEST(Flush, SendsDueRowsInOrderAndLeavesFailedAndFutureOnes) {
  SchedFixture fx;
  // Four of the five rows are due at 1650; sched:5 misses it by one.
  fx.now = 1650;
  fx.put(ScheduledRow{"sched:1", "dm:1", "first", "", 100, 1, std::nullopt});
  fx.put(ScheduledRow{"sched:2", "gdm:1", "second", "", 200, 1, std::nullopt});  // its gate has closed since
  fx.put(ScheduledRow{"sched:3", "dm:1", "third", "msg:r", 300, 1, std::nullopt});
  // The occurrences at 1300 and 1600 were missed as well; the row is still sent once and moves on
  // to 1900.
  fx.put(ScheduledRow{"sched:4", "dm:1", "every 300", "", 1000, 2, 300});
  fx.put(ScheduledRow{"sched:5", "dm:1", "later", "", 1651, 3, std::nullopt});
  const ScheduledRow second = fx.store->scheduled.at("sched:2");
  const ScheduledRow later = fx.store->scheduled.at("sched:5");

  auto sent = run_op(sched::flush_due_scheduled(*fx.state));
  ASSERT_TRUE(sent) << err(sent.error());
  EXPECT_EQ(*sent, (std::vector<std::string>{"sched:1", "sched:3", "sched:4"}));
  EXPECT_EQ(fx.bodies("dm:1"), (std::vector<std::string>{"first", "third", "every 300"}));
  EXPECT_EQ(fx.store->messages["dm:1"][1].reply_to, "msg:r");
  EXPECT_FALSE(fx.store->messages["dm:1"][0].reply_to);
  // The recurring row moved past now, everything else of it unchanged; the others are as they were.
  EXPECT_EQ(fx.store->scheduled.at("sched:4"), (ScheduledRow{"sched:4", "dm:1", "every 300", "", 1900, 2, 300}));
  EXPECT_EQ(fx.store->scheduled.at("sched:2"), second);
  EXPECT_EQ(fx.store->scheduled.at("sched:5"), later);
  EXPECT_EQ(fx.store->scheduled.size(), 3u);

  // Once its gate is clear the failed row goes with the next flush.
  fx.engine->identities["gdm:1"] = {"me-1", "me-2"};
  // Time has not moved, so 1900 and 1651 still lie ahead and sched:2 is the one row due.
  auto again = run_op(sched::flush_due_scheduled(*fx.state));
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, std::vector<std::string>{"sched:2"});
  EXPECT_EQ(fx.bodies("gdm:1"), std::vector<std::string>{"second"});
}

TEST(Flush, ExpandsTheTemplateWithTheVariablesOfTheMomentOfSending) {
  SchedFixture fx;
  ASSERT_TRUE(run_op(sched::schedule_recurring_message(*fx.state, "dm:1", "Hi {{name}}, {{missing}}", 10'001, 1000)));
  run_op(core_set_scheduled_var(*fx.state, "name", "Ann"));
  fx.now = 10'001;
  ASSERT_TRUE(run_op(sched::flush_due_scheduled(*fx.state)));
  // The second occurrence picks up the new value, which works because the stored text kept its
  // marker.
  run_op(core_set_scheduled_var(*fx.state, "name", "Bo"));
  fx.now = 11'001;
  ASSERT_TRUE(run_op(sched::flush_due_scheduled(*fx.state)));
  EXPECT_EQ(fx.bodies("dm:1"), (std::vector<std::string>{"Hi Ann, {{missing}}", "Hi Bo, {{missing}}"}));
  ASSERT_EQ(fx.store->scheduled.size(), 1u);
  EXPECT_EQ(fx.store->scheduled.begin()->second.text, "Hi {{name}}, {{missing}}");
  // 10001 plus one period of 1000 for each of the two flushes.
  EXPECT_EQ(fx.store->scheduled.begin()->second.send_at_ms, 12'001);
}

// A row is taken out after its message was sent. When that fails, the flush returns the error
// without going on to sched:2, and both rows are still stored.
TEST(Flush, AStoreFailureAfterASendStopsTheFlush) {
  SchedFixture fx;
  fx.put(ScheduledRow{"sched:1", "dm:1", "first", "", 100, 1, std::nullopt});
  fx.put(ScheduledRow{"sched:2", "dm:1", "second", "", 200, 1, std::nullopt});
  fx.store->failures.emplace("take_scheduled", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(sched::flush_due_scheduled(*fx.state))), "storage error: disk full");
  EXPECT_EQ(fx.bodies("dm:1"), std::vector<std::string>{"first"});  // sent, and sent again next time
  EXPECT_EQ(fx.store->scheduled.size(), 2u);
}

TEST(SendNow, LocalRowIsTakenOutAndPutBackOnlyWhenItsSendFails) {
  SchedFixture fx;
  fx.put(ScheduledRow{"sched:r", "dm:1", "every day", "", 90'000, 1, 86'400'000});
  // The row is set for 90000 and the time is 10000: sending now ignores the schedule.
  auto sent = run_op(sched::send_scheduled_now(*fx.state, "sched:r"));
  ASSERT_TRUE(sent) << err(sent.error());
  EXPECT_EQ(fx.store->messages["dm:1"].at(0).id, *sent);
  EXPECT_TRUE(fx.store->scheduled.empty());  // sending now ends the recurrence
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "sched:r"))), "unknown scheduled message");

  const ScheduledRow gated{"sched:g", "gdm:1", "x", "msg:r", 90'000, 1, 500};
  // The gate stops this send, and the row must return whole, with its time, reply and interval.
  fx.put(gated);
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "sched:g"))), "trust_gate:bob,carol");
  EXPECT_EQ(fx.store->scheduled.at("sched:g"), gated);

  // Now the put-back fails too, and the store's error replaces that of the gate, so the caller
  // learns that the row was not restored.
  fx.store->failures.emplace("put_scheduled", CoreError::storage("disk full"));
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "sched:g"))), "storage error: disk full");
}

// The order is list, cancel, post. Cancelling first keeps the server from firing the post while it
// is sent from here, which would deliver it twice.
TEST(SendNow, HeldPostIsCancelledThenSentVerbatim) {
  SchedFixture fx;
  run_op(core_set_scheduled_var(*fx.state, "name", "Ann"));
  proto::ScheduledPostList list;
  list.scheduled.push_back(held("msg:p", "open:1", "hi {{name}}", 50'000, 1, "msg:q"));
  // The list has to come first: the conversation, text and reply of the post are taken from it, as
  // the caller gives just an id.
  fx.transport->on_send({frame_of(list)});
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", ""})});
  auto sent = run_op(sched::send_scheduled_now(*fx.state, "msg:p"));
  ASSERT_TRUE(sent) << err(sent.error());
  ASSERT_EQ(fx.transport->sent_frames().size(), 3u);
  EXPECT_EQ(fx.request<proto::CancelScheduledRequest>(1)->id, "msg:p");
  const auto* post = fx.request<proto::PostOpenRequest>(2);
  ASSERT_TRUE(post && post->post);
  EXPECT_EQ(post->post->id, *sent);
  EXPECT_EQ(post->post->text, "hi {{name}}");
  EXPECT_EQ(post->post->reply_to, "msg:q");
}

TEST(SendNow, HeldPostThatIsNotListedOrNotCancelledIsNotSent) {
  SchedFixture fx;
  fx.transport->on_send({frame_of(proto::ScheduledPostList{{held("msg:p", "open:1", "x", 50'000, 1)}})});
  // The list has no msg:other, so the operation ends after one frame, without a cancel.
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "msg:other"))), "unknown scheduled message");
  EXPECT_EQ(fx.transport->sent_frames().size(), 1u);

  fx.transport->on_send({frame_of(proto::ScheduledPostList{{held("msg:p", "open:1", "x", 50'000, 1)}})});
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", "already_fired"})});
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "msg:p"))), "already_fired");
  EXPECT_EQ(fx.transport->sent_frames().size(), 3u);  // list, cancel; no post
}

TEST(SendNow, HeldPostWhoseSendFailsIsHandedBackToTheServer) {
  SchedFixture fx;
  // List and cancel still work without a device id, so the failure falls after the cancel, when
  // the server no longer holds the post.
  fx.state->device_id.set(std::nullopt);  // the outgoing path refuses to send
  fx.transport->on_send({frame_of(proto::ScheduledPostList{{held("msg:p", "open:1", "hi", 50'000, 1, "msg:q")}})});
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", ""})});
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", ""})});
  // The hand-back succeeded, so the caller gets the error of the send itself.
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "msg:p"))), "unauthorized");
  ASSERT_EQ(fx.transport->sent_frames().size(), 3u);
  const auto* back = fx.request<proto::SchedulePostRequest>(2);
  ASSERT_TRUE(back && back->post);
  EXPECT_EQ(back->post->id, "msg:p");
  EXPECT_EQ(back->post->conv, "open:1");
  EXPECT_EQ(back->post->text, "hi");
  EXPECT_EQ(back->post->reply_to, "msg:q");
  EXPECT_EQ(back->send_at_ms, 50'000);

  // When the server will not take it back either, its answer is the error: the post is gone.
  fx.transport->on_send({frame_of(proto::ScheduledPostList{{held("msg:p", "open:1", "hi", 50'000, 1)}})});
  // The device id is still unset, so the send fails again after this cancel and the operation
  // comes to the hand-back.
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", ""})});
  fx.transport->on_send({frame_of(proto::ScheduleResult{"msg:p", "duplicate_id"})});
  EXPECT_EQ(outcome(run_op(sched::send_scheduled_now(*fx.state, "msg:p"))), "duplicate_id");
}

}  // namespace
}  // namespace velnor
