#pragma once
// Named places on the message road where the crash harness (testing/crash/) stops the process dead, to
// show that what the program had made durable survives and nothing is half applied. The product installs
// no handler: a passage is one relaxed atomic load and nothing else. Only code inside the process can
// install one; there is no switch in the environment, the arguments or a file.
//
// Threading: any thread; the handler runs on the thread that passes the point.

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>

namespace velnor {

/// Stored nowhere: the numbering may change freely. Each point's name is in kCrashPointNames.
enum class CrashPoint : std::uint8_t {
  kInboundDecrypted,   // an application message decrypted, its ratchet written into the frame's batch
  kInboundApplied,     // a frame's work done (message stored, commit applied), its position not yet written
  kInboundCommitted,   // a frame's changes and position committed, its acknowledgement not yet sent
  kOutgoingSealed,     // an outgoing message encrypted, its ratchet, copy and waiting record committed, not yet sent
  kOutgoingSent,       // an outgoing message sent, not yet answered to its caller
  kCommitStaged,       // a commit made and its next epoch staged, not yet recorded as in flight
  kCommitRecorded,     // a commit staged and recorded as in flight, not yet sent
  kCommitVerdict,      // the server's verdict on a commit of ours read, not yet acted on
  kEpochWriting,       // a group's next epoch written inside its transaction, not yet committed
  kCommitMerged,       // a commit of ours merged, the Welcome of its added devices not yet sent
  kBackupSnapshot,     // a database backup's snapshot written, the backup file not yet
  kLeaveNoted,         // a member's leave noted and its proposal acknowledged, its removal not yet committed
};

inline constexpr std::array<std::string_view, 12> kCrashPointNames = {
    "inbound_decrypted", "inbound_applied", "inbound_committed", "outgoing_sealed", "outgoing_sent",  "commit_staged",
    "commit_recorded",   "commit_verdict",  "epoch_writing",     "commit_merged",   "backup_snapshot", "leave_noted",
};

/// The point of `name`, if there is one.
std::optional<CrashPoint> crash_point_named(std::string_view name);
inline std::string_view crash_point_name(CrashPoint p) { return kCrashPointNames[static_cast<std::size_t>(p)]; }

using CrashHandler = void (*)(CrashPoint);

namespace detail {
inline std::atomic<CrashHandler> crash_handler{nullptr};
}

/// Installs `handler` for every later passage (null: none). For the crash harness's child alone.
inline void set_crash_handler(CrashHandler handler) { detail::crash_handler.store(handler, std::memory_order_release); }

/// A passage of `point`: calls the installed handler, if any.
inline void crash_point(CrashPoint point) {
  if (CrashHandler h = detail::crash_handler.load(std::memory_order_relaxed)) h(point);
}

}  // namespace velnor
