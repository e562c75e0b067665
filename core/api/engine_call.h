#pragma once
// One engine call under the engine lock, for the core operations: the lock is held for the call alone and
// released before anything waits. The store's lock is taken first (the lock order of
// core/state/engine_lock.h).

#include <memory>
#include <string_view>
#include <type_traits>
#include <utility>

#include "core/core_error.h"
#include "core/mls_engine.h"
#include "core/state/core_state.h"

namespace velnor::api {

/// The bytes of a text (group ids and device ids cross to the engine as UTF-8 bytes).
inline MlsBytes mls_bytes(std::string_view text) { return MlsBytes(text.begin(), text.end()); }

/// Runs `f(engine)` under the engine lock and gives its result, or a crypto error "no MLS engine" when the
/// state has none. `f` gives a CoreResult.
template <class F>
auto with_engine(CoreState& state, F&& f) {
  return state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> decltype(f(*engine)) {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return f(*engine);
  });
}

}  // namespace velnor::api
