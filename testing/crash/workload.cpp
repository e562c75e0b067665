#include "testing/crash/workload.h"

#include <algorithm>
#include <thread>

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxKillAfterMs = 300;

std::string describe(const Action& a) {
  switch (a.step) {
    case Step::PeerBurst: return "peer" + std::to_string(a.peer) + " sends " + std::to_string(a.count);
    case Step::VictimBurst: return "victim sends " + std::to_string(a.count);
    case Step::VictimEdit: return "victim edits";
    case Step::VictimDelete: return "victim deletes";
    case Step::VictimAdd: return "victim adds a guest";
    case Step::VictimOffboard: return "victim removes a guest";
    case Step::PeerAdd: return "peer1 adds a guest";
    case Step::PeerOffboard: return "peer1 removes a guest";
    case Step::GuestLeave: return "a guest leaves";
    case Step::Export: return "victim exports a backup";
    case Step::PeerRestart: return "peer" + std::to_string(a.peer) + " starts again";
  }
  return {};
}

bool is_commit(Step s) {
  return s != Step::PeerBurst && s != Step::VictimBurst && s != Step::VictimEdit && s != Step::VictimDelete &&
         s != Step::Export && s != Step::PeerRestart;
}

/// How often a life has a peer start again somewhere in its workload.
constexpr double kPeerRestartChance = 0.15;
/// How often a guest that waits for its Welcome starts again after the peer's commit it keeps till then.
constexpr double kWaitingGuestRestartChance = 0.5;

/// A step whose workload passes `p`; a send, into the disappearing DM when `disappearing`.
Action action_passing(CrashPoint p, World& world, int count, bool disappearing) {
  switch (p) {
    case CrashPoint::kInboundDecrypted:
    case CrashPoint::kInboundApplied:
    case CrashPoint::kInboundCommitted:
      return {Step::PeerBurst, 1, world.dm(), count};
    case CrashPoint::kOutgoingSealed:
    case CrashPoint::kOutgoingSent:
      return {Step::VictimBurst, 0, disappearing ? world.disappearing() : world.channel(), count};
    case CrashPoint::kCommitStaged:
    case CrashPoint::kCommitRecorded:
    case CrashPoint::kCommitVerdict:
    case CrashPoint::kEpochWriting:
      if (world.member_guest() != nullptr) return {Step::VictimOffboard, 1, world.channel(), 1};
      [[fallthrough]];
    case CrashPoint::kCommitMerged:
      return {Step::VictimAdd, 1, world.channel(), 1};
    case CrashPoint::kBackupSnapshot:
      return {Step::Export, 0, {}, 1};
    case CrashPoint::kLeaveNoted:
      if (world.member_guest() != nullptr) return {Step::GuestLeave, 1, world.channel(), 1};
      return {Step::VictimAdd, 1, world.channel(), 1};
  }
  return {Step::PeerBurst, 1, world.dm(), count};
}

}  // namespace

std::string describe(const std::vector<Action>& actions) {
  std::string line;
  for (const Action& a : actions) line += (line.empty() ? "" : ", ") + describe(a);
  return line;
}

std::map<CrashPoint, int> points_of(const std::vector<Action>& actions) {
  std::map<CrashPoint, int> out;
  for (const Action& a : actions) {
    switch (a.step) {
      case Step::PeerBurst:
        for (CrashPoint p : {CrashPoint::kInboundDecrypted, CrashPoint::kInboundApplied, CrashPoint::kInboundCommitted})
          out[p] += a.count;
        break;
      case Step::VictimBurst:
      case Step::VictimEdit:
      case Step::VictimDelete:
        for (CrashPoint p : {CrashPoint::kOutgoingSealed, CrashPoint::kOutgoingSent}) out[p] += a.count;
        break;
      case Step::VictimAdd:
      case Step::VictimOffboard:
        for (CrashPoint p : {CrashPoint::kCommitStaged, CrashPoint::kCommitRecorded, CrashPoint::kCommitVerdict,
                             CrashPoint::kEpochWriting})
          out[p] += 1;
        if (a.step == Step::VictimAdd) out[CrashPoint::kCommitMerged] += 1;
        break;
      case Step::PeerAdd:
      case Step::PeerOffboard:
        out[CrashPoint::kEpochWriting] += 1;
        out[CrashPoint::kInboundApplied] += 1;
        break;
      case Step::GuestLeave:
        // The remaining members race to commit the guest's removal once they read its proposal: the
        // victim's commit may be the one.
        for (CrashPoint p : {CrashPoint::kLeaveNoted, CrashPoint::kCommitStaged, CrashPoint::kCommitRecorded,
                             CrashPoint::kCommitVerdict, CrashPoint::kEpochWriting})
          out[p] += 1;
        break;
      case Step::Export:
        out[CrashPoint::kBackupSnapshot] += 1;
        break;
      case Step::PeerRestart:
        break;
    }
  }
  return out;
}

