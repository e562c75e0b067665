#include "testing/crash/harness.h"

#include <signal.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "base/crash_point.h"
#include "testing/crash/run.h"
#include "testing/crash/world.h"

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

/// Workloads of the link phase.
constexpr int kLinkRounds = 30;
/// The share of link rounds in which the victim is also killed, at a moment within kMaxKillAfter of the
/// workload's start, and started again over an honest link.
constexpr double kLinkKillChance = 0.35;
constexpr int kMaxKillAfterMs = 300;

/// One step of a life's workload.
enum class Step { PeerBurst, VictimBurst, VictimAdd, VictimOffboard, PeerAdd, PeerOffboard, GuestLeave, Export };

struct Action {
  Step step;
  int peer = 1;
  std::string conv;
  int count = 1;
};

std::string describe(const Action& a) {
  switch (a.step) {
    case Step::PeerBurst: return "peer" + std::to_string(a.peer) + " sends " + std::to_string(a.count);
    case Step::VictimBurst: return "victim sends " + std::to_string(a.count);
    case Step::VictimAdd: return "victim adds a guest";
    case Step::VictimOffboard: return "victim removes a guest";
    case Step::PeerAdd: return "peer1 adds a guest";
    case Step::PeerOffboard: return "peer1 removes a guest";
    case Step::GuestLeave: return "a guest leaves";
    case Step::Export: return "victim exports a backup";
  }
  return {};
}

std::string describe(const std::vector<Action>& actions) {
  std::string line;
  for (const Action& a : actions) line += (line.empty() ? "" : ", ") + describe(a);
  return line;
}

/// A life: its workload and how it ends.
struct Plan {
  std::vector<Action> actions;
  /// "POINT:N": the victim stops itself at the Nth passage of POINT; empty for a kill from the parent.
  std::string arm;
  /// Armed before the restart's checks: the victim dies while it recovers from the previous kill.
  bool arm_at_start = false;
  /// A kill from the parent this long after the workload began.
  std::chrono::milliseconds kill_after{0};
};

/// The crash points a workload passes, each with how many passages it may make.
std::map<CrashPoint, int> points_of(const std::vector<Action>& actions) {
  std::map<CrashPoint, int> out;
  for (const Action& a : actions) {
    switch (a.step) {
      case Step::PeerBurst:
        for (CrashPoint p : {CrashPoint::kInboundDecrypted, CrashPoint::kInboundApplied, CrashPoint::kInboundCommitted})
          out[p] += a.count;
        break;
      case Step::VictimBurst:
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
        // The remaining members race to commit the guest's removal: the victim's commit may be the one.
        for (CrashPoint p : {CrashPoint::kCommitStaged, CrashPoint::kCommitRecorded, CrashPoint::kCommitVerdict,
                             CrashPoint::kEpochWriting})
          out[p] += 1;
        break;
      case Step::Export:
        out[CrashPoint::kBackupSnapshot] += 1;
        break;
    }
  }
  return out;
}

/// A step whose workload passes `p`.
Action action_passing(CrashPoint p, World& world, int count) {
  switch (p) {
    case CrashPoint::kInboundDecrypted:
    case CrashPoint::kInboundApplied:
    case CrashPoint::kInboundCommitted:
      return {Step::PeerBurst, 1, world.dm(), count};
    case CrashPoint::kOutgoingSealed:
    case CrashPoint::kOutgoingSent:
      return {Step::VictimBurst, 0, world.channel(), count};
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
  }
  return {Step::PeerBurst, 1, world.dm(), count};
}

