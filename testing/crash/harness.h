#pragma once
// The crash harness: a victim client is killed over and over while it receives and sends in a DM and a
// group with commits among the messages, and after every kill it starts again on the same profile and the
// checks of world.h run. Where and when it dies is chosen by a generator seeded with --seed: a crash point
// the child stops itself at (the Nth passage of a named point of the message road) or a kill from the
// parent at a random moment. A failed check prints the seed, the life and the kill it followed, the
// command that replays the lives up to that one's checks (the same seed runs the same lives again), and
// keeps the logs of that life and the one before.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "base/crash_point.h"
#include "testing/crash/power_cut.h"

namespace velnor::crash {

struct HarnessOptions {
  std::uint64_t seed = 1;
  /// Kills before the run ends (each followed by a restart and the checks).
  int kills = 200;
  /// When set, the run ends once the checks of this life have passed, whatever phase it is in: the
  /// failure's rerun replays the lives before the failing one and ends with its checks.
  std::optional<int> lives;
  /// When set, every life is armed at this crash point, with a workload that passes it.
  std::optional<CrashPoint> point;
  /// Run the link-fault phase (the server cuts frames, drops verdicts, sends twice, reorders).
  bool link_faults = true;
  /// When set, the link phase makes only this fault ("cut", "end", "verdict", "duplicate", "reorder"),
  /// and makes it often.
  std::string link_only;
  /// Run the full-disk and read-only phases.
  bool disk_faults = true;
  /// Lives that end in a power cut (power_cut.h), after the other phases; how it treats what was written
  /// since each file's last sync; whether the log's sync a checkpoint asks first is refused, so that the
  /// profile's own sync of the log makes each commit durable.
  int power_cuts = 0;
  PowerCut power_cut = PowerCut::Drop;
  bool refuse_checkpoint_sync = false;
  /// A folder of the run's own; a new temporary one when empty.
  std::filesystem::path folder;
  /// This program, run as the victim.
  std::filesystem::path program;
  bool verbose = false;
  /// Keep the logs of every life (World::life_logs); else those of the last two, which a failure keeps.
  bool all_logs = false;
};

/// Runs the harness; 0 when every check passed.
int run_harness(const HarnessOptions& options);

}  // namespace velnor::crash
