// An own device takes another device of the same user out of the account: it leaves the user's device
// list, its connection is let go and nothing is routed to it any more. The request awaits no answer; one
// naming this device, another user's device or no device at all changes nothing.

#include <algorithm>

#include "testing/server/router_state.h"

namespace velnor::test_server {

void handle(Exchange& ex, const proto::RemoveDeviceRequest& r) {
  DeviceRecord* asker = ex.device();
  if (asker == nullptr || r.device_id == asker->id) return;
  auto it = ex.state.devices.find(r.device_id);
  if (it == ex.state.devices.end() || it->second.user_id != asker->user_id || it->second.removed) return;
  take_out_of_account(ex.state, it->second);
}

void take_out_of_account(Router::State& state, DeviceRecord& gone) {
  std::erase(state.users.at(gone.user_id).devices, gone.id);
  gone.removed = true;
  gone.approved = false;
  gone.key_packages.clear();
  gone.unacked.clear();
  if (gone.connection) {
    auto conn = state.connections.find(*gone.connection);
    if (conn != state.connections.end()) conn->second.device.reset();
    gone.connection.reset();
  }
}

}  // namespace velnor::test_server
