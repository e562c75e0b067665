// Whole clients through the protocol test server over loopback WebSockets: how long one message takes
// from the sender's send to the receiver's event, how fast a burst of 1,000 messages gets through in a
// DM and in a group of 50 devices, and how fast a receiver that stood still takes a backlog of 5,000 in a DM
// and in a group of 8 devices whose other members stayed online (the catch-up after a time offline), and
// the group's seven receivers taking theirs at once.
//
// Beside each figure stands the share of it that is the clients' own work, measured around the two core
// commands that do it, as the shell calls them: the sender's send (encrypt, store, hand the frame to the
// link) and the receiver's event poll that applies the message (decrypt, store, give the event). The rest
// is the server, the loopback and the wait until the receiver sees the frame. Each receiver is driven by
// a thread of its own that waits on its link's inbound signal and polls, with the forwarder's poll (the
// events of one poll and of the write batch it applied in one answer), as the shell's event forwarder
// does, so a message is picked up as soon as it arrives.
//
// Every room (server, clients, conversation) is set up once, outside every timed region, and warmed up
// with a few messages; its conversation keeps every message of the cases run before, in the order they
// are registered below. The clients' profiles live in temporary folders (TMPDIR decides where) removed
// when the rooms close, before main returns.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sqlite3.h>

#include "testing/e2e/e2e_client.h"
#include "testing/e2e/e2e_server.h"

namespace {

using namespace velnor;
using namespace velnor::e2e;
using Clock = std::chrono::steady_clock;

constexpr int kBurst = 1000;
// The stored histories the receiver's work is measured at, each in a DM room of its own, and the messages
// each room takes a repetition.
constexpr std::array<std::int64_t, 3> kHistories = {300, 3000, 30000};
constexpr int kHistoryBurst = 200;
// The rooms take a repetition's messages by turns of this many: a disk's syncs slow down and speed up
// with the machine's other writes over seconds, so rooms timed one after another, a second or more each,
// would be measured against different disks.
constexpr int kHistoryTurn = 20;
constexpr int kGroupDevices = 50;
// The backlog of a catch-up case, and the devices of its group.
constexpr int kCatchUp = 5000;
constexpr int kCatchUpGroupDevices = 8;
// How long the server is given to route the last message of a backlog to every receiver's stream.
constexpr auto kRouteWait = std::chrono::milliseconds(500);
constexpr int kWarmUp = 5;
// A wait on the inbound signal gives up after this, in case a signal was taken by a frame already applied.
constexpr auto kSignalWait = std::chrono::milliseconds(1);
// Longest a room waits for its messages before the program gives up.
constexpr auto kLimit = std::chrono::seconds(300);

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "scenarios bench: %s\n", what.c_str());
  std::abort();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

/// One message event as a receiver was handed it: when the poll answered, and how long that poll took (for
/// the first message of the poll's answer; the others of the same answer count nothing).
struct Arrival {
  Clock::time_point at;
  Clock::duration apply{};
};

/// How many message events every receiver of a room has been handed together.
class Tally {
 public:
  void add() {
    std::lock_guard lock(mutex_);
    ++count_;
    changed_.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return count_;
  }
  void wait_for(std::size_t n) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, kLimit, [&] { return count_ >= n; })) fail("messages did not arrive");
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t count_ = 0;
};

/// A receiving client and the thread that drives it once started.
class Receiver {
 public:
  Receiver(const std::string& url, const std::string& user, Tally& tally)
      : client_(std::make_unique<E2eClient>(url, inbound_)), tally_(tally) {
    client_->register_as(user, "desk");
  }
  ~Receiver() { stop(); }

  E2eClient& client() { return *client_; }

  /// Starts polling; message events of `conv` are noted from now on.
  void start(std::string conv) {
    conv_ = std::move(conv);
    thread_ = std::thread([this] { run(); });
  }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  /// Stops polling until resume(): what arrives meanwhile waits, as for a device offline.
  void pause() { paused_.store(true); }
  void resume() { paused_.store(false); }

