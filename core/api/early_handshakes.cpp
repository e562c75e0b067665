/*
 * Keeps waiting handshakes in two places, a deque in CoreState and rows in the store, tied
 * together by the ord the store gives out. A new message is stored first, then appended to the
 * deque, and what the bounds push out of the deque is afterwards deleted from the store. The deque
 * runs from oldest to newest, and both the trimming and the order of replay depend on that.
 */
#include "core/api/early_handshakes.h"

#include <algorithm>
#include <map>
#include <utility>

#include "core/api/commit_exchange.h"
#include "core/api/engine_call.h"

namespace velnor::api::messaging {

namespace {

/// Takes out of `kept` what lies beyond the bounds, the oldest first: of `group` (just grown), then of all.
std::vector<std::int64_t> trim_to_bounds(std::deque<EarlyHandshake>& kept, const std::string& group) {
  // Gives back the ords of what was removed, because the store deletions have to be awaited and so
  // happen after the deque has been let go.
  std::vector<std::int64_t> out;
  std::size_t in_group = 0;
  std::size_t group_bytes = 0;
  std::size_t all_bytes = 0;
  for (const EarlyHandshake& h : kept) {
    all_bytes += h.payload.size();
    if (h.group_id != group) continue;
    ++in_group;
    group_bytes += h.payload.size();
  }
  // Only entries of this group are erased, from the front on; those of other groups are stepped
  // over. With 65 small messages in the group, the oldest goes and the loop stops at 64.
  for (auto it = kept.begin(); it != kept.end() && (in_group > kEarlyHandshakesPerGroup ||
                                                    group_bytes > kEarlyHandshakeBytesPerGroup);) {
    if (it->group_id != group) {
      ++it;
      continue;
    }
    --in_group;
    group_bytes -= it->payload.size();
    all_bytes -= it->payload.size();
    out.push_back(it->ord);
    it = kept.erase(it);
  }
  // This pass can take messages of any group. Four groups holding 2 MiB each come to exactly 8 MiB
  // and stay; one byte more pushes out the oldest message.
  while (all_bytes > kEarlyHandshakeBytes && !kept.empty()) {
    all_bytes -= kept.front().payload.size();
    out.push_back(kept.front().ord);
    kept.pop_front();
  }
  return out;
}

}  // namespace

boost::asio::awaitable<CoreResult<bool>> keep_until_welcome(CoreState& state, const proto::MlsMessage& message) {
  auto held = with_engine(state, [&](MlsEngine& engine) { return engine.epoch(mls_bytes(message.group_id)); });
  // NotFound means the group is not held yet, which makes the message early. Any other engine
  // error says nothing about that, so the message is not kept.
  if (!held && held.error().kind != CoreError::Kind::NotFound) co_return false;
  if (held) {
    const std::optional<std::uint64_t> made_at = device::mls_header_epoch(message.payload);
    // With the group held at epoch 5, a message made in epoch 6 is early, and one made in 5 or 4
    // is not.
    if (!made_at || *made_at <= *held) co_return false;
  }
  // Without this check the trimming would push out the group's older messages and then this one
  // too.
  if (message.payload.size() > kEarlyHandshakeBytesPerGroup) co_return false;
  // A frame the server sent again (its acknowledgement did not reach it) finds its message kept.
  const bool kept_already = state.early_handshakes.with([&](const std::deque<EarlyHandshake>& kept) {
    return std::any_of(kept.begin(), kept.end(), [&](const EarlyHandshake& h) {
      return h.group_id == message.group_id && h.content_type == message.content_type && h.payload == message.payload;
    });
  });
  if (kept_already) co_return true;
  EarlyHandshake handshake{0, message.group_id, message.content_type, message.payload};
  auto ord = co_await state.store->keep_early_handshake(handshake);
  if (!ord) co_return unexpected(std::move(ord).error());
  // The ord must be set before the handshake enters the deque, since release_early_handshake finds
  // entries by it.
  handshake.ord = *ord;
  const std::vector<std::int64_t> pushed_out = state.early_handshakes.with([&](std::deque<EarlyHandshake>& kept) {
    kept.push_back(std::move(handshake));
    return trim_to_bounds(kept, message.group_id);
  });
  // Each message pushed out is counted even when its row cannot be deleted, and such a failure
  // does not change the result, because the new message is already stored.
  for (std::int64_t gone : pushed_out) {
    state.message_counters.undecryptable.fetch_add(1);
    auto deleted = co_await state.store->delete_early_handshake(gone);
    if (!deleted)
      core_diagnostic(state, "a commit kept for a Welcome could not be let go: " + core_error_text(deleted.error()));
  }
  co_return true;
}

// Gives copies, so a caller can release messages while walking through the result.
std::vector<EarlyHandshake> early_handshakes_of(CoreState& state, const std::string& group) {
  return state.early_handshakes.with([&](const std::deque<EarlyHandshake>& kept) {
    std::vector<EarlyHandshake> out;
    for (const EarlyHandshake& h : kept)
      if (h.group_id == group) out.push_back(h);
    return out;
  });
}

boost::asio::awaitable<void> release_early_handshake(CoreState& state, std::int64_t ord) {
  state.early_handshakes.with(
      [&](std::deque<EarlyHandshake>& kept) { std::erase_if(kept, [&](const EarlyHandshake& h) { return h.ord == ord; }); });
  auto deleted = co_await state.store->delete_early_handshake(ord);
  if (!deleted)
    core_diagnostic(state, "a commit kept for a Welcome could not be let go: " + core_error_text(deleted.error()));
}

boost::asio::awaitable<CoreResult<void>> load_early_handshakes(CoreState& state) {
  auto stored = co_await state.store->list_early_handshakes();
  if (!stored) co_return unexpected(std::move(stored).error());
  state.early_handshakes.with([&](std::deque<EarlyHandshake>& kept) {
    // Replaces what is in memory, and the order in which the store lists the messages becomes the
    // order of the deque.
    kept.assign(std::make_move_iterator(stored->begin()), std::make_move_iterator(stored->end()));
  });
  co_return CoreResult<void>{};
}

}  // namespace velnor::api::messaging
