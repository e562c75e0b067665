#include "core/api/pending_leaves.h"

#include <utility>
#include <vector>

#include "core/api/commit_exchange.h"
#include "core/api/engine_call.h"

namespace velnor::api::messaging {

namespace {

void forget_leave(CoreState& state, const std::string& group, const std::string& device) {
  state.pending_leaves.with([&](TextMap<std::set<std::string>>& leaves) {
    auto it = leaves.find(group);
    if (it == leaves.end()) return;
    it->second.erase(device);
    if (it->second.empty()) leaves.erase(it);
  });
}

}  // namespace

void note_pending_leave(CoreState& state, const std::string& group, const std::string& device) {
  state.pending_leaves.with([&](TextMap<std::set<std::string>>& leaves) { leaves[group].insert(device); });
}

boost::asio::awaitable<void> complete_pending_leaves(CoreState& state, const std::string& group) {
  const std::set<std::string> noted = state.pending_leaves.with([&](TextMap<std::set<std::string>>& leaves) {
    auto it = leaves.find(group);
    return it == leaves.end() ? std::set<std::string>{} : it->second;
  });
  const MlsBytes id = mls_bytes(group);
  for (const std::string& device : noted) {
    auto leaf = with_engine(state, [&](MlsEngine& engine) { return engine.find_member(id, mls_bytes(device)); });
    if (!leaf || !leaf->has_value()) {
      forget_leave(state, group, device);
      continue;
    }
    // A commit of ours still in flight settles first; the leave waits for the epoch it leads to.
    if (state.commits_in_flight.with([&](const TextMap<CommitInFlight>& m) { return m.contains(group); })) co_return;
    const std::uint32_t at = **leaf;
    device::MakeCommit remove = [&](MlsEngine& engine) -> CoreResult<device::StagedCommit> {
      auto commit = engine.remove_member(id, at);
      if (!commit) return unexpected(std::move(commit).error());
      return device::StagedCommit{std::move(*commit), {}};
    };
    // Arguments built into locals: GCC 12 destroys the temporaries of a co_await expression's operands twice.
    std::vector<std::string> added;
    std::vector<std::string> removed{device};
    auto committed =
        co_await device::make_and_send_commit(state, group, std::move(remove), std::move(added), std::move(removed));
    if (committed && !*committed) {
      // Another member's commit of this epoch came first: the next epoch decides again.
      state.commit_conflicts.fetch_add(1, std::memory_order_relaxed);
      co_return;
    }
    if (!committed && committed.error().kind == CoreError::Kind::Transport) co_return;  // the reconnect resolves it
    forget_leave(state, group, device);
  }
}

}  // namespace velnor::api::messaging