Plan make_plan(std::mt19937_64& rng, World& world, std::optional<CrashPoint> forced) {
  const auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
  const auto between = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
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
  const bool commits = std::any_of(plan.actions.begin(), plan.actions.end(), [](const Action& a) {
    return a.step != Step::PeerBurst && a.step != Step::VictimBurst && a.step != Step::Export;
  });
  if (forced && !points_of(plan.actions).contains(*forced)) {
    Action a = action_passing(*forced, world, between(1, 4));
    const bool commit = a.step != Step::PeerBurst && a.step != Step::VictimBurst && a.step != Step::Export;
    if (commit && commits) std::erase_if(plan.actions, [](const Action& x) {
      return x.step != Step::PeerBurst && x.step != Step::VictimBurst && x.step != Step::Export;
    });
    plan.actions.push_back(a);
  }
  std::shuffle(plan.actions.begin(), plan.actions.end(), rng);

  const std::map<CrashPoint, int> points = points_of(plan.actions);
  plan.kill_after = std::chrono::milliseconds(between(0, kMaxKillAfterMs));
  if (forced) {
    plan.arm = std::string(crash_point_name(*forced)) + ":" + std::to_string(between(1, points.at(*forced)));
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



void run_life_workload(World& world, const Plan& plan) {
  // Guests are registered before the clock starts: a timed kill falls inside the victim's work.
  std::vector<Guest*> added;
  for (const Action& a : plan.actions) {
    if (a.step == Step::VictimAdd || a.step == Step::PeerAdd) added.push_back(&world.new_guest());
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
      case Step::VictimAdd:
        added[next_added]->written_before = world.messages();
        world.post_victim("add " + a.conv + " " + added[next_added++]->user);
        break;
      case Step::PeerAdd: {
        auto done = world.peer(1).call<commands::AddToChannel>(a.conv, added[next_added++]->user);
        (void)done;  // a commit lost to the victim's own is the server's to decide
        break;
      }
      case Step::VictimOffboard:
        if (Guest* g = world.member_guest()) world.post_victim("offboard " + a.conv + " " + g->device);
        break;
      case Step::PeerOffboard:
        if (Guest* g = world.member_guest()) (void)world.peer(1).call<commands::Offboard>(a.conv, g->device);
        break;
      case Step::GuestLeave:
        if (Guest* g = world.member_guest()) world.guest_leaves(*g);
        break;
      case Step::Export:
        world.post_victim("export " + (world.folder() / "profile.backup").string());
        break;
    }
  }
  // The workload ends once the victim has answered everything and every stream is quiet, or it died.
  const auto end = Clock::now() + 30s;
  while (Clock::now() < end && world.victim().alive()) {
    world.pump();
    if (world.victim_idle() && world.router().queued_frames(world.victim_device()) == 0) break;
    std::this_thread::sleep_for(5ms);
  }
}




}  // namespace

void Run::kill_phase() {
  while (figures.total() < options.kills) {
    ++life;
    figures.lives = life;
    const Plan plan = make_plan(rng, world, options.point);
    if (options.verbose) {
      say("life " + std::to_string(life) + ": " + describe(plan.actions) + "; " +
          (plan.arm.empty() ? "killed " + std::to_string(plan.kill_after.count()) + " ms in"
                            : "armed " + plan.arm + (plan.arm_at_start ? " at start" : "")));
    }
    try {
      restart_and_check(plan.arm_at_start ? plan.arm : "");
    } catch (const VictimDied&) {
      if (!plan.arm_at_start) throw;
      ++figures.kills[plan.arm.substr(0, plan.arm.find(':'))];
      ++figures.recovery_kills;
      last_kill = plan.arm + " while recovering";
      continue;
    }
    if (!plan.arm.empty() && !plan.arm_at_start) {
      const std::size_t colon = plan.arm.find(':');
      Answer armed = world.ask_victim("arm " + plan.arm.substr(0, colon) + " " + plan.arm.substr(colon + 1));
      if (!armed.ok) throw CheckFailed("the victim cannot arm " + plan.arm + ": " + armed.text);
    }
    const auto started = Clock::now();
    bool killed_on_time = false;
    if (plan.arm.empty()) {
      world.on_pump = [&] {
        if (!killed_on_time && Clock::now() - started >= plan.kill_after && world.victim().alive()) {
          world.victim().kill();
          killed_on_time = true;
        }
      };
    }
    run_life_workload(world, plan);
    if (plan.arm.empty()) {
      while (!killed_on_time && Clock::now() - started < plan.kill_after) world.pump();
    }
    world.on_pump = nullptr;
    const bool died_by_itself = !world.victim().alive() && !killed_on_time;
    world.victim().kill();
    if (died_by_itself && world.victim().killed_by() != SIGKILL)
      throw CheckFailed("the victim died on its own (exit " + std::to_string(world.victim().exit_code()) +
                        ", signal " + std::to_string(world.victim().killed_by()) + ")");
    std::string point = plan.arm.empty() ? std::string("timed") : plan.arm.substr(0, plan.arm.find(':'));
    if (!plan.arm.empty() && !died_by_itself) point = "timed";  // the armed point was never reached
    ++figures.kills[point];
    last_kill = point == "timed" ? "a kill " + std::to_string(plan.kill_after.count()) + " ms in" : plan.arm;
    say("life " + std::to_string(life) + " ended by " + last_kill);
  }
  // The last restart is checked too.
  ++life;
  restart_and_check({}, true);
}

