#include "core/state/core_state.h"

namespace velnor {

CoreState::CoreState(std::shared_ptr<CoreStore> store_handle, std::unique_ptr<ServerTransport> transport_handle,
                     std::unique_ptr<MlsEngine> engine_handle)
    : store(std::move(store_handle)), transport(std::move(transport_handle)), engine(std::move(engine_handle)) {}

std::unique_ptr<CoreState> new_core_state(std::shared_ptr<CoreStore> store, std::unique_ptr<ServerTransport> transport,
                                          std::unique_ptr<MlsEngine> engine) {
  return std::make_unique<CoreState>(std::move(store), std::move(transport), std::move(engine));
}

void set_client_info(CoreState& state, std::string client_name, std::string client_platform) {
  state.client_info.set(ClientInfo{std::move(client_name), std::move(client_platform)});
}

}  // namespace velnor
