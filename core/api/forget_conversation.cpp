/*
 * Removes a conversation in two stages, the store first and then the state in memory, in the
 * engine and in the backup bookkeeping, so a store failure leaves the second stage untouched.
 */
#include "core/api/forget_conversation.h"

#include <memory>
#include <utility>

#include "core/api/engine_call.h"
#include "core/api/messaging.h"
#include "core/events/core_services.h"

namespace velnor::api::conversations {

boost::asio::awaitable<CoreResult<void>> forget_conversation_locally(CoreState& state, std::string conv) {
  auto forgotten = co_await state.store->forget_conversation(conv);
  if (!forgotten) co_return unexpected(std::move(forgotten).error());
  co_await drop_local_conversation_state(state, std::move(conv));
  co_return CoreResult<void>{};
}

boost::asio::awaitable<void> drop_local_conversation_state(CoreState& state, std::string conv) {
  messaging::forget_waiting_of(state, conv);
  const MlsBytes group = mls_bytes(conv);
  state.engine.with([&](std::unique_ptr<MlsEngine>& engine) {
    // Without an engine there is no group state to delete, so this step is skipped where
    // with_engine would give an error.
    if (engine) engine->forget_group(group);
  });
  state.conv_meta_cache.with([&](TextMap<ConvMeta>& cache) { cache.erase(conv); });
  // conv is moved only here, in the last step that needs it.
  auto dropped = co_await core_services(state).drop_conversation_backup(state, std::move(conv));
  (void)dropped;  // the bookkeeping of a conversation that is gone; nothing to report
}

}  // namespace velnor::api::conversations
