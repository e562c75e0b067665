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
#include "testing/crash/workload.h"
#include "testing/crash/world.h"

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

/// Workloads of the link phase.
constexpr int kLinkRounds = 30;
/// The share of link rounds in which the victim is also killed, at a moment within 300 ms of the workload's
/// start (Plan::kill_after), and started again over an honest link.
constexpr double kLinkKillChance = 0.35;
/// How often the victim stays down a while after a life: the first peer acts in the channel meanwhile
/// (peers_act_while_down), and, after a life that sent into the disappearing DM, the victim starts again
/// late, once those messages have expired and the slack of the check that none was sent after its expiry
/// has passed. Every life that died sealing a message stays down so, so that what it left waiting meets
/// a group that grew and an expiry that passed, and so does every life that died with an add merged and its
/// Welcome unsent.
constexpr double kPeersActWhileDownChance = 0.25;
constexpr double kLateStartChance = 0.4;
constexpr auto kLateStart = kDisappearAfter + 1200ms;

}  // namespace

void Run::kill_phase() {
  while (figures.total() < options.kills) {
    next_life();
    figures.lives = life;
    const Plan plan = make_plan(draws, world, options.point);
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
    world.victim_ended();
    if (died_by_itself && world.victim().killed_by() != SIGKILL)
      throw CheckFailed("the victim died on its own (exit " + std::to_string(world.victim().exit_code()) +
                        ", signal " + std::to_string(world.victim().killed_by()) + ")");
    std::string point = plan.arm.empty() ? std::string("timed") : plan.arm.substr(0, plan.arm.find(':'));
    if (!plan.arm.empty() && !died_by_itself) point = "timed";  // the armed point was never reached
    ++figures.kills[point];
    last_kill = point == "timed" ? "a kill " + std::to_string(plan.kill_after.count()) + " ms in" : plan.arm;
    say("life " + std::to_string(life) + " ended by " + last_kill);
    const bool sealed_last = point == crash_point_name(CrashPoint::kOutgoingSealed);
    // A life that died with an add merged and its Welcome unsent stays down so too: the peer's commit then
    // reaches the added guest before its Welcome, and the guest may start again meanwhile. Drawn after the
    // chance, so that a seed draws what it drew before.
    const bool merged_last = point == crash_point_name(CrashPoint::kCommitMerged);
    if (sealed_last || std::bernoulli_distribution(kPeersActWhileDownChance)(more) || merged_last) {
      ++figures.peers_acted_while_down;
      peers_act_while_down(world, draws.restarts);
    }
    if (sends_to(plan, world.disappearing()) && (sealed_last || std::bernoulli_distribution(kLateStartChance)(more))) {
      ++figures.late_starts;
      world.until([] { return false; }, kLateStart);
    }
  }
  // The last restart is checked too.
  next_life();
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
    next_life();
    Plan plan = make_plan(draws, world, std::nullopt);
    // Each round draws its faults afresh, from a seed of its own that the run's generator gives.
    const std::uint64_t draw = rng();
    const bool kill = std::uniform_real_distribution<double>(0, 1)(rng) < kLinkKillChance;
    say("link round " + std::to_string(round) + ": " + describe(plan.actions) +
        (kill ? "; killed " + std::to_string(plan.kill_after.count()) + " ms in" : ""));
    const test_server::LinkFaults faults = *link_faults_of(options, world.victim_device(), draw);
    world.router().set_link_faults(faults);
    world.set_reordering(faults.reorder > 0);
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
    world.set_reordering(false);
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
      end_if_last();
    }
  }
  figures.link_rounds = rounds;
  figures.lives = life;
  figures.link = world.router().link_fault_counts();
}

