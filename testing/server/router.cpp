/*
 * Joins connections to devices and moves frames between them. Bytes from a client are decoded
 * under the state's one lock and passed to the handler for their request, which replies to the
 * asking connection or pushes onto device streams. A device and its connection name each other, so
 * binding, replacing or forgetting a connection has to update both records. The free functions and
 * the Exchange methods take no lock: they expect the public Router call above them to hold it, and
 * the mutex is not recursive, so they must not call back into Router's locking methods.
 */
#include "testing/server/router.h"

#include <mutex>
#include <utility>

#include "testing/server/router_state.h"

namespace velnor::test_server {

namespace {

constexpr std::string_view kControlStream = "control";

// Leaves seq unset, because these frames are outside a device's numbering and are never queued for
// sending again.
proto::StreamFrame control_frame(proto::Payload payload) {
  proto::StreamFrame frame;
  frame.stream_id = std::string(kControlStream);
  frame.payload.emplace(std::move(payload));
  return frame;
}

// Takes `connection` out of the records: its device, if still bound to it, is connected no more.
std::optional<ConnectionRecord> forget_connection(Router::State& state, ConnectionId connection) {
  // The record is moved out before the erase, so the caller can still use its callbacks.
  auto it = state.connections.find(connection);
  if (it == state.connections.end()) return std::nullopt;
  ConnectionRecord record = std::move(it->second);
  state.connections.erase(it);
  if (record.device) {
    auto d = state.devices.find(*record.device);
    // The ids are compared so that forgetting connection 7 leaves alone a device that has since
    // moved to connection 8.
    if (d != state.devices.end() && d->second.connection == connection) d->second.connection.reset();
  }
  return record;
}

}  // namespace

// Every frame for a connection passes here. The device's rewrite comes first, then the encoding;
// stream frames of a bound device go on through the link faults, while control frames go straight
// to the sink. An unknown connection or one without a sink gets nothing.
void send_frame(Router::State& state, ConnectionId connection, const proto::StreamFrame& frame) {
  auto it = state.connections.find(connection);
  if (it == state.connections.end() || !it->second.sink) return;
  std::vector<std::uint8_t> bytes;
  if (it->second.device) {
    if (auto rewrite = state.rewrites.find(*it->second.device); rewrite != state.rewrites.end()) {
      // A copy, since `frame` may be the very entry waiting in the device's queue.
      proto::StreamFrame changed = frame;
      rewrite->second(changed);
      if (!changed.payload) {
        // This erases the record `it` points to, so the function must return without touching it
        // again.
        end_connection(state, connection);
        return;
      }
      bytes = proto::encode_stream_frame(changed);
    }
  }
  if (bytes.empty()) bytes = proto::encode_stream_frame(frame);
  if (it->second.device && frame.stream_id != kControlStream) {
    deliver_stream_frame(state, connection, *it->second.device, std::move(bytes));
    return;
  }
  it->second.sink(std::move(bytes));
}

// The record is forgotten before its callback runs, so the router already treats the connection as
// gone by then. The callback survives because the record was moved out.
void end_connection(Router::State& state, ConnectionId connection) {
  auto record = forget_connection(state, connection);
  if (record && record->end) record->end();
}

// Frames for an unknown or removed device are dropped silently. The rest go by way of the reorder
// fault, so a seq is given only when the payload really enters the stream.
void push_frame(Router::State& state, const std::string& device_id, proto::Payload payload) {
  auto it = state.devices.find(device_id);
  if (it == state.devices.end() || it->second.removed) return;
  push_with_faults(state, it->second, std::move(payload));
}

// Queued before it is sent, so the frame is kept when the device is offline or the connection ends
// during the send. With last_seq at 0, the first frame gets seq 1.
void enqueue_frame(Router::State& state, DeviceRecord& device, proto::Payload payload) {
  proto::StreamFrame frame;
  frame.stream_id = device.id;
  frame.seq = ++device.last_seq;
  frame.payload.emplace(std::move(payload));
  device.unacked.push_back(std::move(frame));
  if (device.connection) send_frame(state, *device.connection, device.unacked.back());
}

// Relies on the queue being in seq order: with 4, 5 and 6 waiting, seq 5 drops 4 and 5 and stops
// at 6. A repeated or older seq drops nothing.
void acknowledge_stream(Router::State& state, DeviceRecord& device, std::uint64_t seq, std::int64_t now_ms) {
  while (!device.unacked.empty() && device.unacked.front().seq <= seq) {
    // Moved into a local so that `m` below stays valid after the pop.
    const proto::StreamFrame frame = std::move(device.unacked.front());
    device.unacked.pop_front();
    const auto* m = frame.payload ? frame.payload->get_if<proto::MlsMessage>() : nullptr;
    // A receipt needs a client_tag for the sender to match and a sender device that is still
    // known. Receipts are not MLS messages themselves, so acknowledging one does not produce
    // another.
    if (m == nullptr || m->content_type != kApplication || m->client_tag.empty() ||
        m->sender_user == device.user_id || !state.devices.contains(m->sender_device)) {
      continue;
    }
    push_frame(state, m->sender_device,
               proto::DeliveryReceipt{.conv = m->group_id, .client_tag = m->client_tag, .user = device.user_id,
                                      .at_ms = now_ms});
  }
}

void resume_stream(Router::State& state, ConnectionId connection, const std::string& device_id,
                   std::optional<std::uint64_t> cursor, std::int64_t now_ms) {
  auto it = state.devices.find(device_id);
  auto conn = state.connections.find(connection);
  if (it == state.devices.end() || conn == state.connections.end() || it->second.removed) return;
  DeviceRecord& device = it->second;
  // The former connection stays open but has no device, so its later requests that need one are
  // refused.
  if (device.connection && *device.connection != connection) {
    auto old = state.connections.find(*device.connection);
    if (old != state.connections.end()) old->second.device.reset();
  }
  // The connection may have served another device until now; that one is unbound, and its frames
  // queue.
  if (conn->second.device && *conn->second.device != device_id) {
    auto other = state.devices.find(*conn->second.device);
    if (other != state.devices.end() && other->second.connection == connection) other->second.connection.reset();
  }
  device.connection = connection;
  conn->second.device = device_id;
  // Must precede the sending: with 1 to 5 queued and a cursor of 3, only 4 and 5 go out. Without a
  // cursor the whole queue is sent.
  if (cursor) acknowledge_stream(state, device, *cursor, now_ms);
  // If a rewrite ends the connection on the way, the remaining calls find no record and send
  // nothing, and the frames stay queued.
  for (const proto::StreamFrame& frame : device.unacked) send_frame(state, connection, frame);
}

// Looked up anew on each call, because a request can change the binding while it is being served.
DeviceRecord* Exchange::device() {
  auto conn = state.connections.find(connection);
  if (conn == state.connections.end() || !conn->second.device) return nullptr;
  auto it = state.devices.find(*conn->second.device);
  return it == state.devices.end() ? nullptr : &it->second;
}

// On null the client has already been answered, so a handler should just return.
DeviceRecord* Exchange::require_device() {
  DeviceRecord* d = device();
  if (d == nullptr) reject("not registered");
  return d;
}

void Exchange::reply(proto::Payload payload) { send_frame(state, connection, control_frame(std::move(payload))); }

void Exchange::reject(std::string_view reason) { reply(proto::RequestRejected{std::string(reason)}); }

void Exchange::push(const std::string& device_id, proto::Payload payload) {
  push_frame(state, device_id, std::move(payload));
}

// Each device's stream gets its own copy of the payload. An unknown user is ignored.
void Exchange::push_to_user(const std::string& user_id, const proto::Payload& payload, std::string_view except_device) {
  auto user = state.users.find(user_id);
  if (user == state.users.end()) return;
  for (const std::string& d : user->second.devices) {
    if (d != except_device) push(d, payload);
  }
}

// One counter serves all prefixes: after 6, the next id ends in 7 whatever its prefix.
std::string Exchange::new_id(std::string_view prefix) {
  return std::string(prefix) + std::to_string(++state.last_id);
}

Router::Router(RouterOptions options, std::shared_ptr<ServerClock> clock)
    : options_(std::move(options)), clock_(std::move(clock)), state_(std::make_unique<State>()) {
  state_->faults.faults = options_.faults;
  // The same seed gives the same series of draws, which makes a run's faults repeatable as long as
  // the occasions come in the same order.
  state_->faults.dice.seed(options_.faults.seed);
}

Router::~Router() = default;

// Ids count up from 1 and are not reused, so a late call for an ended connection cannot reach a
// newer one.
ConnectionId Router::open_connection(FrameSink sink, ConnectionEnd end, ConnectionBreak cut) {
  std::lock_guard lock(state_->mutex);
  const ConnectionId id = ++state_->last_connection;
  ConnectionRecord& record = state_->connections[id];
  record.sink = std::move(sink);
  record.end = std::move(end);
  record.cut = std::move(cut);
  return id;
}

void Router::close_connection(ConnectionId connection) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->connections.find(connection);
  if (it == state_->connections.end()) return;
  if (it->second.device) {
    auto d = state_->devices.find(*it->second.device);
    // Stamped before the record is forgotten, since that clears the binding tested here. The end
    // callback is not called, as the door itself reported the close.
    if (d != state_->devices.end() && d->second.connection == connection) d->second.last_seen_ms = clock_->now_ms();
  }
  forget_connection(*state_, connection);
}

