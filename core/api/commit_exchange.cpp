#include "core/api/commit_exchange.h"

#include <algorithm>
#include <optional>
#include <set>
#include <span>
#include <utility>

#include "base/crash_point.h"
#include "core/api/backlog.h"
#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
#include "core/api/messaging.h"
#include "core/api/pending_leaves.h"
#include "core/api/request.h"

namespace velnor::api::device {

namespace {

/// The server's verdict on a commit of one group.
struct CommitVerdict {
  bool accepted = false;
  std::uint64_t current_epoch = 0;  // of a rejection
  std::string reason;
};

std::optional<CommitVerdict> match_commit_verdict(const proto::Payload& p, std::string_view group) {
  std::optional<CommitVerdict> verdict;
  if (const auto* ok = p.get_if<proto::CommitAccepted>(); ok && ok->group_id == group) verdict = CommitVerdict{true, 0, {}};
  if (const auto* no = p.get_if<proto::CommitRejected>(); no && no->group_id == group)
    verdict = CommitVerdict{false, no->current_epoch, no->reason};
  if (verdict) crash_point(CrashPoint::kCommitVerdict);
  return verdict;
}

std::optional<CommitInFlight> take_in_flight(CoreState& state, const std::string& group) {
  return state.commits_in_flight.with([&](TextMap<CommitInFlight>& map) -> std::optional<CommitInFlight> {
    auto it = map.find(group);
    if (it == map.end()) return std::nullopt;
    std::optional<CommitInFlight> out(std::move(it->second));
    map.erase(it);
    return out;
  });
}

void keep_in_flight(CoreState& state, const std::string& group, CommitInFlight commit) {
  state.commits_in_flight.with(
      [&](TextMap<CommitInFlight>& map) { map.insert_or_assign(group, std::move(commit)); });
}

/// Whether a set of groups (the undecided commits, those whose verdict was lost) holds `group`.
bool holds_group(Locked<std::set<std::string>>& groups, const std::string& group) {
  return groups.with([&](const std::set<std::string>& s) { return s.contains(group); });
}

/// Puts `group` in a set of groups, or takes it out.
void mark_group(Locked<std::set<std::string>>& groups, const std::string& group, bool in) {
  groups.with([&](std::set<std::string>& s) {
    if (in) {
      s.insert(group);
    } else {
      s.erase(group);
    }
  });
}

/// Forgets the record of a commit that will never be resolved: in memory and in the store.
boost::asio::awaitable<void> drop_in_flight(CoreState& state, const std::string& group) {
  (void)take_in_flight(state, group);
  mark_group(state.commits_undecided, group, false);
  mark_group(state.commits_verdict_lost, group, false);
  auto deleted = co_await state.store->delete_commit_in_flight(group);
  if (!deleted) core_diagnostic(state, "a settled commit's record could not be deleted: " + core_error_text(deleted.error()));
}

/// The client tag a merged commit's Welcome goes under, the same at every sending of it (a resend after a
/// restart included): the server's MessageSent for that tag is what ends the commit's record. Made of the
/// commit's group and epoch, which the server already knows, so that no new record field is needed.
std::string welcome_client_tag(const std::string& group, const CommitInFlight& commit) {
  return std::string(kWelcomeTagPrefix) + std::to_string(commit.epoch) + ":" + group;
}

/// Sends the Welcome of a merged commit to the devices it added, under its own client tag.
boost::asio::awaitable<CoreResult<void>> send_welcome(CoreState& state, const std::string& group,
                                                      const CommitInFlight& commit) {
  auto own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());
  PreparedSend welcome;
  welcome.group_id = group;
  welcome.device_id = std::move(*own_id);
  welcome.content_type = kContentWelcome;
  welcome.message = commit.welcome;
  welcome.recipient_devices = commit.added;
  welcome.added_devices = commit.added;
  welcome.client_tag = welcome_client_tag(group, commit);
  welcome.ephemeral = false;
  auto sent = co_await send_content_frame(state, std::move(welcome));
  co_return sent;
}

/// Sends the Welcome of a merged commit. The commit stays in flight, merged, whether or not the write
/// went: a write to a link the server has already closed succeeds here, so only the server's MessageSent
/// for the Welcome's tag (confirm_welcome) forgets it; until then the next reconnect or start sends the
/// Welcome again.
boost::asio::awaitable<CoreResult<void>> welcome_added(CoreState& state, const std::string& group, CommitInFlight commit) {
  auto sent = co_await send_welcome(state, group, commit);
  keep_in_flight(state, group, std::move(commit));
  co_return sent;
}

/// Merges (`holds`) or drops the staged commit of `group`, and writes what is left of its record in the
/// same transaction: nothing, or, for a merged add, the Welcome still to send, which goes next. A failure
/// changes nothing and keeps the commit in flight.
boost::asio::awaitable<CoreResult<void>> settle(CoreState& state, const std::string& group, bool holds,
                                                CommitInFlight commit) {
  const MlsBytes id = mls_bytes(group);
  const bool welcome_due = holds && !commit.welcome.empty();
  {
    StoreBatch batch(*state.store);
    auto settled = with_engine(state, [&](MlsEngine& engine) {
      return holds ? engine.merge_pending_commit(id) : engine.clear_pending_commit(id);
    });
    CoreResult<void> recorded;
    if (settled && welcome_due) {
      CommitInFlight merged = commit;
      merged.merged = true;
      recorded = co_await state.store->put_commit_in_flight(group, merged);
    } else if (settled) {
      recorded = co_await state.store->delete_commit_in_flight(group);
    }
    if (settled && recorded) recorded = batch.commit();
    if (!settled || !recorded) {
      keep_in_flight(state, group, std::move(commit));
      co_return settled ? recorded : settled;
    }
  }
  if (holds) crash_point(CrashPoint::kCommitMerged);
  if (!welcome_due) co_return CoreResult<void>{};
  commit.merged = true;
  auto welcomed = co_await welcome_added(state, group, std::move(commit));
  co_return welcomed;
}

/// What a frame of the group tells of a commit of ours made at `epoch` that the server refused as stale
/// (it applied a commit of that epoch, ours or another member's). A device's stream is in the server's
/// order, and the server sends a commit to every member of the epoch it was made in but its maker: another
/// member's commit of that epoch is the one the server applied, and ours lost; a frame of a later epoch
/// before any such commit was written in the epoch ours began, and ours held. Anything else tells nothing.
enum class StreamVerdict { None, Lost, Held };

StreamVerdict stream_verdict(const proto::MlsMessage& m, const std::string& own_id, std::uint64_t epoch) {
  if (m.sender_device == own_id || m.content_type == static_cast<std::int32_t>(kContentWelcome))
    return StreamVerdict::None;
  const std::uint64_t made_at = mls_header_epoch(m.payload).value_or(m.epoch);
  if (m.content_type == static_cast<std::int32_t>(kContentCommit) && made_at == epoch) return StreamVerdict::Lost;
  if (made_at > epoch) return StreamVerdict::Held;
  return StreamVerdict::None;
}

/// The verdict the stash gives, in its order, on the commit of `group` made at `epoch`.
StreamVerdict stash_verdict(CoreState& state, const std::string& group, const std::string& own_id, std::uint64_t epoch) {
  return state.inbound_stash.with([&](const std::deque<InboundFrame>& stash) {
    for (const InboundFrame& f : stash) {
      const auto* m = f.payload ? f.payload->get_if<proto::MlsMessage>() : nullptr;
      if (m == nullptr || m->group_id != group) continue;
      if (const StreamVerdict v = stream_verdict(*m, own_id, epoch); v != StreamVerdict::None) return v;
    }
    return StreamVerdict::None;
  });
}

bool is_undecided(CoreState& state, const std::string& group) { return holds_group(state.commits_undecided, group); }

void set_undecided(CoreState& state, const std::string& group, bool undecided) {
  mark_group(state.commits_undecided, group, undecided);
}

bool is_verdict_lost(CoreState& state, const std::string& group) {
  return holds_group(state.commits_verdict_lost, group);
}

void set_verdict_lost(CoreState& state, const std::string& group, bool lost) {
  mark_group(state.commits_verdict_lost, group, lost);
}

/// The epoch the commit of `group` was made in, while its stream may decide it: refused as stale and
/// undecided, or sent with its verdict lost.
std::optional<std::uint64_t> undecided_epoch(CoreState& state, const std::string& group) {
  if (!is_undecided(state, group) && !is_verdict_lost(state, group)) return std::nullopt;
  return state.commits_in_flight.with([&](const TextMap<CommitInFlight>& map) -> std::optional<std::uint64_t> {
    auto it = map.find(group);
    if (it == map.end() || it->second.merged) return std::nullopt;
    return it->second.epoch;
  });
}

/// Settles the undecided commit of `group` as its stream told (`holds`), while it is still staged at the
/// epoch it was made in; a group that moved on or went meanwhile only loses the record.
boost::asio::awaitable<void> settle_undecided(CoreState& state, const std::string& group, bool holds) {
  set_undecided(state, group, false);
  set_verdict_lost(state, group, false);
  std::optional<CommitInFlight> taken = take_in_flight(state, group);
  auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
  if (taken && (!epoch || *epoch != taken->epoch)) {
    co_await drop_in_flight(state, group);
  } else if (taken) {
    auto settled = co_await settle(state, group, holds, std::move(*taken));
    if (!settled) core_diagnostic(state, "a commit left in flight could not be settled: " + core_error_text(settled.error()));
  }
  // The messages that waited for it go now, under the epoch and the members it left.
  co_await messaging::send_held(state, group);
}

/// Sends the recorded commit of `group` and awaits its verdict.
boost::asio::awaitable<CoreResult<CommitVerdict>> exchange(CoreState& state, const std::string& group,
                                                           const std::string& own_id, const CommitInFlight& commit) {
  PreparedSend send;
  send.group_id = group;
  send.device_id = own_id;
  send.content_type = kContentCommit;
  send.message = commit.commit;
  send.added_devices = commit.added;
  send.removed_devices = commit.removed;
  proto::ClientFrame frame = mls_message_frame(std::move(send), commit.epoch, 0);
  std::optional<CommitVerdict> verdict;
  auto waited = co_await send_and_await(state, std::move(frame), kCommitResultLabel, [&](proto::Payload& p) {
    verdict = match_commit_verdict(p, group);
    return verdict.has_value();
  });
  if (!waited) co_return unexpected(std::move(waited).error());
  co_return std::move(*verdict);
}

}  // namespace

