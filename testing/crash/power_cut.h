#pragma once
// The power cut of the crash harness: a file layer of the harness's own under the victim's profile, and
// what the parent does with what it kept once the victim has died.
//
// In the victim, the layer (install_power_cut_layer) is SQLite's default file layer for the whole process,
// wrapping the one it replaces. For a file under the profile folder it keeps, before each write or
// truncation, what that write replaces: each 512-byte sector it touches, as it was, once per sector until
// the file's next sync, which forgets them. What it keeps goes to a journal of its own beside the profile,
// written before the write it stands for, so that a process killed at any moment leaves a journal that
// holds at least every sector changed since that file's last sync. It can also end the process (SIGKILL)
// just before its Nth sync or just after its Nth write from the moment it is armed, and refuse the sync
// of the log that a checkpoint asks first (every sync of the log with frames unsynced, but one that follows
// a refused one with nothing written between), so that what a commit wrote is made durable by the
// profile's own sync of the log where its checkpoint cannot run.
//
// In the parent, cut_power() then plays the power cut on the profile's files: every sector kept put back
// and each file cut back to its size at its last sync ("drop": each file as it was at its last sync), or
// each sector put back or left with even chance and the size cut back or left with even chance ("tear":
// a disk that wrote some of what it was given, in no order; a sector put back past the synced size reads
// as zeros). Then the journal goes.
//
// Threading: the layer's calls may come from any thread and take its lock; the parent's calls run on its
// one thread.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace velnor::crash {

/// The size of a sector the layer keeps and a tear puts back.
inline constexpr std::uint64_t kPowerCutSector = 512;

/// How the power cut treats what was written since each file's last sync.
enum class PowerCut { Drop, Tear };

/// "drop" or "tear"; none for another name.
std::optional<PowerCut> power_cut_named(std::string_view name);
std::string_view power_cut_name(PowerCut cut);

struct PowerCutLayerOptions {
  std::filesystem::path profile;  // the folder whose files are kept (its full path)
  std::filesystem::path journal;  // where what they replace goes, outside that folder
  bool refuse_checkpoint_sync = false;
};

/// Makes the layer SQLite's default file layer in this process; before any database is opened. False when
/// the journal cannot be made.
bool install_power_cut_layer(const PowerCutLayerOptions& options);

/// Ends the process just before the `n`th sync ("sync") or just after the `n`th write ("write") the layer
/// sees from now on. False for another kind or an `n` below 1.
bool arm_power_cut(std::string_view kind, long n);

/// What cut_power() did, for the harness's lines.
struct PowerCutDone {
  std::uint64_t files = 0;     // files it changed
  std::uint64_t sectors = 0;   // sectors it put back
  std::uint64_t cut_back = 0;  // files it cut back to their synced size
};

/// Plays the power cut described by `journal` on the files it names, then removes the journal. A file
/// gone meanwhile is left gone. Throws std::runtime_error when the journal cannot be read or a file not be
/// changed.
PowerCutDone cut_power(const std::filesystem::path& journal, PowerCut cut, std::mt19937_64& rng);

}  // namespace velnor::crash