/// The link phase's faults: all of them at rates that break the link a few times a round, or one of them
/// (HarnessOptions::link_only) often.
std::optional<test_server::LinkFaults> link_faults_of(const HarnessOptions& options, const std::string& device,
                                                      std::uint64_t draw_seed) {
  test_server::LinkFaults f;
  f.seed = draw_seed;
  f.devices = {device};
  const std::string& only = options.link_only;
  if (only.empty()) {
    f.cut_mid_frame = 0.04;
    f.end_after_frame = 0.04;
    f.drop_verdict = 0.5;
    f.duplicate = 0.08;
    f.reorder = 0.2;
  } else if (only == "cut") {
    f.cut_mid_frame = 0.2;
  } else if (only == "end") {
    f.end_after_frame = 0.2;
  } else if (only == "verdict") {
    f.drop_verdict = 1;
  } else if (only == "duplicate") {
    f.duplicate = 0.3;
  } else if (only == "reorder") {
    f.reorder = 0.5;
  } else {
    return std::nullopt;
  }
  return f;
}

void Run::link_phase(int rounds) {
  if (!link_faults_of(options, world.victim_device(), 0))
    throw CheckFailed("no link fault is called " + options.link_only);
  last_kill = "none (the link phase)";
  for (int round = 1; round <= rounds; ++round) {
    ++life;
    Plan plan = make_plan(rng, world, std::nullopt);
    // Each round draws its faults afresh, from a seed of its own that the run's generator gives.
    const std::uint64_t draw = rng();
    const bool kill = std::uniform_real_distribution<double>(0, 1)(rng) < kLinkKillChance;
    say("link round " + std::to_string(round) + ": " + describe(plan.actions) +
        (kill ? "; killed " + std::to_string(plan.kill_after.count()) + " ms in" : ""));
    world.router().set_link_faults(*link_faults_of(options, world.victim_device(), draw));
    const auto started = Clock::now();
    bool killed = false;
    if (kill) {
      world.on_pump = [&] {
        if (!killed && Clock::now() - started >= plan.kill_after && world.victim().alive()) {
          world.victim().kill();
          killed = true;
        }
      };
    }
    run_life_workload(world, plan);
    if (kill) {
      while (!killed && Clock::now() - started < plan.kill_after) world.pump();
    }
    world.on_pump = nullptr;
    // The checks read every side over an honest link.
    world.router().set_link_faults({});
    if (killed || !world.victim().alive()) {
      if (!killed && world.victim().killed_by() != SIGKILL)
        throw CheckFailed("the victim died on its own in a link round (exit " +
                          std::to_string(world.victim().exit_code()) + ", signal " +
                          std::to_string(world.victim().killed_by()) + ")");
      ++figures.kills["link"];
      ++figures.link_kills;
      last_kill = "a kill " + std::to_string(plan.kill_after.count()) + " ms into link round " + std::to_string(round);
      restart_and_check({}, round == rounds);
    } else {
      world.check(round == rounds);
    }
  }
  figures.link_rounds = rounds;
  figures.lives = life;
  figures.link = world.router().link_fault_counts();
}

