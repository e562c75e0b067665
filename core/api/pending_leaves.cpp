#include "core/api/pending_leaves.h"

#include <algorithm>
#include <utility>

#include "base/crash_point.h"
#include "core/api/commit_exchange.h"
#include "core/api/engine_call.h"
#include "core/api/messaging.h"

namespace velnor::api::messaging {

namespace {

/// The same leave: the same leaf under the same key (whatever epoch it was noted in).
bool same_leave(const PendingLeave& a, const PendingLeave& b) {
  return a.leaf == b.leaf && a.leaf_key == b.leaf_key && a.device == b.device;
}

/// Forgets one leave, in memory and in the profile (a profile that refuses is one diagnostic line, and the
/// next start finds the leave done or meets it again).
boost::asio::awaitable<void> forget_leave(CoreState& state, const std::string& group, const PendingLeave& leave) {
  state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    if (it == leaves.end()) return;
    std::erase_if(it->second, [&](const PendingLeave& l) { return same_leave(l, leave); });
    if (it->second.empty()) leaves.erase(it);
  });
  auto deleted = co_await state.store->delete_pending_leave(group, leave.leaf);
  if (!deleted) core_diagnostic(state, "a completed leave could not be let go: " + core_error_text(deleted.error()));
}

/// Whether `members` still hold the leaf of `leave` under the key it proposed its leaving with.
bool still_here(const std::vector<MemberFingerprint>& members, const PendingLeave& leave) {
  return std::any_of(members.begin(), members.end(), [&](const MemberFingerprint& m) {
    return m.leaf == leave.leaf && m.signature_key == leave.leaf_key;
  });
}

enum class Completed { kNothing, kCommitted, kLater };

/// Commits the noted leaves of `group`, one at a time.
boost::asio::awaitable<Completed> complete_leaves_of(CoreState& state, const std::string& group) {
  const MlsBytes id = mls_bytes(group);
  const std::vector<PendingLeave> noted = state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    return it == leaves.end() ? std::vector<PendingLeave>{} : it->second;
  });
  Completed outcome = Completed::kNothing;
  for (const PendingLeave& leave : noted) {
    auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(id); });
    auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(id); });
    if (!epoch || !members || !still_here(*members, leave)) {
      co_await forget_leave(state, group, leave);
      continue;
    }
    // A commit of ours lost to another member's in this epoch: the next epoch decides again.
    const std::optional<std::uint64_t> lost = state.leaves_lost_at.with(
        [&](const TextMap<std::uint64_t>& m) -> std::optional<std::uint64_t> {
          auto it = m.find(group);
          return it == m.end() ? std::nullopt : std::optional<std::uint64_t>(it->second);
        });
    if (lost && *lost == *epoch) co_return Completed::kLater;
    // A commit of ours still in flight settles first; the leave waits for the epoch it leads to.
    if (state.commits_in_flight.with([&](const TextMap<CommitInFlight>& m) { return m.contains(group); }))
      co_return Completed::kLater;
    crash_point(CrashPoint::kLeaveNoted);
    const std::uint32_t at = leave.leaf;
    const bool by_proposal = leave.proposed_at == *epoch;
    device::MakeCommit remove = [&](MlsEngine& engine) -> CoreResult<device::StagedCommit> {
      // In the epoch its proposal was queued in, the commit covers the proposal; later it removes the leaf.
      auto commit = by_proposal ? engine.commit_proposals(id) : engine.remove_member(id, at);
      if (!commit) return unexpected(std::move(commit).error());
      return device::StagedCommit{std::move(*commit), {}};
    };
    // Arguments built into locals: GCC 12 destroys the temporaries of a co_await expression's operands twice.
    std::vector<std::string> added;
    std::vector<std::string> removed = devices_leaving_with(*members, leave);
    auto committed =
        co_await device::make_and_send_commit(state, group, std::move(remove), std::move(added), std::move(removed));
    if (committed && !*committed) {
      // Another member's commit of this epoch came first: the next epoch decides again.
      state.commit_conflicts.fetch_add(1, std::memory_order_relaxed);
      const std::uint64_t at_epoch = *epoch;
      state.leaves_lost_at.with([&](TextMap<std::uint64_t>& m) { m.insert_or_assign(group, at_epoch); });
      co_return Completed::kLater;
    }
    if (!committed && committed.error().kind == CoreError::Kind::Transport) co_return Completed::kLater;
    co_await forget_leave(state, group, leave);
    if (committed) outcome = Completed::kCommitted;
  }
  state.leaves_lost_at.with([&](TextMap<std::uint64_t>& m) { m.erase(group); });
  co_return outcome;
}

}  // namespace

