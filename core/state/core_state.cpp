/*
 * Builds the core's state record and holds small helpers over it. Time and diagnostics go through
 * functions stored in the record, so they can be replaced, with the wall clock and standard error
 * as fallbacks.
 */
#include "core/state/core_state.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "base/text.h"

namespace velnor {

// `store` is declared before `engine`, so the member is already set when `store.get()` runs.
// Destruction goes in reverse, so the engine lock's raw pointer is gone before this handle
// releases the store.
CoreState::CoreState(std::shared_ptr<CoreStore> store_handle, std::unique_ptr<ServerTransport> transport_handle,
                     std::unique_ptr<MlsEngine> engine_handle)
    : store(std::move(store_handle)),
      transport(std::move(transport_handle)),
      engine(store.get(), std::move(engine_handle)) {}

CoreState::~CoreState() = default;

std::unique_ptr<CoreState> new_core_state(std::shared_ptr<CoreStore> store, std::unique_ptr<ServerTransport> transport,
                                          std::unique_ptr<MlsEngine> engine) {
  return std::make_unique<CoreState>(std::move(store), std::move(transport), std::move(engine));
}

std::uint64_t wall_clock_ms() noexcept { return now_ms(); }

std::uint64_t core_now_ms(const CoreState& state) { return state.clock ? state.clock() : wall_clock_ms(); }

void write_diagnostic_line(std::string_view line) {
  std::string out(line);
  out.push_back('\n');
  std::fwrite(out.data(), 1, out.size(), stderr);
}

void core_diagnostic(const CoreState& state, std::string_view line) {
  if (state.diagnostics) {
    state.diagnostics(line);
  } else {
    write_diagnostic_line(line);
  }
}

void set_client_info(CoreState& state, std::string client_name, std::string client_platform) {
  state.client_info.set(ClientInfo{std::move(client_name), std::move(client_platform)});
}

// EventQueue counts kept entries by this answer at push and again at pop, so an entry's `action`
// must not change while it is queued.
bool is_trust_notice(const TrustChange& change) {
  constexpr std::string_view kNotices[] = {"identity_adopted", "identity_conflict", "identity_changed"};
  return std::find(std::begin(kNotices), std::end(kNotices), change.action) != std::end(kNotices);
}

}  // namespace velnor
