#pragma once
// CoreState: the one record the core keeps for an open profile and its server. It owns the three handles
// through which the core reaches the outside (profile database, server link, group-encryption engine) and
// holds identity, the inbound stash, caches, event queues, settings, trust document, backup bookkeeping,
// scheduled-message variables, counters and flags.
//
// Threading: built and used on the core actor thread, one core operation at a time. Every field but
// `store`, `transport`, the counters and the flags still has a lock of its own; take it only around
// synchronous work, never across an await. The counters are atomic; the flags are atomic booleans, set
// by a store and taken with take_flag(). There is no lock over the whole record.
//
// A Locked<T> whose holder threw part-way is used as it was left: std::mutex has no poisoning.

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <deque>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/locked.h"
#include "core/content/sub_records.h"
#include "core/conv_meta.h"
#include "core/events/core_event.h"
#include "core/ids.h"
#include "core/mls_engine.h"
#include "core/open_fold.h"
#include "core/records/display_names.h"
#include "core/records/workspace_info.h"
#include "core/settings/settings_changes.h"
#include "core/settings/user_settings.h"
#include "core/state/engine_lock.h"
#include "core/state/event_entries.h"
#include "core/store.h"
#include "core/transport.h"
#include "core/trust/trust_doc.h"
#include "crypto/secret.h"
#include "proto/stream_frame.h"

namespace velnor {

struct Script;  // a parsed decoration script (decorations/script.h)

/// The account identity an own device handed over in a "self:" group that this device has not adopted
/// yet (its adoption waits for the members' attestations). Taken when that group is adopted, dropped when
/// it is left or listed as an ordinary conversation; the secret is wiped when the record goes.
struct HeldIdentityProvision {
  std::string group;
  std::string from_device;  // the member MLS authenticated as its sender
  crypto::SecretBytes secret;
};

class CoreServices;  // the operations of other areas that pushes and the event poll call (core/events/)

/// A first-in first-out queue under its own lock.
template <class T>
using LockedQueue = Locked<std::deque<T>>;

/// Appends at the back of `queue`.
template <class T>
void push_back_locked(LockedQueue<T>& queue, T entry) {
  queue.with([&](std::deque<T>& q) { q.push_back(std::move(entry)); });
}

/// Removes and gives the oldest entry of `queue`, or none.
template <class T>
std::optional<T> pop_front_locked(LockedQueue<T>& queue) {
  return queue.with([](std::deque<T>& q) -> std::optional<T> {
    if (q.empty()) return std::nullopt;
    std::optional<T> out(std::move(q.front()));
    q.pop_front();
    return out;
  });
}

/// How many entries each event queue keeps while nothing polls it. Events are notices: what they tell of
/// is kept in the store or by the server and stays readable through the commands, and no message waits in
/// a queue (the poll that applies a message's frame answers it). A full queue gives up its oldest entry
/// for the new one; the next poll that takes from it says in one diagnostic line how many it gave up.
inline constexpr std::size_t kEventQueueCapacity = 1024;

/// The capacity of a queue that drops nothing: one whose events are few, and each of which the store
/// keeps until it has been told (the "notDelivered" events).
inline constexpr std::size_t kUnboundedEventQueue = std::numeric_limits<std::size_t>::max();

/// The entries an event queue may drop when full: all of them.
struct NothingKept {
  template <class T>
  static bool kept(const T&) {
    return false;
  }
};

/// Of the trust queue's entries, the trust notices are never dropped (is_trust_notice, event_entries.h).
struct KeepTrustNotices {
  static bool kept(const TrustChange& change) { return is_trust_notice(change); }
};

/// One of the event queues: first in first out under its own lock, holding at most `Capacity` entries
/// that `Keep` lets it drop; the entries it keeps (Keep::kept) wait beyond that bound.
template <class T, std::size_t Capacity = kEventQueueCapacity, class Keep = NothingKept>
class EventQueue {
 public:
  static constexpr std::size_t capacity = Capacity;