Plan make_plan(Draws& draws, World& world, std::optional<CrashPoint> forced) {
  std::mt19937_64& rng = draws.rng;
  std::mt19937_64& more = draws.more;
  const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  const auto more_chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(more) < p; };
  const auto more_between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(more); };
  Plan plan;
  // Messages both ways in both conversations, most lives.
  if (chance(0.8)) plan.actions.push_back({Step::PeerBurst, 1, world.dm(), between(1, 6)});
  if (chance(0.6)) plan.actions.push_back({Step::PeerBurst, between(1, 2), world.channel(), between(1, 6)});
  if (chance(0.6)) plan.actions.push_back({Step::VictimBurst, 0, world.dm(), between(1, 4)});
  if (chance(0.5)) plan.actions.push_back({Step::VictimBurst, 0, world.channel(), between(1, 4)});
  // A commit in a third of the lives: an add, a removal, a member's leaving.
  if (chance(0.35)) {
    const bool guest_in = world.member_guest() != nullptr;
    const int pick = guest_in ? between(0, 4) : between(0, 1);
    static constexpr Step kWithGuest[] = {Step::VictimAdd, Step::PeerAdd, Step::VictimOffboard, Step::PeerOffboard,
                                          Step::GuestLeave};
    Step s = kWithGuest[pick];
    if (guest_in && (s == Step::VictimAdd || s == Step::PeerAdd)) s = s == Step::VictimAdd ? Step::VictimOffboard : Step::GuestLeave;
    plan.actions.push_back({s, 1, world.channel(), 1});
  }
  if (chance(0.12)) plan.actions.push_back({Step::Export, 0, {}, 1});
  const bool commits =
      std::any_of(plan.actions.begin(), plan.actions.end(), [](const Action& a) { return is_commit(a.step); });
  if (forced && !points_of(plan.actions).contains(*forced)) {
    Action a = action_passing(*forced, world, between(1, 4), more_chance(0.5));
    if (is_commit(a.step) && commits) std::erase_if(plan.actions, [](const Action& x) { return is_commit(x.step); });
    plan.actions.push_back(a);
  }
  std::shuffle(plan.actions.begin(), plan.actions.end(), rng);
  // The disappearing DM both ways, and the victim's edits and deletions of its latest messages, which may
  // still wait for the server's confirmation.
  std::vector<Action> added;
  if (more_chance(0.3)) added.push_back({Step::PeerBurst, 2, world.disappearing(), more_between(1, 4)});
  if (more_chance(0.3)) added.push_back({Step::VictimBurst, 0, world.disappearing(), more_between(1, 3)});
  if (more_chance(0.3)) added.push_back({Step::VictimEdit, 0, more_chance(0.5) ? world.dm() : world.channel(), 1});
  if (more_chance(0.2)) added.push_back({Step::VictimDelete, 0, more_chance(0.5) ? world.dm() : world.channel(), 1});
  for (Action& a : added) {
    const auto at = plan.actions.begin() + more_between(0, static_cast<int>(plan.actions.size()));
    plan.actions.insert(at, std::move(a));
  }
  // A peer's program stops and starts again somewhere in the workload: what it keeps of the group's
  // changes (a leave to commit, a commit in flight) must survive it as the victim's does.
  if (std::uniform_real_distribution<double>(0, 1)(draws.restarts) < kPeerRestartChance) {
    const int peer = std::uniform_int_distribution<int>(1, 2)(draws.restarts);
    const int at = std::uniform_int_distribution<int>(0, static_cast<int>(plan.actions.size()))(draws.restarts);
    plan.actions.insert(plan.actions.begin() + at, Action{Step::PeerRestart, peer, {}, 1});
  }

  const std::map<CrashPoint, int> points = points_of(plan.actions);
  plan.kill_after = std::chrono::milliseconds(between(0, kMaxKillAfterMs));
  if (forced) {
    // A life whose workload cannot pass the point (a leave with no guest in the channel: its step adds one
    // for the next life) is killed by time.
    if (const auto it = points.find(*forced); it != points.end())
      plan.arm = std::string(crash_point_name(*forced)) + ":" + std::to_string(between(1, it->second));
    return plan;
  }
  if (!points.empty() && chance(0.65)) {
    auto it = points.begin();
    std::advance(it, between(0, static_cast<int>(points.size()) - 1));
    plan.arm = std::string(crash_point_name(it->first)) + ":" + std::to_string(between(1, it->second));
    plan.arm_at_start = chance(0.1);
  }
  return plan;
}