namespace {

/// The command that runs the same lives again, with the same phases, and ends after the checks of `life`.
/// Before, it named the kills counted by then, which ended the kill phase there and went on to the next
/// phases without reaching the failing step.
std::string rerun_command(const HarnessOptions& options, int life) {
  std::string out = "velnor-crash-harness --seed " + std::to_string(options.seed) + " --kills " +
                    std::to_string(options.kills);
  if (life > 0) out += " --lives " + std::to_string(life);
  if (options.point) out += " --point " + std::string(crash_point_name(*options.point));
  if (!options.link_faults) out += " --no-link-faults";
  if (!options.link_only.empty()) out += " --link-only " + options.link_only;
  if (!options.disk_faults) out += " --no-disk-faults";
  if (options.power_cuts > 0)
    out += " --power-cuts " + std::to_string(options.power_cuts) + " --power-cut " + std::string(power_cut_name(options.power_cut));
  if (options.refuse_checkpoint_sync) out += " --refuse-checkpoint-sync";
  return out;
}

void print_figures(const Figures& f, const World& world) {
  std::printf("crash harness: %d kills survived over %d lives (%d while recovering), %zu messages sent, %llu deliveries "
              "checked, %llu unanswered sends checked on every side, %llu earlier messages checked absent at guests, "
              "0 lost, 0 doubled, 0 out of order (%llu pairs checked), %llu unreadable (and %llu at guests from before they "
              "joined), %zu of the victim's sends "
              "given up as not delivered (%llu checks that no other side holds one), %llu disappearing messages checked "
              "to arrive before they expired (%d late starts, %d times the peers acted while the victim was down, %d "
              "restarts of peers and guests)\n",
              f.total(), f.lives, f.recovery_kills, world.messages(),
              static_cast<unsigned long long>(world.deliveries_checked()),
              static_cast<unsigned long long>(world.unanswered_checked()),
              static_cast<unsigned long long>(world.guest_checked()),
              static_cast<unsigned long long>(world.order_checked()),
              static_cast<unsigned long long>(world.unreadable()),
              static_cast<unsigned long long>(world.guest_unreadable()), world.given_up(),
              static_cast<unsigned long long>(world.given_up_checked()),
              static_cast<unsigned long long>(world.disappearing_checked()), f.late_starts,
              f.peers_acted_while_down, world.restarts());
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
  if (!f.power_cuts.empty()) {
    std::string by_where;
    int cuts = 0;
    for (const auto& [where, n] : f.power_cuts) {
      by_where += (by_where.empty() ? "" : " ") + where + "=" + std::to_string(n);
      cuts += n;
    }
    std::printf("crash harness: %d power cuts (%s), %llu sectors put back in %llu files, %llu files cut back to their "
                "synced size\n",
                cuts, by_where.c_str(), static_cast<unsigned long long>(f.power.sectors),
                static_cast<unsigned long long>(f.power.files), static_cast<unsigned long long>(f.power.cut_back));
  }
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
    World world(WorldOptions{options.program, folder, {}, options.all_logs});
    Run run{options, world, Draws(options.seed), {}, 0, "none yet"};
    try {
      world.begin_life(0);
      world.set_up();
      try {
        run.kill_phase();
        if (options.link_faults) run.link_phase(kLinkRounds);
        if (options.disk_faults) run.disk_phase();
        if (options.power_cuts > 0) run.power_phase();
      } catch (const ReachedLastLife&) {
        std::printf("crash harness: ended after the checks of life %d, as asked\n", run.life);
      }
      world.victim().quit(10s);
      print_figures(run.figures, world);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crash harness: the channel's group: %s\n", world.channel_states().c_str());
      std::fprintf(stderr,
                   "crash harness: FAILED: %s\n  seed %llu, life %d, after %s\n  rerun: %s\n"
                   "  the logs of that life (the victim's, each peer's and the guests'): %s, and of the one before\n",
                   e.what(), static_cast<unsigned long long>(options.seed), run.life, run.last_kill.c_str(),
                   rerun_command(options, run.life).c_str(), world.life_logs(run.life).c_str());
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