  /// Appends at the back; a full queue first drops its oldest entry that Keep lets go and counts it (none
  /// when every entry is kept).
  void push(T entry) {
    held_.with([&](Held& h) {
      if (h.entries.size() - h.kept >= Capacity) {
        const auto oldest = std::find_if(h.entries.begin(), h.entries.end(), [](const T& e) { return !Keep::kept(e); });
        if (oldest != h.entries.end()) {
          h.entries.erase(oldest);
          ++h.dropped;
        }
      }
      if (Keep::kept(entry)) ++h.kept;
      h.entries.push_back(std::move(entry));
    });
  }
  /// Removes and gives the oldest entry, or none.
  std::optional<T> pop() {
    return held_.with([](Held& h) -> std::optional<T> {
      if (h.entries.empty()) return std::nullopt;
      std::optional<T> out(std::move(h.entries.front()));
      h.entries.pop_front();
      if (Keep::kept(*out)) --h.kept;
      return out;
    });
  }
  /// How many entries were dropped since the last call; the count starts again from 0.
  std::uint64_t take_dropped() {
    return held_.with([](Held& h) { return std::exchange(h.dropped, 0); });
  }
  /// A copy of the entries, oldest first.
  std::deque<T> get() const {
    return held_.with([](const Held& h) { return h.entries; });
  }
  void clear() {
    held_.with([](Held& h) {
      h.entries.clear();
      h.kept = 0;
    });
  }

 private:
  struct Held {
    std::deque<T> entries;
    std::size_t kept = 0;  // of the entries, those Keep keeps
    std::uint64_t dropped = 0;
  };
  Locked<Held> held_;
};

/// Reads a flag and clears it in one step.
inline bool take_flag(std::atomic<bool>& flag) { return flag.exchange(false, std::memory_order_acq_rel); }

/// How many approval requests of distinct ids are kept pending. The newest are kept: a request beyond the
/// bound drops the oldest pending one (a device whose request went asks again), and the first drop of a
/// core writes one diagnostic line.
inline constexpr std::size_t kMaxPendingApprovals = 64;

/// An approval request of a new device of the same account, as pushed.
struct ApprovalRequestRecord {
  std::string request_id;
  std::string device_id;
  std::string device_name;
  std::string fingerprint;
  std::string near;
  friend bool operator==(const ApprovalRequestRecord&, const ApprovalRequestRecord&) = default;
};

/// The last rekey progress pushed for one group.
struct RekeyProgressRecord {
  std::uint64_t rekeyed = 0;
  std::uint64_t total = 0;
  std::vector<std::string> pending_self_devices;
  std::vector<proto::RekeyPendingDevice> pending_devices;
  friend bool operator==(const RekeyProgressRecord&, const RekeyProgressRecord&) = default;
};

/// A channel's decoration script text and, when it read, its parsed form; parsed once per text.
struct DecorationCacheEntry {
  std::string script;
  std::shared_ptr<const Script> parsed;
};

/// Where a sent message that carries a client tag lives locally.
struct AwaitedDelivery {
  std::string conversation;
  std::string message_id;
  friend bool operator==(const AwaitedDelivery&, const AwaitedDelivery&) = default;
};

/// A message sent into a Secure conversation whose MessageSent has not come yet: its stored record
/// (WaitingSend, kept in the profile as well) and whether its group refused to seal it at the last try.
/// It goes again at every reconnect and start (api::messaging::resend_unconfirmed), sealed anew under the
/// same client tag and the same content id, which a receiver that has it already passes over, while the
/// group's members are those it was written for or fewer. Its content is wiped when it goes.
struct UnconfirmedSend : WaitingSend {
  bool held = false;  // its group refused to seal it at the last try (a proposal waits): goes after its next commit
  std::string replaced_by;  // the tag of a deletion of it whose frame is going out: not sent meanwhile
};

/// Message-backup bookkeeping.
struct BackupState {
  std::string last_error;                       // of the last run; cleared when a run starts
  std::set<std::string> pending_backup;         // changed since their last backup
  std::set<std::string> put_conversations;      // kept by the backup put operation
  std::uint64_t last_change_ms = 0;             // of the last mark_for_backup
  std::uint64_t last_run_ms = 0;
};

/// The four message counters, in the order the interface shows them.
struct MessageCounters {
  std::atomic<std::uint64_t> messages_processed{0};
  std::atomic<std::uint64_t> undecryptable{0};
  std::atomic<std::uint64_t> welcome_failed{0};
  std::atomic<std::uint64_t> unsupported{0};
};

/// A history request received from one of the user's own devices.
struct PendingHistoryRequest {
  std::string from_device;
  HistoryRequest request;
  friend bool operator==(const PendingHistoryRequest&, const PendingHistoryRequest&) = default;
};

struct ClientInfo {
  std::string client_name;
  std::string client_platform;
  friend bool operator==(const ClientInfo&, const ClientInfo&) = default;
};

template <class V>
using TextMap = std::unordered_map<std::string, V>;

/// Milliseconds since the Unix epoch (0 before it). The core reads the time only through the clock of its
/// state, so that tests can stand it anywhere.
using CoreClock = std::function<std::uint64_t()>;

/// The wall clock.
std::uint64_t wall_clock_ms() noexcept;

/// Receives one diagnostic line (without its newline).
using CoreDiagnostics = std::function<void(std::string_view line)>;

/// Writes `line` and a newline to standard error in one write.
void write_diagnostic_line(std::string_view line);

struct CoreState {
  CoreState(std::shared_ptr<CoreStore> store_handle, std::unique_ptr<ServerTransport> transport_handle,
            std::unique_ptr<MlsEngine> engine_handle);
  CoreState(const CoreState&) = delete;
  CoreState& operator=(const CoreState&) = delete;
  ~CoreState();  // defined once in the library: the fields' destruction is long