bool sends_to(const Plan& plan, const std::string& conv) {
  return std::any_of(plan.actions.begin(), plan.actions.end(),
                     [&](const Action& a) { return a.step == Step::VictimBurst && a.conv == conv; });
}

void peers_act_while_down(World& world, std::mt19937_64& restarts) {
  world.peer_send(1, world.channel());
  // A guest's leaving may still wait for its commit: a commit of the peer at that epoch leaves the
  // proposal behind, and the members that queued it commit the removal in the next. A guest the victim
  // added may still wait for its Welcome, which the victim sends once it is back: it keeps the peer's
  // commit, streamed to it before, until then.
  const Guest* added = nullptr;
  if (Guest* in = world.member_guest()) {
    world.peer_removes(1, in->device);
  } else {
    Guest& g = world.guest_to_add();
    world.note_add(g, false);
    world.peer_adds(1, g);
    added = &g;
  }
  // A guest the victim added keeps the peer's commit until the victim, back, sends its Welcome: it must keep
  // it across its own restart too.
  for (Guest& waiting : world.guests()) {
    if (&waiting == added || waiting.left || world.welcomed(waiting)) continue;
    world.pump();
    if (std::uniform_real_distribution<double>(0, 1)(restarts) < kWaitingGuestRestartChance) world.restart_guest(waiting);
  }
}

void run_life_workload(World& world, const Plan& plan) {
  // Guests are registered (or chosen among those that were in the channel before) before the clock
  // starts: a timed kill falls inside the victim's work.
  std::vector<Guest*> added;
  for (const Action& a : plan.actions) {
    if (a.step == Step::VictimAdd || a.step == Step::PeerAdd) added.push_back(&world.guest_to_add());
  }
  std::size_t next_added = 0;
  for (const Action& a : plan.actions) {
    world.pump();
    switch (a.step) {
      case Step::PeerBurst:
        for (int i = 0; i < a.count; ++i) world.peer_send(a.peer, a.conv);
        break;
      case Step::VictimBurst:
        for (int i = 0; i < a.count; ++i) world.post_victim_send(a.conv);
        break;
      case Step::VictimEdit:
      case Step::VictimDelete:
        world.post_victim_change(a.conv, a.step == Step::VictimDelete);
        break;
      case Step::VictimAdd:
        world.note_add(*added[next_added], true);
        world.post_victim("add " + a.conv + " " + added[next_added++]->user);
        break;
      case Step::PeerAdd: {
        Guest& g = *added[next_added++];
        world.note_add(g, false);
        world.peer_adds(1, g);
        break;
      }
      case Step::VictimOffboard:
        if (Guest* g = world.member_guest()) world.post_victim("offboard " + a.conv + " " + g->device);
        break;
      case Step::PeerOffboard:
        if (Guest* g = world.member_guest()) world.peer_removes(1, g->device);
        break;
      case Step::GuestLeave:
        if (Guest* g = world.member_guest()) world.guest_leaves(*g);
        break;
      case Step::Export:
        world.post_victim("export " + (world.folder() / "profile.backup").string());
        break;
      case Step::PeerRestart:
        world.restart_peer(a.peer);
        break;
    }
  }
  // The workload ends once the victim has answered everything and every stream is quiet, or it died.
  const auto end = Clock::now() + std::chrono::seconds(30);
  while (Clock::now() < end && world.victim().alive()) {
    world.pump();
    if (world.victim_idle() && world.router().queued_frames(world.victim_device()) == 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace velnor::crash