void Router::receive(ConnectionId connection, std::span<const std::uint8_t> bytes) {
  std::lock_guard lock(state_->mutex);
  // Bytes still arriving after the router ended the connection are dropped: there is nobody left
  // to answer.
  if (state_->connections.find(connection) == state_->connections.end()) return;
  Exchange ex(options_, *clock_, *state_, connection);
  if (bytes.size() > options_.max_frame_bytes) {
    ex.reject("frame too large");
    return;
  }
  auto frame = proto::decode_client_frame(bytes);
  if (!frame) {
    ex.reject("undecodable frame: " + frame.error().to_string());
    return;
  }
  if (!frame->request) {
    ex.reject("empty frame");
    return;
  }
  // Set before the dispatch, because the fallback handler reads it to decide between silence and a
  // refusal.
  ex.request_tag = frame->request->tag();
  if (DeviceRecord* d = ex.device()) d->last_seen_ms = clock_->now_ms();
  // Overload resolution picks the handler. A body type without an overload declared in
  // router_state.h goes to the template there, so a new handler must be declared in that header to
  // be reached.
  frame->request->visit([&ex](const auto& body) { handle(ex, body); });
}

void Router::rewrite_frames_to(const std::string& device_id, FrameRewrite rewrite) {
  std::lock_guard lock(state_->mutex);
  if (rewrite) {
    // Replaces any earlier rewrite. The device need not exist yet; the entry takes effect once a
    // connection is bound to that id.
    state_->rewrites[device_id] = std::move(rewrite);
  } else {
    state_->rewrites.erase(device_id);
  }
}