std::optional<std::uint64_t> mls_header_epoch(std::span<const std::uint8_t> b) {
  constexpr std::uint16_t kPublicMessage = 1;
  constexpr std::uint16_t kPrivateMessage = 2;
  if (b.size() < 5) return std::nullopt;
  const auto wire_format = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
  if (wire_format != kPublicMessage && wire_format != kPrivateMessage) return std::nullopt;
  // The vector's length: 1, 2 or 4 bytes, as the top two bits of the first say (section 2.1.2).
  const std::size_t prefix = std::size_t{1} << (b[4] >> 6);
  if (prefix > 4 || b.size() < 4 + prefix) return std::nullopt;
  std::uint64_t length = b[4] & 0x3f;
  for (std::size_t i = 1; i < prefix; ++i) length = (length << 8) | b[4 + i];
  const std::size_t at = 4 + prefix;
  if (length > b.size() - at || b.size() - at - length < 8) return std::nullopt;
  std::uint64_t epoch = 0;
  for (std::size_t i = 0; i < 8; ++i) epoch = (epoch << 8) | b[at + length + i];
  return epoch;
}

boost::asio::awaitable<CoreResult<bool>> make_and_send_commit(CoreState& state, std::string group_id, MakeCommit make,
                                                              std::vector<std::string> added,
                                                              std::vector<std::string> removed) {
  auto device_id = core_device_id(state);
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  // What the stream already holds is read first: a message of the group's epoch, or of the one before,
  // that it holds is read before this commit takes the group past the epochs it reads.
  co_await apply_arrived_frames(state);
  CommitInFlight commit;
  // The group as it is before the commit, for the leaves queued in it (below).
  std::vector<MemberFingerprint> before;
  if (messaging::has_pending_leave(state, group_id))
    before = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(mls_bytes(group_id)); })
                 .value_or(std::vector<MemberFingerprint>{});
  {
    // Staged and recorded at once: a program stopped in between would keep a commit staged that it can
    // neither send nor drop, and the group would take no commit of this device again.
    StoreBatch batch(*state.store);
    auto staged = with_engine(state, [&](MlsEngine& engine) { return make(engine); });
    if (!staged) co_return unexpected(std::move(staged).error());
    auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group_id)); });
    if (!epoch) co_return unexpected(std::move(epoch).error());
    // The commit takes the leaves queued in its epoch with it: the server is told of those removals too,
    // or it would go on sending the group's traffic to the leavers.
    for (std::string& leaver : messaging::devices_leaving_at(state, group_id, *epoch, before))
      if (std::find(removed.begin(), removed.end(), leaver) == removed.end()) removed.push_back(std::move(leaver));
    commit = CommitInFlight{*epoch, std::move(staged->commit), std::move(added), std::move(removed),
                            std::move(staged->welcome), false};
    auto recorded = co_await state.store->put_commit_in_flight(group_id, commit);
    if (recorded) recorded = batch.commit();
    if (!recorded) {
      // Undone with the batch, and by hand for a store that could not open one.
      (void)with_engine(state, [&](MlsEngine& engine) { return engine.clear_pending_commit(mls_bytes(group_id)); });
      co_return unexpected(std::move(recorded).error());
    }
  }
  crash_point(CrashPoint::kCommitRecorded);
  keep_in_flight(state, group_id, commit);
  auto verdict = co_await exchange(state, group_id, *device_id, commit);
  if (!verdict) {
    // The link ended before the verdict: the frames that come before the next reconnect may tell it.
    if (verdict.error().kind == CoreError::Kind::Transport) set_verdict_lost(state, group_id, true);
    co_return unexpected(std::move(verdict).error());
  }

  CommitInFlight sent = take_in_flight(state, group_id).value_or(std::move(commit));
  auto settled = co_await settle(state, group_id, verdict->accepted, std::move(sent));
  if (!settled) co_return unexpected(std::move(settled).error());
  if (!verdict->accepted && verdict->reason == kNotAuthorizedReason)
    co_return unexpected(CoreError::other(std::string(kNotAuthorizedText)));
  co_return verdict->accepted;
}