  /// The arrivals noted from the `from`-th on.
  std::vector<Arrival> arrivals(std::size_t from) {
    std::lock_guard lock(mutex_);
    return {arrivals_.begin() + static_cast<std::ptrdiff_t>(std::min(from, arrivals_.size())), arrivals_.end()};
  }
  std::size_t arrived() {
    std::lock_guard lock(mutex_);
    return arrivals_.size();
  }

 private:
  void run() {
    while (!stop_.load()) {
      if (paused_.load()) {
        std::this_thread::sleep_for(kSignalWait);
        continue;
      }
      const auto asked = Clock::now();
      auto polled = client_->call<commands::PollEventBatch>();
      const auto answered = Clock::now();
      if (!polled) fail("event poll: " + polled.error());
      if (polled->empty()) {
        (void)inbound_.wait_for(kSignalWait);
        continue;
      }
      // The poll's time goes to the first message it gave; the others came with it.
      Clock::duration apply = answered - asked;
      for (const CoreEvent& event : *polled) {
        const auto* m = event.get_if<CoreEvent::Message>();
        if (m == nullptr || m->conversation != conv_) continue;
        {
          std::lock_guard lock(mutex_);
          arrivals_.push_back(Arrival{answered, std::exchange(apply, Clock::duration{})});
        }
        tally_.add();
      }
    }
  }

  InboundNotify inbound_;
  std::unique_ptr<E2eClient> client_;
  Tally& tally_;
  std::string conv_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> paused_{false};
  std::mutex mutex_;
  std::vector<Arrival> arrivals_;
};

/// A server, a sending client and the receiving devices of one conversation.
struct Room {
  E2eServer server;
  Tally tally;
  std::unique_ptr<E2eClient> sender;
  std::vector<std::unique_ptr<Receiver>> receivers;
  std::string conv;
  int sent = 0;

  ~Room() {
    for (auto& r : receivers) r->stop();
  }
};

/// What one message or one burst cost.
struct Timing {
  Clock::duration whole{};  // first send to the last event any receiver was handed
  Clock::duration send{};   // inside the sender's send commands
  std::vector<Clock::duration> apply;  // inside each receiver's polls that gave the messages
  Clock::duration last_apply{};        // inside the poll that gave the last event
};

/// The sender answers the frames the server sent it meanwhile (the acknowledgements of its sends).
void drain(E2eClient& c) {
  for (;;) {
    auto polled = c.call<commands::PollEventBatch>();
    if (!polled || polled->empty()) return;
  }
}

/// Sends `n` messages back to back and waits until every receiver was handed all of them.
Timing send_and_wait(Room& room, int n) {
  std::vector<std::size_t> before;
  for (auto& r : room.receivers) before.push_back(r->arrived());
  const std::size_t expected = room.tally.count() + static_cast<std::size_t>(n) * room.receivers.size();
  Timing t;
  const auto start = Clock::now();
  for (int i = 0; i < n; ++i) {
    const std::string body = "message " + std::to_string(room.sent++) + " of the benchmark, a line of ordinary length";
    const auto asked = Clock::now();
    auto id = room.sender->call<commands::SendMessage>(room.conv, body);
    t.send += Clock::now() - asked;
    if (!id) fail("send: " + id.error());
  }
  room.tally.wait_for(expected);
  Clock::time_point last = start;
  for (std::size_t i = 0; i < room.receivers.size(); ++i) {
    Clock::duration apply{};
    for (const Arrival& a : room.receivers[i]->arrivals(before[i])) {
      if (a.at >= last) {
        last = a.at;
        t.last_apply = a.apply;
      }
      apply += a.apply;
    }
    t.apply.push_back(apply);
  }
  t.whole = last - start;
  drain(*room.sender);
  return t;
}

/// The user of the `i`-th receiver, from 0: "member-01", ...
std::string member_name(int i) {
  char user[32];
  std::snprintf(user, sizeof user, "member-%02d", i + 1);
  return user;
}

