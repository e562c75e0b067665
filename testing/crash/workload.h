#pragma once
// A life's workload in the crash harness: the steps a seeded generator draws (messages both ways in the
// DM, the channel and the disappearing DM, the victim's edits and deletions of its own messages, a commit
// in some lives, now and then a backup export), how the life ends (a crash point the victim stops itself
// at, or a kill from the parent), and running it against the world.

#include <chrono>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/crash_point.h"
#include "testing/crash/world.h"

namespace velnor::crash {

/// One step of a life's workload.
enum class Step {
  PeerBurst,
  VictimBurst,
  VictimEdit,    // the victim edits its latest message of the conversation
  VictimDelete,  // the victim deletes its latest message of the conversation
  VictimAdd,     // a guest, new or one that was in the channel before
  VictimOffboard,
  PeerAdd,
  PeerOffboard,
  GuestLeave,
  Export,
  PeerRestart,   // a peer's program stops and starts again on its profile
};

struct Action {
  Step step;
  int peer = 1;
  std::string conv;
  int count = 1;
};

std::string describe(const std::vector<Action>& actions);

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
std::map<CrashPoint, int> points_of(const std::vector<Action>& actions);

/// The generators a run draws its lives from. The steps added since the first workloads are drawn from
/// generators of their own, so that a seed keeps drawing the workloads it drew before, with these among
/// them: `more` the edits, deletions and the disappearing DM (and when the victim comes back late),
/// `restarts` the peers' and guests' restarts.
struct Draws {
  std::mt19937_64 rng;
  std::mt19937_64 more;
  std::mt19937_64 restarts;
  explicit Draws(std::uint64_t seed)
      : rng(seed), more(seed ^ 0x9e3779b97f4a7c15ULL), restarts(seed ^ 0xc2b2ae3d27d4eb4fULL) {}
};

/// The next life's plan; every life dies at `forced` when given.
Plan make_plan(Draws& draws, World& world, std::optional<CrashPoint> forced);

/// Runs the plan's steps; returns once the victim has answered everything and every stream is quiet, or
/// it died.
void run_life_workload(World& world, const Plan& plan);

/// Whether the plan has the victim send into `conv`.
bool sends_to(const Plan& plan, const std::string& conv);

/// While the victim is down after a life: the first peer writes to the channel and adds a guest to it
/// (one that was in it before, when there is one) or removes the guest that is in it, so that what the
/// victim left waiting meets a group that changed without it, a guest's leaving that still waits for its
/// commit and a guest the victim added that still waits for its Welcome included; such a guest, which
/// keeps the peer's commit until its Welcome comes, then stops and starts again in half the cases (drawn
/// from `restarts`).
void peers_act_while_down(World& world, std::mt19937_64& restarts);

}  // namespace velnor::crash