boost::asio::awaitable<CoreResult<bool>> send_commit(CoreState& state, std::string group_id, MlsBytes commit,
                                                     std::vector<std::string> added,
                                                     std::vector<std::string> removed, MlsBytes welcome) {
  MakeCommit staged = [&](MlsEngine&) -> CoreResult<StagedCommit> { return StagedCommit{commit, welcome}; };
  auto done = co_await make_and_send_commit(state, std::move(group_id), std::move(staged), std::move(added),
                                            std::move(removed));
  co_return done;
}

boost::asio::awaitable<void> resolve_commits_in_flight(CoreState& state) {
  const std::string own_id = core_device_id(state).value_or(std::string());
  const TextMap<CommitInFlight> in_flight = state.commits_in_flight.get();
  for (const auto& [group, commit] : in_flight) {
    // Sent again below, its verdict is taken afresh.
    set_undecided(state, group, false);
    if (commit.merged) {
      // Only its Welcome is still to go, unless the group is gone from this device meanwhile.
      auto held = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
      if (!held) {
        co_await drop_in_flight(state, group);
        continue;
      }
      auto taken = take_in_flight(state, group);
      if (!taken) continue;
      auto welcomed = co_await welcome_added(state, group, std::move(*taken));
      if (!welcomed && welcomed.error().kind == CoreError::Kind::Transport) co_return;  // the next reconnect
      continue;
    }
    // A commit of another member applied meanwhile moved the group on and dropped ours (or the group is
    // gone).
    auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
    if (!epoch || *epoch != commit.epoch) {
      co_await drop_in_flight(state, group);
      continue;
    }
    auto verdict = co_await exchange(state, group, own_id, commit);
    if (!verdict) {
      if (verdict.error().kind == CoreError::Kind::Transport) {
        // The next reconnect asks again; until then the stream may tell. Those not asked about yet keep
        // what they were: lost since their start or their sending, or undecided.
        set_verdict_lost(state, group, true);
        co_return;
      }
      set_verdict_lost(state, group, false);
      (void)with_engine(state, [&](MlsEngine& engine) { return engine.clear_pending_commit(mls_bytes(group)); });
      co_await drop_in_flight(state, group);
      continue;
    }
    set_verdict_lost(state, group, false);
    // Refused as stale: the server applied a commit of its epoch, ours before the link ended (and the
    // group may have gone on since) or another member's. The stream tells which; a server may send this
    // device's backlog after the verdict, so while what has arrived tells nothing the commit stays staged,
    // and the stream decides (decide_commit_by_frame), or, read to its end, holds it
    // (hold_undecided_commits).
    bool holds = verdict->accepted;
    if (!holds && verdict->current_epoch > commit.epoch && verdict->reason != kNotAuthorizedReason) {
      const StreamVerdict told = stash_verdict(state, group, own_id, commit.epoch);
      if (told == StreamVerdict::None) {
        set_undecided(state, group, true);
        continue;
      }
      holds = told == StreamVerdict::Held;
    }
    std::optional<CommitInFlight> taken = take_in_flight(state, group);
    if (!taken) continue;
    auto settled = co_await settle(state, group, holds, std::move(*taken));
    if (!settled) core_diagnostic(state, "a commit left in flight could not be settled: " + core_error_text(settled.error()));
  }
}

