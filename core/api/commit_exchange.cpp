#include "core/api/commit_exchange.h"

#include <optional>
#include <utility>

#include "core/api/devices.h"
#include "core/api/engine_call.h"
#include "core/api/local_state.h"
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
  if (const auto* ok = p.get_if<proto::CommitAccepted>(); ok && ok->group_id == group) return CommitVerdict{true, 0, {}};
  if (const auto* no = p.get_if<proto::CommitRejected>(); no && no->group_id == group)
    return CommitVerdict{false, no->current_epoch, no->reason};
  return std::nullopt;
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

/// Merges (`holds`) or drops the staged commit of `group`; a merged add sends its Welcome.
boost::asio::awaitable<CoreResult<void>> settle(CoreState& state, const std::string& group, bool holds,
                                                CommitInFlight commit) {
  const MlsBytes id = mls_bytes(group);
  auto settled = with_engine(state, [&](MlsEngine& engine) {
    return holds ? engine.merge_pending_commit(id) : engine.clear_pending_commit(id);
  });
  if (!settled) co_return settled;
  if (!holds || commit.welcome.empty()) co_return CoreResult<void>{};
  auto own_id = core_device_id(state);
  if (!own_id) co_return unexpected(CoreError::unauthorized());
  PreparedSend welcome;
  welcome.group_id = group;
  welcome.device_id = std::move(*own_id);
  welcome.content_type = kContentWelcome;
  welcome.message = std::move(commit.welcome);
  welcome.recipient_devices = commit.added;
  welcome.added_devices = std::move(commit.added);
  auto sent = co_await send_to_self_group(state, std::move(welcome));
  co_return sent;
}

/// Whether the stash holds a commit of `group` from another device: another member's commit of the epoch
/// then reached this device, and the server applied that one rather than ours.
bool stash_holds_commit_of(CoreState& state, const std::string& group, const std::string& own_id) {
  return state.inbound_stash.with([&](const std::deque<InboundFrame>& stash) {
    for (const InboundFrame& f : stash) {
      const auto* m = f.payload ? f.payload->get_if<proto::MlsMessage>() : nullptr;
      if (m && m->group_id == group && m->content_type == static_cast<std::int32_t>(kContentCommit) &&
          m->sender_device != own_id)
        return true;
    }
    return false;
  });
}

}  // namespace

boost::asio::awaitable<CoreResult<bool>> send_commit(CoreState& state, std::string group_id, MlsBytes commit,
                                                     std::vector<std::string> added,
                                                     std::vector<std::string> removed, MlsBytes welcome) {
  auto device_id = core_device_id(state);
  if (!device_id) co_return unexpected(CoreError::unauthorized());
  auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group_id)); });
  if (!epoch) co_return unexpected(std::move(epoch).error());
  state.commits_in_flight.with([&](TextMap<CommitInFlight>& map) {
    map.insert_or_assign(group_id, CommitInFlight{*epoch, commit, added, removed, std::move(welcome)});
  });
  PreparedSend send;
  send.group_id = group_id;
  send.device_id = std::move(*device_id);
  send.content_type = kContentCommit;
  send.message = std::move(commit);
  send.added_devices = std::move(added);
  send.removed_devices = std::move(removed);
  proto::ClientFrame frame = mls_message_frame(std::move(send), *epoch, 0);
  std::optional<CommitVerdict> verdict;
  auto waited = co_await send_and_await(state, std::move(frame), kCommitResultLabel, [&](proto::Payload& p) {
    verdict = match_commit_verdict(p, group_id);
    return verdict.has_value();
  });
  if (!waited) co_return unexpected(std::move(waited).error());

  CommitInFlight sent = take_in_flight(state, group_id).value_or(CommitInFlight{});
  auto settled = co_await settle(state, group_id, verdict->accepted, std::move(sent));
  if (!settled) co_return unexpected(std::move(settled).error());
  if (!verdict->accepted && verdict->reason == kNotAuthorizedReason)
    co_return unexpected(CoreError::other(std::string(kNotAuthorizedText)));
  co_return verdict->accepted;
}

boost::asio::awaitable<void> resolve_commits_in_flight(CoreState& state) {
  const std::string own_id = core_device_id(state).value_or(std::string());
  const TextMap<CommitInFlight> in_flight = state.commits_in_flight.get();
  for (const auto& [group, commit] : in_flight) {
    // A commit of another member applied meanwhile moved the group on and dropped ours.
    auto epoch = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(group)); });
    if (!epoch || *epoch != commit.epoch) {
      (void)take_in_flight(state, group);
      continue;
    }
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
    if (!waited) {
      if (waited.error().kind == CoreError::Kind::Transport) co_return;  // the next reconnect tries again
      (void)take_in_flight(state, group);
      (void)with_engine(state, [&](MlsEngine& engine) { return engine.clear_pending_commit(mls_bytes(group)); });
      continue;
    }
    const bool applied_before = !verdict->accepted && verdict->current_epoch == commit.epoch + 1 &&
                                !stash_holds_commit_of(state, group, own_id);
    std::optional<CommitInFlight> taken = take_in_flight(state, group);
    if (!taken) continue;
    auto settled = co_await settle(state, group, verdict->accepted || applied_before, std::move(*taken));
    if (!settled) core_diagnostic(state, "a commit left in flight could not be settled: " + core_error_text(settled.error()));
  }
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
  std::optional<CommitInFlight> taken = take_in_flight(state, group);
  if (!taken) co_return;
  auto settled = co_await settle(state, group, accepted, std::move(*taken));
  if (!settled) core_diagnostic(state, "a late commit verdict could not be applied: " + core_error_text(settled.error()));
}

}  // namespace velnor::api::device
