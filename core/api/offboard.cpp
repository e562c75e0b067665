/*
 * Membership is looked up twice: once up front, to answer without a commit, and again inside the
 * callback that builds the commit. make_and_send_commit runs the exchange and reports acceptance
 * as a bool, which offboard turns into success or a transport error. try_offboard then reads that
 * error's text to tell a lost race from other failures.
 */
#include "core/api/offboard.h"

#include <utility>
#include <vector>

#include "core/api/devices.h"
#include "core/api/engine_call.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<void>> offboard(CoreState& state, std::string conv, std::string device_id) {
  const MlsBytes group = mls_bytes(conv);
  auto leaf = with_engine(state, [&](MlsEngine& engine) { return engine.find_member(group, mls_bytes(device_id)); });
  if (!leaf) co_return unexpected(std::move(leaf).error());
  // Two levels: a failed lookup was returned above, while an empty value here means the engine
  // answered and the device is no member.
  if (!leaf->has_value()) co_return unexpected(CoreError::not_found());
  device::MakeCommit remove = [&](MlsEngine& engine) -> CoreResult<device::StagedCommit> {
    // The frames applied before the commit may have moved the member, or taken it out.
    auto now = engine.find_member(group, mls_bytes(device_id));
    if (!now) return unexpected(std::move(now).error());
    if (!now->has_value()) return unexpected(CoreError::not_found());
    auto commit = engine.remove_member(group, **now);
    if (!commit) return unexpected(std::move(commit).error());
    return device::StagedCommit{std::move(*commit), {}};
  };
  std::vector<std::string> added;
  // Copied, not moved: the callback holds device_id by reference and still reads it.
  std::vector<std::string> removed{device_id};
  auto accepted =
      co_await device::make_and_send_commit(state, std::move(conv), std::move(remove), std::move(added), std::move(removed));
  if (!accepted) co_return unexpected(std::move(accepted).error());
  if (!*accepted) co_return unexpected(CoreError::transport(std::string(kOffboardRejected)));
  co_return CoreResult<void>{};
}

boost::asio::awaitable<CoreResult<bool>> try_offboard(CoreState& state, std::string conv, std::string device_id) {
  auto done = co_await offboard(state, std::move(conv), std::move(device_id));
  if (done) co_return true;
  const CoreError& e = done.error();
  // Matched by text: kOffboardRejected contains "concurrent commit", so rewording either constant
  // alone can turn a lost race into a plain error.
  if (e.kind == CoreError::Kind::Transport && e.text.find(kConcurrentCommit) != std::string::npos) {
    state.commit_conflicts.fetch_add(1, std::memory_order_relaxed);
    co_return false;
  }
  co_return unexpected(std::move(done).error());
}

}  // namespace velnor::api::conversations