bool decides_commit_in_flight(CoreState& state, const InboundFrame& frame) {
  const auto* m = frame.payload ? frame.payload->get_if<proto::MlsMessage>() : nullptr;
  if (m == nullptr) return false;
  const std::optional<std::uint64_t> epoch = undecided_epoch(state, m->group_id);
  return epoch && stream_verdict(*m, core_device_id(state).value_or(std::string()), *epoch) != StreamVerdict::None;
}

boost::asio::awaitable<void> decide_commit_by_frame(CoreState& state, const InboundFrame& frame) {
  const auto* m = frame.payload ? frame.payload->get_if<proto::MlsMessage>() : nullptr;
  if (m == nullptr) co_return;
  const std::string group = m->group_id;
  const std::optional<std::uint64_t> epoch = undecided_epoch(state, group);
  if (!epoch) {
    // Its record went meanwhile: nothing is left to decide, and what waited for it goes.
    set_verdict_lost(state, group, false);
    if (!is_undecided(state, group)) co_return;
    set_undecided(state, group, false);
    co_await messaging::send_held(state, group);
    co_return;
  }
  const StreamVerdict told = stream_verdict(*m, core_device_id(state).value_or(std::string()), *epoch);
  if (told == StreamVerdict::None) co_return;
  co_await settle_undecided(state, group, told == StreamVerdict::Held);
}

