#include "core/api/pending_leaves.h"

#include <algorithm>
#include <utility>

#include "core/api/commit_exchange.h"
#include "core/api/engine_call.h"

namespace velnor::api::messaging {

namespace {

void forget_leave(CoreState& state, const std::string& group, const PendingLeave& leave) {
  state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    if (it == leaves.end()) return;
    std::erase(it->second, leave);
    if (it->second.empty()) leaves.erase(it);
  });
}

/// Whether `members` still hold the leaf of `leave` under the key it proposed its leaving with.
bool still_here(const std::vector<MemberFingerprint>& members, const PendingLeave& leave) {
  return std::any_of(members.begin(), members.end(), [&](const MemberFingerprint& m) {
    return m.leaf == leave.leaf && m.signature_key == leave.leaf_key;
  });
}

}  // namespace

std::optional<PendingLeave> leave_of_leaf(const std::vector<MemberFingerprint>& members, std::uint32_t leaf) {
  for (const MemberFingerprint& m : members) {
    if (m.leaf == leaf) return PendingLeave{m.leaf, m.signature_key, m.identity};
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

void note_pending_leave(CoreState& state, const std::string& group, PendingLeave leave) {
  state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    std::vector<PendingLeave>& noted = leaves[group];
    if (std::find(noted.begin(), noted.end(), leave) == noted.end()) noted.push_back(std::move(leave));
  });
}

boost::asio::awaitable<void> complete_pending_leaves(CoreState& state, const std::string& group) {
  const std::vector<PendingLeave> noted = state.pending_leaves.with([&](TextMap<std::vector<PendingLeave>>& leaves) {
    auto it = leaves.find(group);
    return it == leaves.end() ? std::vector<PendingLeave>{} : it->second;
  });
  const MlsBytes id = mls_bytes(group);
  for (const PendingLeave& leave : noted) {
    auto members = with_engine(state, [&](MlsEngine& engine) { return engine.member_fingerprints(id); });
    if (!members || !still_here(*members, leave)) {
      forget_leave(state, group, leave);
      continue;
    }
    // A commit of ours still in flight settles first; the leave waits for the epoch it leads to.
    if (state.commits_in_flight.with([&](const TextMap<CommitInFlight>& m) { return m.contains(group); })) co_return;
    const std::uint32_t at = leave.leaf;
    device::MakeCommit remove = [&](MlsEngine& engine) -> CoreResult<device::StagedCommit> {
      auto commit = engine.remove_member(id, at);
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
      co_return;
    }
    if (!committed && committed.error().kind == CoreError::Kind::Transport) co_return;  // the reconnect resolves it
    forget_leave(state, group, leave);
  }
}

}  // namespace velnor::api::messaging
