#pragma once
// One run of the crash harness (harness.h): its phases and what it counted. The crash and link phases
// are in harness.cpp, the disk phase in disk_faults.cpp.

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "testing/crash/harness.h"
#include "testing/crash/workload.h"
#include "testing/crash/world.h"

namespace velnor::crash {

/// The life the run was asked to end after (HarnessOptions::lives) passed its checks.
struct ReachedLastLife {};

/// What a run counted, for its closing lines.
struct Figures {
  std::map<std::string, int> kills;  // by crash point, "timed" for the parent's kills
  int recovery_kills = 0;            // kills while the victim recovered from the previous one
  int lives = 0;
  int link_rounds = 0;
  int link_kills = 0;                // kills inside link rounds (also in `kills`, under "link")
  int late_starts = 0;               // starts made only once the disappearing messages had expired
  int peers_acted_while_down = 0;    // lives after which the first peer changed the channel's group
  test_server::LinkFaultCounts link;
  std::vector<std::string> disk;     // one line per disk case: what it did, or why it was left out
  std::map<std::string, int> power_cuts;  // by where the victim died: "sync", "write", "timed"
  PowerCutDone power;                      // what the power cuts put back, over all of them
  int total() const {
    int n = 0;
    for (const auto& [k, v] : kills) n += v;
    return n;
  }
};

/// How often the checks read every side's whole history (the lives between look up the new messages).
inline constexpr int kFullLook = 10;

/// One run: the world, the generators and what it counted.
struct Run {
  const HarnessOptions& options;
  World& world;
  Draws draws;
  Figures figures;
  int life = 0;
  std::string last_kill = "none yet";
  std::mt19937_64& rng = draws.rng;
  std::mt19937_64& more = draws.more;  // the draws of the steps added later, and of when the victim comes back late

  void say(const std::string& line) const {
    if (options.verbose) std::fprintf(stderr, "crash harness: %s\n", line.c_str());
  }

  /// The next life begins: its logs go to a folder of their own (World::begin_life).
  void next_life() {
    ++life;
    world.begin_life(life);
  }

  /// Ends the run once the life options.lives names has passed its checks (ReachedLastLife).
  void end_if_last() const {
    if (options.lives && life >= *options.lives) throw ReachedLastLife{};
  }

  /// The victim started again on its profile, resumed and checked; every kFullLook-th time (and when
  /// `full`) against every message sent so far.
  void restart_and_check(const std::string& arm = {}, bool full = false) {
    world.start_victim(arm);
    Answer intact = world.ask_victim("integrity");
    if (!intact.ok || intact.text != "ok") throw CheckFailed("the profile is damaged after the restart: " + intact.text);
    // Every frame it acknowledged was applied and stored before: the profile keeps its stream at least
    // that far.
    Answer position = world.ask_victim("position " + world.victim_device());
    const std::uint64_t acknowledged = world.router().acknowledged(world.victim_device());
    if (!position.ok || position.text.starts_with('-') || std::stoull(position.text) < acknowledged)
      throw CheckFailed("the profile keeps the victim's stream applied up to " + position.text + ", below the " +
                        std::to_string(acknowledged) + " it acknowledged");
    Answer resumed = world.ask_victim("resume");
    if (!resumed.ok) throw CheckFailed("the victim cannot resume: " + resumed.text);
    world.check(full || life % kFullLook == 0);
    end_if_last();
  }

  /// The lives of the crash phase, until options.kills kills.
  void kill_phase();
  /// Workloads over a link the server breaks (LinkFaults), each followed by the checks.
  void link_phase(int rounds);
  /// A full disk, then a read-only profile folder (disk_faults.cpp).
  void disk_phase();
  /// Lives that end in a power cut (power_cuts.cpp).
  void power_phase();
};

}  // namespace velnor::crash
