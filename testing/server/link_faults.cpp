// Breaks of the link the router makes on purpose (LinkFaults): a frame cut in its middle, a connection
// ended in the middle of a burst, a commit's verdict lost after the commit was applied, a frame sent twice,
// two application messages of a stream in the other order.

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

bool applies_to(const LinkFaults& f, const std::string& device_id) {
  return f.devices.empty() || f.devices.contains(device_id);
}

bool is_application_message(const proto::Payload& p) {
  const auto* m = p.get_if<proto::MlsMessage>();
  return m && m->content_type == kApplication;
}

}  // namespace

bool fault_strikes(Router::State& state, const std::string& device_id, double LinkFaults::*chance) {
  FaultState& f = state.faults;
  const double p = f.faults.*chance;
  if (p <= 0 || !applies_to(f.faults, device_id)) return false;
  return std::uniform_real_distribution<double>(0, 1)(f.dice) < p;
}

void break_connection(Router::State& state, ConnectionId connection, std::vector<std::uint8_t> message) {
  auto it = state.connections.find(connection);
  if (it == state.connections.end()) return;
  ConnectionBreak cut = it->second.cut;
  if (!cut) {
    end_connection(state, connection);
    return;
  }
  // Forgotten first, as end_connection does: the door reports nothing more of it.
  if (it->second.device) {
    auto d = state.devices.find(*it->second.device);
    if (d != state.devices.end() && d->second.connection == connection) d->second.connection.reset();
  }
  state.connections.erase(it);
  cut(std::move(message));
}

void deliver_stream_frame(Router::State& state, ConnectionId connection, const std::string& device_id,
                          std::vector<std::uint8_t> bytes) {
  auto it = state.connections.find(connection);
  if (it == state.connections.end()) return;
  if (fault_strikes(state, device_id, &LinkFaults::cut_mid_frame)) {
    ++state.faults.counts.cut;
    break_connection(state, connection, std::move(bytes));
    return;
  }
  const bool twice = fault_strikes(state, device_id, &LinkFaults::duplicate);
  if (twice) {
    ++state.faults.counts.duplicated;
    it->second.sink(bytes);
  }
  it->second.sink(std::move(bytes));
  if (fault_strikes(state, device_id, &LinkFaults::end_after_frame)) {
    ++state.faults.counts.ended;
    break_connection(state, connection, {});
  }
}

void push_with_faults(Router::State& state, DeviceRecord& device, proto::Payload payload) {
  const bool application = is_application_message(payload);
  if (device.held && !application) {
    // Nothing overtakes a commit or any other frame: the held message goes first.
    proto::Payload held = std::move(*device.held);
    device.held.reset();
    enqueue_frame(state, device, std::move(held));
  }
  if (application && !device.held && fault_strikes(state, device.id, &LinkFaults::reorder)) {
    device.held = std::move(payload);
    return;
  }
  enqueue_frame(state, device, std::move(payload));
  if (device.held && application) {
    ++state.faults.counts.reordered;
    proto::Payload held = std::move(*device.held);
    device.held.reset();
    enqueue_frame(state, device, std::move(held));
  }
}

void release_held(Router::State& state) {
  for (auto& [id, device] : state.devices) {
    if (!device.held || device.removed) continue;
    proto::Payload held = std::move(*device.held);
    device.held.reset();
    enqueue_frame(state, device, std::move(held));
  }
}

}  // namespace velnor::test_server