void Router::grant_workspace_role(const std::string& workspace_id, const std::string& user_id, std::string role) {
  std::lock_guard lock(state_->mutex);
  auto ws = state_->workspaces.find(workspace_id);
  if (ws != state_->workspaces.end()) admit_member(ws->second, user_id, std::move(role), clock_->now_ms());
}

void Router::set_link_faults(LinkFaults faults) {
  std::lock_guard lock(state_->mutex);
  state_->faults.dice.seed(faults.seed);
  state_->faults.faults = std::move(faults);
  // Lets go what was held under the former settings, so no message keeps waiting for a fault that
  // may now be off. The counts are not reset.
  release_held(*state_);
}

LinkFaultCounts Router::link_fault_counts() const {
  std::lock_guard lock(state_->mutex);
  return state_->faults.counts;
}

void Router::tick() {
  std::lock_guard lock(state_->mutex);
  // Held messages go first, so they enter their streams ahead of whatever the due schedules push.
  release_held(*state_);
  fire_due_schedules(*state_, clock_->now_ms());
}

std::size_t Router::queued_frames(const std::string& device_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->devices.find(device_id);
  // A message held back by the reorder fault is not on the stream yet and is not counted. An
  // unknown device also gives 0.
  return it == state_->devices.end() ? 0 : it->second.unacked.size();
}

std::uint64_t Router::acknowledged(const std::string& device_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->devices.find(device_id);
  return it == state_->devices.end() ? 0 : it->second.acknowledged;
}

std::optional<std::uint64_t> Router::group_epoch(const std::string& group_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->groups.find(group_id);
  if (it == state_->groups.end()) return std::nullopt;
  return it->second.epoch;
}

std::optional<std::uint64_t> Router::joined_epoch(const std::string& group_id, const std::string& device_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->groups.find(group_id);
  if (it == state_->groups.end()) return std::nullopt;
  auto joined = it->second.joined_at.find(device_id);
  // Empty both for an unknown group and for a device with no recorded joining commit.
  if (joined == it->second.joined_at.end()) return std::nullopt;
  return joined->second;
}

std::vector<std::string> Router::devices_of(const std::string& user_id) const {
  std::lock_guard lock(state_->mutex);
  auto it = state_->users.find(user_id);
  return it == state_->users.end() ? std::vector<std::string>{} : it->second.devices;
}

std::vector<proto::ReportMessageRequest> Router::reports() const {
  std::lock_guard lock(state_->mutex);
  // Returned as a copy made under the lock, so the caller can read it while further reports
  // arrive.
  return state_->reports;
}

}  // namespace velnor::test_server