  std::shared_ptr<CoreStore> store;
  std::unique_ptr<ServerTransport> transport;
  EngineLock engine;  // its lock ranks after the store's (core/state/engine_lock.h)
  std::shared_ptr<CoreServices> services;  // none: the defaults of CoreServices
  CoreClock clock{wall_clock_ms};          // set before the state is in use; never empty
  CoreDiagnostics diagnostics{write_diagnostic_line};  // set before the state is in use; never empty
  Locked<std::optional<std::string>> device_id;
  Locked<std::string> device_name;
  Locked<std::optional<std::string>> self_group_id;
  Locked<std::vector<ApprovalRequestRecord>> pending_approvals;
  LockedQueue<InboundFrame> inbound_stash;
  // The message events of frames applied in a batch after its first, served before any further frame is
  // applied (api::apply_server_events).
  LockedQueue<CoreEvent::Message> held_messages;

  // Event queues, in poll order, each bounded by kEventQueueCapacity.
  EventQueue<ApprovalResolvedEntry> approval_resolved_queue;        // 1
  EventQueue<MembershipEntry> membership_queue;                     // 2
  EventQueue<DecorationsEntry> decorations_queue;                   // 3
  EventQueue<TypingEntry> typing_queue;                             // 4
  EventQueue<PluginSignalEntry> plugin_signal_queue;                // 5
  EventQueue<ReadCursorEntry> read_cursor_queue;                    // 6
  EventQueue<ArchivedEntry> archived_queue;                         // 7
  EventQueue<OrgSettingsEntry> org_settings_queue;                  // 8
  EventQueue<WorkspaceMembershipEntry> workspace_membership_queue;  // 9
  EventQueue<ReadReceiptEntry> read_receipt_queue;                  // 10
  EventQueue<DeliveredEntry> delivered_queue;                       // 11
  EventQueue<SentEntry> sent_queue;                                 // 12
  EventQueue<std::string> deleted_queue;                            // 13: conversation ids
  EventQueue<TrustChange, kEventQueueCapacity, KeepTrustNotices> trust_change_queue;  // 14
  EventQueue<NotDeliveredEntry, kUnboundedEventQueue> not_delivered_queue;  // 15: kept in the store too