boost::asio::awaitable<void> hold_undecided_commits(CoreState& state) {
  if (state.commits_undecided.get().empty()) co_return;
  const bool read = co_await stream_read_to_end(state);
  if (!read) co_return;
  const std::set<std::string> undecided = state.commits_undecided.get();
  for (const std::string& group : undecided) co_await settle_undecided(state, group, true);
}

boost::asio::awaitable<CoreResult<void>> load_commits_in_flight(CoreState& state) {
  auto stored = co_await state.store->list_commits_in_flight();
  if (!stored) co_return unexpected(std::move(stored).error());
  for (auto& [group, commit] : *stored) {
    // Its verdict, if any came, went with the program that sent it.
    if (!commit.merged) set_verdict_lost(state, group, true);
    keep_in_flight(state, group, std::move(commit));
  }
  co_return CoreResult<void>{};
}

boost::asio::awaitable<void> confirm_welcome(CoreState& state, const std::string& client_tag) {
  if (!client_tag.starts_with(kWelcomeTagPrefix)) co_return;
  const std::optional<std::string> group =
      state.commits_in_flight.with([&](const TextMap<CommitInFlight>& map) -> std::optional<std::string> {
        for (const auto& [g, commit] : map) {
          if (commit.merged && welcome_client_tag(g, commit) == client_tag) return g;
        }
        return std::nullopt;
      });
  if (group) co_await drop_in_flight(state, *group);
}

boost::asio::awaitable<void> apply_late_verdict(CoreState& state, const proto::Payload& payload) {
  std::string group;
  bool accepted = false;
  if (const auto* ok = payload.get_if<proto::CommitAccepted>()) {
    group = ok->group_id;
    accepted = true;
  } else if (const auto* no = payload.get_if<proto::CommitRejected>()) {
    group = no->group_id;
  } else {
    co_return;
  }
  // A commit its stream is deciding took its verdict already.
  if (is_undecided(state, group)) co_return;
  std::optional<CommitInFlight> taken = take_in_flight(state, group);
  if (!taken || taken->merged) {
    if (taken) keep_in_flight(state, group, std::move(*taken));
    co_return;
  }
  set_verdict_lost(state, group, false);
  auto settled = co_await settle(state, group, accepted, std::move(*taken));
  if (!settled) core_diagnostic(state, "a late commit verdict could not be applied: " + core_error_text(settled.error()));
}

}  // namespace velnor::api::device
