// The power cuts of the crash harness: lives over the harness's file layer (power_cut.h) that end with
// the victim dead just before a sync, just after a write or at a random moment, after which what it wrote
// since each file's last sync is put back as it was, all of it ("drop") or random sectors of it ("tear").
// The next start then runs the restart's checks: the database's integrity, the stream kept at least as
// far as it was acknowledged, and every acknowledged message (each answered send and every message of
// the peers) stored once.

#include <signal.h>

#include "testing/crash/run.h"
#include "testing/crash/workload.h"

namespace velnor::crash {

namespace {

using Clock = std::chrono::steady_clock;

/// Where the layer ends a life, counted from the arming: a commit makes three syncs and writes some
/// dozens of sectors, and a life's workload some dozens of commits.
constexpr int kMaxSyncs = 40;
constexpr int kMaxWrites = 120;

}  // namespace

void Run::power_phase() {
  world.use_power_cut_layer(true, options.refuse_checkpoint_sync);
  const std::string how_cut(power_cut_name(options.power_cut));
  for (int cut = 1; cut <= options.power_cuts; ++cut) {
    next_life();
    figures.lives = life;
    const Plan plan = make_plan(draws, world, std::nullopt);
    restart_and_check();
    // Just before a sync, just after a write, or (as the layer keeps what each write replaces before it
    // writes) at any moment.
    const int where = std::uniform_int_distribution<int>(0, 2)(more);
    std::string point = "timed";
    if (where < 2) {
      point = where == 0 ? "sync" : "write";
      const int n = std::uniform_int_distribution<int>(1, where == 0 ? kMaxSyncs : kMaxWrites)(more);
      Answer armed = world.ask_victim("cut " + point + " " + std::to_string(n));
      if (!armed.ok) throw CheckFailed("the victim cannot arm its power cut: " + armed.text);
      point += " " + std::to_string(n);
    }
    say("power cut " + std::to_string(cut) + ": " + describe(plan.actions) + "; " + how_cut + " " +
        (where == 2 ? std::string("at a moment") : "at " + point));
    const auto started = Clock::now();
    bool killed_on_time = false;
    if (where == 2) {
      world.on_pump = [&] {
        if (!killed_on_time && Clock::now() - started >= plan.kill_after && world.victim().alive()) {
          world.victim().kill();
          killed_on_time = true;
        }
      };
    }
    run_life_workload(world, plan);
    if (where == 2) {
      while (!killed_on_time && Clock::now() - started < plan.kill_after) world.pump();
    }
    world.on_pump = nullptr;
    const bool died_by_itself = !world.victim().alive() && !killed_on_time;
    world.victim_ended();
    if (died_by_itself && world.victim().killed_by() != SIGKILL)
      throw CheckFailed("the victim died on its own (exit " + std::to_string(world.victim().exit_code()) + ", signal " +
                        std::to_string(world.victim().killed_by()) + ")");
    // An armed cut the workload never reached ends the life at its end.
    if (where < 2 && !died_by_itself) point = "timed";
    ++figures.power_cuts[point.substr(0, point.find(' '))];
    const PowerCutDone done = cut_power(world.power_cut_journal(), options.power_cut, more);
    figures.power.files += done.files;
    figures.power.sectors += done.sectors;
    figures.power.cut_back += done.cut_back;
    last_kill = "a power cut (" + how_cut + ") " + (point == "timed" ? "at a moment" : "at " + point) + ", " +
                std::to_string(done.sectors) + " sectors put back";
    say("power cut " + std::to_string(cut) + " ended: " + last_kill);
  }
  next_life();
  restart_and_check({}, true);
  world.use_power_cut_layer(false, false);
}

}  // namespace velnor::crash