namespace {

/// The command that runs the same lives again, up to `kills` kills, with the same phases.
std::string rerun_command(const HarnessOptions& options, int kills) {
  std::string out = "velnor-crash-harness --seed " + std::to_string(options.seed) + " --kills " + std::to_string(kills);
  if (options.point) out += " --point " + std::string(crash_point_name(*options.point));
  if (!options.link_faults) out += " --no-link-faults";
  if (!options.link_only.empty()) out += " --link-only " + options.link_only;
  if (!options.disk_faults) out += " --no-disk-faults";
  return out;
}

void print_figures(const Figures& f, const World& world) {
  std::printf("crash harness: %d kills survived over %d lives (%d while recovering), %zu messages sent, %llu deliveries "
              "checked, %llu unanswered sends checked on every side, %llu earlier messages checked absent at guests, "
              "0 lost, 0 doubled, %llu unreadable (and %llu at guests from before they joined), %zu of the victim's sends "
              "given up as not delivered\n",
              f.total(), f.lives, f.recovery_kills, world.messages(),
              static_cast<unsigned long long>(world.deliveries_checked()),
              static_cast<unsigned long long>(world.unanswered_checked()),
              static_cast<unsigned long long>(world.guest_checked()),
              static_cast<unsigned long long>(world.unreadable()),
              static_cast<unsigned long long>(world.guest_unreadable()), world.given_up());
  std::string by_point = "crash harness: kills by point:";
  for (const auto& [point, n] : f.kills) by_point += " " + point + "=" + std::to_string(n);
  std::printf("%s\n", by_point.c_str());
  if (f.link_rounds > 0) {
    std::printf("crash harness: link faults over %d rounds (%d with a kill): %llu frames cut, %llu links ended mid-burst, "
                "%llu verdicts dropped, %llu frames sent twice, %llu messages reordered\n",
                f.link_rounds, f.link_kills, static_cast<unsigned long long>(f.link.cut), static_cast<unsigned long long>(f.link.ended),
                static_cast<unsigned long long>(f.link.verdicts_dropped),
                static_cast<unsigned long long>(f.link.duplicated), static_cast<unsigned long long>(f.link.reordered));
  }
  for (const std::string& line : f.disk) std::printf("crash harness: %s\n", line.c_str());
}

}  // namespace

int run_harness(const HarnessOptions& options) {
  ::signal(SIGPIPE, SIG_IGN);  // a dead victim's pipe
  std::filesystem::path folder = options.folder;
  bool made_folder = false;
  if (folder.empty()) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "velnor-crash-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) {
      std::fprintf(stderr, "crash harness: cannot make a temporary folder\n");
      return 2;
    }
    folder = tmpl;
    made_folder = true;
  }
  int result = 0;
  {
    World world(WorldOptions{options.program, folder, {}});
    Run run{options, world, std::mt19937_64(options.seed), {}, 0, "none yet"};
    try {
      world.set_up();
      run.kill_phase();
      if (options.link_faults) run.link_phase(kLinkRounds);
      if (options.disk_faults) run.disk_phase();
      world.victim().quit(10s);
      print_figures(run.figures, world);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crash harness: the channel's group: %s\n", world.channel_states().c_str());
      std::fprintf(stderr, "crash harness: FAILED: %s\n  seed %llu, life %d, after %s\n  rerun: %s\n  the victim's log: %s\n",
                   e.what(), static_cast<unsigned long long>(options.seed), run.life, run.last_kill.c_str(),
                   rerun_command(options, std::min(run.figures.total() + 1, options.kills)).c_str(),
                   world.victim_log().c_str());
      result = 1;
    }
  }
  if (made_folder && result == 0) {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  return result;
}

}  // namespace velnor::crash
