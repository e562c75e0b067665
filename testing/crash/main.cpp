// velnor-crash-harness: kills a client over and over while it receives and sends, and checks after every
// restart that nothing was lost, nothing doubled and every side still reads the others (harness.h).
// Run as "--child …" it is that client (victim.h).

#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "testing/crash/harness.h"
#include "testing/crash/victim.h"

namespace {

// Must stay a string literal: main prints it with fputs through data(), which relies on the
// terminating zero.
constexpr std::string_view kUsage =
    "usage: velnor-crash-harness [--seed S] [--kills N] [--lives L] [--point P] [--link-only F] [--no-link-faults]\n"
    "                            [--no-disk-faults] [--power-cuts N [--power-cut drop|tear] [--refuse-checkpoint-sync]]\n"
    "                            [--folder DIR] [--verbose] [--all-logs]\n"
    "  --seed S          the generator's seed (default 1): the same seed runs the same lives\n"
    "  --kills N         kills before the run ends (default 200)\n"
    "  --lives L         the run ends once life L's checks have passed, whatever phase it is in (a failure's\n"
    "                    rerun replays the lives before the failing one and ends with its checks)\n"
    "  --point P         every life dies at crash point P (inbound_decrypted, inbound_applied, inbound_committed,\n"
    "                    outgoing_sealed, outgoing_sent, commit_staged, commit_recorded, commit_verdict,\n"
    "                    epoch_writing, commit_merged, backup_snapshot, leave_noted)\n"
    "  --no-link-faults  leaves out the phase where the server breaks the link\n"
    "  --link-only F     that phase makes only fault F, often: cut (a frame cut in its middle), end (the link\n"
    "                    ends after a frame), verdict (a commit's verdict lost), duplicate, reorder\n"
    "  --no-disk-faults  leaves out the full-disk and read-only phases\n"
    "  --power-cuts N    N more lives end in a power cut: the victim dies just before a sync, just after a write\n"
    "                    or at a random moment, and what it wrote since each file's last sync is lost\n"
    "  --power-cut drop|tear  all of it (drop, the default) or random 512-byte sectors of it (tear)\n"
    "  --refuse-checkpoint-sync  the log's sync a checkpoint asks first fails, so the commit's own sync\n"
    "                    of the log must make it durable\n"
    "  --folder DIR      the run's folder, kept (default: a new temporary one, removed after a pass)\n"
    "  --verbose         one line per life on standard error\n"
    "  --all-logs        keeps the logs of every life in the run's folder (else those of the last two: a failure\n"
    "                    keeps those of its life and the one before)\n";

// Succeeds only when the whole text is one number that fits T: an empty text, "12x" or an overflow
// gives false. "12x" still leaves 12 in `out`, so a caller must not use `out` after a false; main
// then ends with the usage text.
template <class T>
bool number(std::string_view text, T& out) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc{} && end == text.data() + text.size();
}

}  // namespace

int main(int argc, char** argv) {
  // Looked for only as the first argument, before any other parsing. The victim gets what follows
  // it, so its argument 0 is its first option and not a program name.
  if (argc > 1 && std::string_view(argv[1]) == "--child") return velnor::crash::run_victim(argc - 2, argv + 2);
  velnor::crash::HarnessOptions options;
  std::error_code ec;
  // The harness starts this same program again as the victim, so it takes the full path from the
  // kernel; argv[0] may be a bare name, and serves only where the link cannot be read.
  options.program = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) options.program = argv[0];
  // Parsed apart from options.lives, which must stay unset unless a valid --lives was given.
  int lives = 0;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    const bool has_value = i + 1 < argc;
    // Each option that takes a value tests it within its own condition: has_value comes first and
    // keeps argv[i + 1] in range, and a bad value makes the branch fail. "--kills -3" parses but
    // is below 0, matches no later branch and so reaches the usage text. The ++i then steps over
    // the value, lest it be read as an option. An option given twice keeps its last value.
    if (a == "--seed" && has_value && number(argv[i + 1], options.seed)) {
      ++i;
    } else if (a == "--kills" && has_value && number(argv[i + 1], options.kills) && options.kills >= 0) {
      ++i;
    } else if (a == "--lives" && has_value && number(argv[i + 1], lives) && lives > 0) {
      options.lives = lives;
      ++i;
    } else if (a == "--point" && has_value && velnor::crash_point_named(argv[i + 1])) {
      options.point = velnor::crash_point_named(argv[++i]);
    } else if (a == "--link-only" && has_value) {
      options.link_only = argv[++i];
    } else if (a == "--no-link-faults") {
      options.link_faults = false;
    } else if (a == "--no-disk-faults") {
      options.disk_faults = false;
    } else if (a == "--power-cuts" && has_value && number(argv[i + 1], options.power_cuts) && options.power_cuts >= 0) {
      ++i;
    } else if (a == "--power-cut" && has_value && velnor::crash::power_cut_named(argv[i + 1])) {
      // The dereference holds because the condition has just looked up the same name; ++i moves to
      // that argument and consumes it.
      options.power_cut = *velnor::crash::power_cut_named(argv[++i]);
    } else if (a == "--refuse-checkpoint-sync") {
      options.refuse_checkpoint_sync = true;
    } else if (a == "--folder" && has_value) {
      options.folder = argv[++i];
    } else if (a == "--verbose") {
      options.verbose = true;
    } else if (a == "--all-logs") {
      options.all_logs = true;
    } else {
      // Reached by an unknown option, a missing value and a refused one alike. It returns before
      // the harness starts, so a mistyped command kills nothing and leaves no run folder.
      std::fputs(kUsage.data(), stderr);
      return 2;
    }
  }
  return velnor::crash::run_harness(options);
}