/// Receivers made side by side: each opens an encrypted profile and registers, which takes a while.
std::vector<std::unique_ptr<Receiver>> make_receivers(Room& room, int n) {
  std::vector<std::unique_ptr<Receiver>> out(static_cast<std::size_t>(n));
  std::atomic<int> next{0};
  std::vector<std::thread> makers;
  const unsigned parallel = std::max(2u, std::thread::hardware_concurrency());
  for (unsigned w = 0; w < parallel; ++w) {
    makers.emplace_back([&] {
      for (int i = next++; i < n; i = next++) {
        out[static_cast<std::size_t>(i)] = std::make_unique<Receiver>(room.server.url(), member_name(i), room.tally);
      }
    });
  }
  for (auto& m : makers) m.join();
  return out;
}

/// Opens the sender's send gate as the user does before writing to people new to them: once the members'
/// attestations have come, their keys are acknowledged.
void open_send_gate(Room& room) {
  const auto end = Clock::now() + kLimit;
  while (Clock::now() < end) {
    auto gate = room.sender->call<commands::SendGate>(room.conv);
    if (!gate) fail("send gate: " + gate.error());
    if (gate->clear) return;
    const bool waiting = std::any_of(gate->attention.begin(), gate->attention.end(),
                                     [](const MemberTrust& row) { return row.user_id.empty(); });
    if (waiting) {
      drain(*room.sender);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    } else if (auto acked = room.sender->call<commands::AcknowledgeSend>(room.conv); !acked) {
      fail("acknowledge: " + acked.error());
    }
  }
  fail("the send gate stayed closed");
}

/// A room whose sender ("alice") opens its conversation with `open`, given the receivers' users
/// ("member-01", ...); the receivers are started on it once the sender's send gate is open, and the room is
/// warmed up.
using OpenConversation = std::function<CommandResult<commands::OpenDm>(E2eClient&, std::vector<std::string>)>;
std::unique_ptr<Room> make_room(int receivers, const OpenConversation& open) {
  auto room = std::make_unique<Room>();
  room->sender = std::make_unique<E2eClient>(room->server.url());
  room->sender->register_as("alice", "desk");
  room->receivers = make_receivers(*room, receivers);
  std::vector<std::string> users;
  for (int i = 0; i < receivers; ++i) users.push_back(member_name(i));
  auto conv = open(*room->sender, std::move(users));
  if (!conv) fail("open the conversation: " + conv.error());
  room->conv = std::move(*conv);
  open_send_gate(*room);
  for (auto& r : room->receivers) r->start(room->conv);
  (void)send_and_wait(*room, kWarmUp);
  return room;
}

OpenConversation open_dm() {
  return [](E2eClient& sender, std::vector<std::string> users) {
    return sender.call<commands::OpenDm>(users.front(), std::string());
  };
}

OpenConversation open_group_dm() {
  return [](E2eClient& sender, std::vector<std::string> users) {
    return sender.call<commands::OpenGroupDm>(std::move(users), std::string());
  };
}

/// The rooms of the cases, each made by the first case that uses it. They are closed before main returns:
/// a client's profile must close before the exit handlers tear down the libraries it uses.
enum class RoomName { dm, group, catch_up_dm, catch_up_group };
std::map<RoomName, std::unique_ptr<Room>> g_rooms;
std::vector<std::unique_ptr<Room>> g_history_rooms;  // one for each of kHistories, in its order

Room& room_for(RoomName name) {
  std::unique_ptr<Room>& made = g_rooms[name];
  if (!made) {
    switch (name) {
      case RoomName::dm:
      case RoomName::catch_up_dm:
        made = make_room(1, open_dm());
        break;
      case RoomName::group:
        made = make_room(kGroupDevices - 1, open_group_dm());
        break;
      case RoomName::catch_up_group:
        made = make_room(kCatchUpGroupDevices - 1, open_group_dm());
        break;
    }
  }
  return *made;
}

