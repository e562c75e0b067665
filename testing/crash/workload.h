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

/// The next life's plan, drawn from `rng`; every life dies at `forced` when given. The steps added since
/// the first workloads (edits, deletions, the disappearing DM) are drawn from `more`, so that a seed keeps
/// drawing the workloads it drew before, with these among them.
Plan make_plan(std::mt19937_64& rng, std::mt19937_64& more, World& world, std::optional<CrashPoint> forced);

/// Runs the plan's steps; returns once the victim has answered everything and every stream is quiet, or
/// it died.
void run_life_workload(World& world, const Plan& plan);

/// Whether the plan has the victim send into `conv`.
bool sends_to(const Plan& plan, const std::string& conv);

/// While the victim is down after a life: the first peer writes to the channel and adds a guest to it
/// (one that was in it before, when there is one) or removes the guest that is in it, so that what the
/// victim left waiting meets a group that changed without it, a guest's leaving that still waits for its
/// commit and a guest the victim added that still waits for its Welcome included.
void peers_act_while_down(World& world);

}  // namespace velnor::crash