  Locked<TextMap<RekeyProgressRecord>> rekey_progress_map;       // by group id
  Locked<TextMap<ConvMeta>> conv_meta_cache;                     // by conversation id
  Locked<TextMap<DecorationCacheEntry>> decoration_cache;        // by conversation id
  Locked<TextMap<OpenFold>> open_folds;                          // by open channel: core/api/open_fold_reads.h
  Locked<TextMap<std::vector<std::string>>> workspace_plugins;   // workspace id -> enabled plugin ids
  Locked<std::optional<WorkspaceList>> workspace_cache;
  Locked<std::string> self_user_id;
  Locked<std::string> self_role{std::string("member")};
  Locked<DisplayNames> display_names;
  Locked<TextMap<proto::UserProfile>> user_profiles;             // by user id
  Locked<TextMap<TextMap<proto::WorkspaceProfile>>> workspace_profile_cache;  // workspace id -> user id
  Locked<std::string> posture{std::string("default")};
  Locked<ClientInfo> client_info;
  SettingsCell user_settings{default_user_settings()};
  LockedQueue<PendingHistoryRequest> history_requests;
  Locked<BackupState> backup_state;
  Locked<TextMap<AwaitedDelivery>> awaiting_delivery;            // by client tag
  LockedQueue<UnconfirmedSend> unconfirmed_sends;                // in send order
  Locked<TrustDoc> trust_doc;
  Locked<std::unordered_set<std::string>> personal_channel_workspaces;  // whose personal channel is known
  Locked<std::unordered_set<std::string>> attestations_asked;    // conversation NUL device, each asked about once
  Locked<std::optional<HeldIdentityProvision>> held_identity_provision;
  Locked<TextMap<CommitInFlight>> commits_in_flight;              // by group id
  // Of those, the groups whose commit the server refused as stale before this device's stream showed
  // whose commit of that epoch the server applied: the stream decides (api::device::decide_commit_by_frame).
  Locked<std::set<std::string>> commits_undecided;
  // Of the commits in flight, those that went out and whose verdict the link lost (or that a start found
  // recorded): until a reconnect asks the server again, a frame of the stream that tells whose commit of
  // that epoch the server applied decides it as for an undecided one, but a stream read to its end tells
  // nothing, since the server may never have had the commit.
  Locked<std::set<std::string>> commits_verdict_lost;
  // The member leaves whose proposal of their own removal this device queued and no commit covered yet,
  // by group, in the order they were noted, as the profile keeps them (api::messaging::complete_pending_leaves);
  // and by group the epoch in which this device's commit of them last lost to another member's.
  Locked<TextMap<std::vector<PendingLeave>>> pending_leaves;
  Locked<TextMap<std::uint64_t>> leaves_lost_at;
  // Commits and proposals of groups this device holds not yet, or only at an earlier epoch than they were
  // made in, in arrival order, as the profile keeps them: applied once a Welcome joins their group
  // (core/api/early_handshakes.h).
  Locked<std::deque<EarlyHandshake>> early_handshakes;
  // A start or a reconnect greeted the server: the waiting messages (unconfirmed_sends) are sent again or
  // given up once the stream's backlog is read, where the server's confirmation of one may still wait
  // (api::decide_after_backlog).
  std::atomic<bool> resend_after_backlog{false};
  // Frames being applied now (api::apply_server_events): a commit made meanwhile applies no further
  // frames first (api::apply_arrived_frames), since frames are applied one at a time, in order.
  std::atomic<int> frames_being_applied{0};
  MessageCounters message_counters;
  std::atomic<std::uint64_t> commit_conflicts{0};  // group commits lost to a concurrent commit
  std::atomic<std::uint64_t> approvals_dropped{0};  // pending approval requests dropped beyond the bound
  Locked<ScheduledVars> scheduled_vars;

  std::atomic<bool> approved_event_pending{false};
  std::atomic<bool> trustdoc_event_pending{false};
  std::atomic<bool> settings_event_pending{false};
  std::atomic<bool> history_event_pending{false};
  std::atomic<bool> scheduled_event_pending{false};
  std::atomic<bool> backup_restore_pending{false};
  std::atomic<bool> own_sync_pending{false};
  std::atomic<bool> self_group_check_pending{false};

  std::atomic<bool> device_approved{true};
  std::atomic<bool> first_device{false};
  std::atomic<bool> resume_on_reconnect{false};
  std::atomic<bool> resumed{false};
  std::atomic<bool> own_devices_reconciled{false};  // by the first conversation list of this core
};

/// A new record owning the three handles, every other field at its starting value. Touches neither the
/// store, the link nor the engine.
std::unique_ptr<CoreState> new_core_state(std::shared_ptr<CoreStore> store, std::unique_ptr<ServerTransport> transport,
                                          std::unique_ptr<MlsEngine> engine);

/// The time by the state's clock, in milliseconds since the Unix epoch.
std::uint64_t core_now_ms(const CoreState& state);

/// Writes one diagnostic line through the state's sink.
void core_diagnostic(const CoreState& state, std::string_view line);

/// Replaces the client name and platform the client hello announces.
void set_client_info(CoreState& state, std::string client_name, std::string client_platform);

}  // namespace velnor