std::optional<PendingLeave> leave_of_leaf(const std::vector<MemberFingerprint>& members, std::uint32_t leaf,
                                          std::uint64_t epoch) {
  for (const MemberFingerprint& m : members) {
    if (m.leaf == leaf) return PendingLeave{m.leaf, m.signature_key, m.identity, epoch};
  }
  return std::nullopt;
}

std::vector<std::string> devices_leaving_with(const std::vector<MemberFingerprint>& members, const PendingLeave& leave) {
  const bool named_elsewhere = std::any_of(members.begin(), members.end(), [&](const MemberFingerprint& m) {
    return m.leaf != leave.leaf && m.identity == leave.device;
  });
  if (named_elsewhere || leave.device.empty()) return {};
  return {leave.device};
}

boost::asio::awaitable<CoreResult<void>> note_pending_leave(CoreState& state, const std::string& group,
                                                            PendingLeave leave) {
  const bool noted = state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    return it != leaves.end() &&
           std::any_of(it->second.begin(), it->second.end(), [&](const PendingLeave& l) { return same_leave(l, leave); });
  });
  if (noted) co_return CoreResult<void>{};
  auto kept = co_await state.store->put_pending_leave(group, leave);
  if (!kept) co_return kept;
  state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) { leaves[group].push_back(std::move(leave)); });
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<void>> load_pending_leaves(CoreState& state) {
  auto stored = co_await state.store->list_pending_leaves();
  if (!stored) co_return unexpected(std::move(stored).error());
  state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    leaves.clear();
    for (auto& [group, leave] : *stored) leaves[group].push_back(std::move(leave));
  });
  co_return CoreResult<void>{};
}

std::vector<std::string> devices_leaving_at(CoreState& state, const std::string& group, std::uint64_t epoch,
                                            const std::vector<MemberFingerprint>& members) {
  const std::vector<PendingLeave> noted = state.pending_leaves.with([&](const TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    return it == leaves.end() ? std::vector<PendingLeave>{} : it->second;
  });
  std::vector<std::string> out;
  for (const PendingLeave& leave : noted) {
    if (leave.proposed_at != epoch || !still_here(members, leave)) continue;
    for (std::string& device : devices_leaving_with(members, leave)) out.push_back(std::move(device));
  }
  return out;
}

bool has_pending_leaves(CoreState& state) {
  return state.pending_leaves.with([](const TextMap<std::vector<PendingLeave>>& leaves) { return !leaves.empty(); });
}

bool has_pending_leave(CoreState& state, const std::string& group) {
  return state.pending_leaves.with(
      [&](const TextMap<std::vector<PendingLeave>>& leaves) { return leaves.contains(group); });
}

boost::asio::awaitable<void> complete_pending_leaves(CoreState& state) {
  std::vector<std::string> groups;
  state.pending_leaves.with([&](const TextMap<std::vector<PendingLeave>>& leaves) {
    for (const auto& [group, noted] : leaves) groups.push_back(group);
  });
  for (const std::string& group : groups) {
    const Completed done = co_await complete_leaves_of(state, group);
    // What the group held back while the leaver was in it goes now, without it.
    if (done == Completed::kCommitted) co_await send_held(state, group);
  }
}

}  // namespace velnor::api::messaging