/// Gives `conv` in `client`'s profile at least `stored` messages, as a long-used profile holds them: the
/// missing ones appended in one transaction, each with an id of its own.
void fill_history(E2eClient& client, const std::string& conv, std::int64_t stored) {
  auto db = client.database();
  if (!db) fail("the receiver's database is closed");
  const char* sql =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?2 - "
      "  (SELECT count(*) FROM message WHERE conv = ?1)) "
      "INSERT INTO message (conv, idx, sender, body, id, sent_at, sender_user) "
      "SELECT ?1, (SELECT COALESCE(MAX(idx), -1) FROM message WHERE conv = ?1) + i, 'device-earlier', "
      "  'an earlier message of ordinary length, number ' || i, 'msg:' || lower(hex(randomblob(16))), "
      "  1700000000000 + i, 'someone' FROM n WHERE ?2 > (SELECT count(*) FROM message WHERE conv = ?1)";
  const int rc = db->with_connection([&](sqlite3* c) {
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(c, sql, -1, &st, nullptr);
    if (r == SQLITE_OK) {
      sqlite3_bind_text(st, 1, conv.data(), static_cast<int>(conv.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 2, stored);
      r = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return r;
  });
  if (rc != SQLITE_DONE) fail("filling the history: " + std::string(sqlite3_errstr(rc)));
}

/// One message at a time: the time to the last receiver's event, and the clients' own part of it (the
/// send, and the poll that gave the last receiver its event).
void latency(benchmark::State& state, Room& room) {
  std::vector<double> whole, own, share;
  for (auto _ : state) {
    const Timing t = send_and_wait(room, 1);
    const double mine = seconds(t.send + t.last_apply);
    state.SetIterationTime(seconds(t.whole));
    whole.push_back(seconds(t.whole));
    own.push_back(mine);
    share.push_back(mine / seconds(t.whole));
  }
  state.counters["median_us"] = median(whole) * 1e6;
  state.counters["own_median_us"] = median(own) * 1e6;
  state.counters["own_share"] = median(share);
}

/// A burst of kBurst messages sent back to back, until every receiver has all of them.
void burst(benchmark::State& state, Room& room) {
  for (auto _ : state) {
    const Timing t = send_and_wait(room, kBurst);
    state.SetIterationTime(seconds(t.whole));
    const double whole = seconds(t.whole);
    std::vector<double> apply;
    for (auto d : t.apply) apply.push_back(seconds(d));
    state.counters["msgs_per_s"] = kBurst / whole;
    state.counters["per_msg_us"] = whole / kBurst * 1e6;
    state.counters["send_us"] = seconds(t.send) / kBurst * 1e6;
    state.counters["receive_us"] = median(apply) / kBurst * 1e6;
    // How much of the burst each side spent in its own work: the sender, and the median receiver.
    state.counters["send_share"] = seconds(t.send) / whole;
    state.counters["receive_share"] = median(apply) / whole;
  }
}

/// The rooms of the stored-history case, made by its first repetition: each receiver's conversation
/// filled to its size of kHistories, then a few messages taken untimed, so that what follows the fill's
/// one large transaction (its log cut back at the next commit, a sync several times a message's) is paid
/// before anything is timed.
const std::vector<std::unique_ptr<Room>>& history_rooms() {
  if (g_history_rooms.empty()) {
    for (const std::int64_t stored : kHistories) {
      std::unique_ptr<Room> room = make_room(1, open_dm());
      fill_history(room->receivers.front()->client(), room->conv, stored);
      (void)send_and_wait(*room, kWarmUp);
      g_history_rooms.push_back(std::move(room));
    }
  }
  return g_history_rooms;
}

/// Bursts into DMs whose receivers already store 300, 3,000 and 30,000 messages of them: the receiver's
/// own work per message at each, which must not grow with the history it keeps (`ratio`: at 30,000
/// against 300). The rooms take the repetition's kHistoryBurst messages each by turns of kHistoryTurn.
void BM_DmReceiveAtHistory(benchmark::State& state) {
  const auto& rooms = history_rooms();
  for (auto _ : state) {
    std::vector<Clock::duration> own(rooms.size());
    Clock::duration whole{};
    for (int sent = 0; sent < kHistoryBurst; sent += kHistoryTurn) {
      for (std::size_t i = 0; i < rooms.size(); ++i) {
        const Timing t = send_and_wait(*rooms[i], kHistoryTurn);
        own[i] += t.apply.front();
        whole += t.whole;
      }
    }
    state.SetIterationTime(seconds(whole));
    for (std::size_t i = 0; i < rooms.size(); ++i)
      state.counters["receive_us_" + std::to_string(kHistories[i])] = seconds(own[i]) / kHistoryBurst * 1e6;
    state.counters["ratio"] = seconds(own.back()) / seconds(own.front());
  }
}

/// A backlog of kCatchUp messages sent while the first `standing` receivers stood still and the others
/// stayed online (they take each message as it comes, before the timed part), then taken by the ones that
/// stood still: the time from their start to the last one's last event, and each one's own work per
/// message. The sends, the online receivers' work and the server's routing are outside the timed part.
void catch_up(benchmark::State& state, Room& room, std::size_t standing) {
  const std::size_t online = room.receivers.size() - standing;
  for (auto _ : state) {
    for (std::size_t i = 0; i < standing; ++i) room.receivers[i]->pause();
    std::vector<std::size_t> before;
    for (auto& r : room.receivers) before.push_back(r->arrived());
    const std::size_t online_expected = room.tally.count() + static_cast<std::size_t>(kCatchUp) * online;
    const std::size_t expected = online_expected + static_cast<std::size_t>(kCatchUp) * standing;
    for (int i = 0; i < kCatchUp; ++i) {
      const std::string body = "message " + std::to_string(room.sent++) + " of the backlog, a line of ordinary length";
      if (auto id = room.sender->call<commands::SendMessage>(room.conv, body); !id) fail("send: " + id.error());
      if (i % 64 == 63) drain(*room.sender);
    }
    drain(*room.sender);
    room.tally.wait_for(online_expected);
    std::this_thread::sleep_for(kRouteWait);
    const auto start = Clock::now();
    for (std::size_t i = 0; i < standing; ++i) room.receivers[i]->resume();
    room.tally.wait_for(expected);
    Clock::time_point last = start;
    std::vector<double> apply;
    for (std::size_t i = 0; i < standing; ++i) {
      Clock::duration own{};
      for (const Arrival& a : room.receivers[i]->arrivals(before[i])) {
        last = std::max(last, a.at);
        own += a.apply;
      }
      apply.push_back(seconds(own));
    }
    const double whole = seconds(last - start);
    state.SetIterationTime(whole);
    state.counters["msgs_per_s"] = kCatchUp / whole;
    state.counters["receive_us"] = median(apply) / kCatchUp * 1e6;
  }
}

void BM_DmLatency(benchmark::State& state) { latency(state, room_for(RoomName::dm)); }
void BM_GroupLatency(benchmark::State& state) { latency(state, room_for(RoomName::group)); }
void BM_DmBurst(benchmark::State& state) { burst(state, room_for(RoomName::dm)); }
void BM_GroupBurst(benchmark::State& state) { burst(state, room_for(RoomName::group)); }
void BM_DmCatchUp(benchmark::State& state) { catch_up(state, room_for(RoomName::catch_up_dm), 1); }
// One device of the group takes its backlog while the others are online, as a person's program meets it.
void BM_GroupCatchUp(benchmark::State& state) { catch_up(state, room_for(RoomName::catch_up_group), 1); }
// Every receiving device of the group takes its backlog at once, all of them sharing the machine's cores.
void BM_GroupCatchUpAll(benchmark::State& state) {
  Room& room = room_for(RoomName::catch_up_group);
  catch_up(state, room, room.receivers.size());
}

BENCHMARK(BM_DmLatency)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DmBurst)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmReceiveAtHistory)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupLatency)->Iterations(50)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GroupBurst)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DmCatchUp)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupCatchUp)->Iterations(1)->Repetitions(3)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupCatchUpAll)->Iterations(1)->Repetitions(1)->ReportAggregatesOnly(true)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_rooms.clear();
  g_history_rooms.clear();
  return 0;
}
