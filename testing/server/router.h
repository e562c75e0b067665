#pragma once
// The router of the protocol test server: one in-memory server of the velnor.v1 protocol that the front
// doors (the in-process transport and the WebSocket listener) join their connections to.
//
// It greets, registers devices of users, keeps key packages, conversations, MLS group epochs, workspaces,
// schedules and backups, and routes frames between devices. It never reads an MLS payload: groups are
// sequenced by the epochs and device lists the clients state. It is test infrastructure, not a server
// to deploy: the auth text of a registration is taken as the user id, and a hello naming a device id
// resumes that device.
//
// Streams. A reply to a request travels on the stream "control" with seq 0 and goes only to the
// connection that asked; it is lost when that connection ends. Everything else a device is sent (routed
// MLS messages, acknowledgements, pushes) travels on the device's own stream, whose id is the device id,
// numbered from 1; those frames stay queued until the device acknowledges them with stream_ack. A hello
// that resumes the device drops the queued frames up to its cursor and sends the rest, in order, on the
// new connection.
//
// Thread-safe: every call takes the router's one lock. Sinks are called with that lock held and must
// neither block nor call back into the router.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "proto/requests.h"
#include "proto/stream_frame.h"
#include "testing/server/server_clock.h"

namespace velnor::test_server {

/// Breaks of the link the router makes on purpose, for tests of what a client survives (the crash
/// harness's link phase, velnor-test-server's fault options). Each is a chance in [0, 1] per occasion,
/// drawn from a generator seeded with `seed`; none by default. Nothing the router keeps changes: what it
/// did not see acknowledged it sends again after the device's next hello.
struct LinkFaults {
  std::uint64_t seed = 1;
  /// Per stream frame: the connection ends in the middle of the frame's message (the WebSocket door sends
  /// its header and half its payload; a door that cannot ends the connection before it).
  double cut_mid_frame = 0;
  /// Per stream frame: the connection ends right after it, in the middle of a burst.
  double end_after_frame = 0;
  /// Per accepted commit: the commit is applied and sent to the other members, and the committer's
  /// connection ends where its verdict would have gone.
  double drop_verdict = 0;
  /// Per stream frame: it is sent twice, under its one seq.
  double duplicate = 0;
  /// Per application message: it is held back and put on the stream after the device's next application
  /// message (any other frame for the device, or the next tick, lets it go first): two messages of a
  /// stream in the other order, as the protocol allows between application messages.
  double reorder = 0;
  /// The devices they apply to; empty: every device.
  std::set<std::string> devices;
};

/// How many of each fault the router has made.
struct LinkFaultCounts {
  std::uint64_t cut = 0;
  std::uint64_t ended = 0;
  std::uint64_t verdicts_dropped = 0;
  std::uint64_t duplicated = 0;
  std::uint64_t reordered = 0;
};

/// Everything the router leaves to its configuration, in one place.
struct RouterOptions {
  /// The posture announced in every ServerHello.
  std::string posture = "default";
  /// The protocol version the router speaks (it speaks exactly one).
  std::uint32_t protocol_version = 1;
  /// A client frame larger than this is refused unread; the WebSocket door gives its reader the same limit.
  std::size_t max_frame_bytes = 16u << 20;
  /// One message backup blob may hold at most this many bytes, and one user's blobs this many together.
  std::uint64_t backup_max_bytes = 8u << 20;
  std::uint64_t backup_quota_bytes = 64u << 20;
  /// The organisation's administrators from the server's own configuration (a real server's environment):
  /// listed among the admins and as seeded, never revoked (handle_org.cpp).
  std::vector<std::string> org_admins;
  /// The breaks of the link it makes from the start (set_link_faults changes them).
  LinkFaults faults;
};

/// Identifies one connection of a front door for the life of the router.
using ConnectionId = std::uint64_t;

/// Where the router sends a connection's frames: one encoded StreamFrame per call.
using FrameSink = std::function<void(std::vector<std::uint8_t>)>;

/// Ends one connection from the router's side: the door closes it as a lost socket would. Called with the
/// router's lock held; the door tells the router nothing more of that connection (it is forgotten already).
using ConnectionEnd = std::function<void()>;

/// Breaks one connection from the router's side after what was already sent on it: with a message, the
/// frame of that message goes out cut in its middle and the connection ends there; with none, the
/// connection just ends. Called with the router's lock held; the door tells the router nothing more of
/// that connection.
using ConnectionBreak = std::function<void(std::vector<std::uint8_t> message)>;

/// Changes one frame in place just before the router encodes it for a device's connection. A frame left
/// without a payload is not sent: the connection ends in its place, as a server that drops it would.
using FrameRewrite = std::function<void(proto::StreamFrame& frame)>;

class Router {
 public:
  explicit Router(RouterOptions options = {}, std::shared_ptr<ServerClock> clock = std::make_shared<SystemClock>());
  ~Router();
  Router(const Router&) = delete;
  Router& operator=(const Router&) = delete;

  /// A new connection, not yet bound to a device; its frames go to `sink`, and `end` closes it when the
  /// router ends it itself (a rewrite that leaves a frame without payload); without `end` such a connection
  /// is only forgotten. `cut`, when given, is how the link faults break it (else they use `end`).
  ConnectionId open_connection(FrameSink sink, ConnectionEnd end = {}, ConnectionBreak cut = {});
  /// One binary message the connection's client sent. Bad input is answered with RequestRejected.
  void receive(ConnectionId connection, std::span<const std::uint8_t> bytes);
  /// The connection ended; its device's frames queue from now on. Unknown ids are ignored.
  void close_connection(ConnectionId connection);

  /// Makes the router a dishonest server towards one device, for tests of what a client must not believe:
  /// from now on every frame sent to `device_id`'s connection (replies on "control" and the frames of its
  /// stream alike) passes through `rewrite` just before it is encoded, and a frame it leaves without payload
  /// ends the connection instead. What the router keeps (queues, records) stays as it meant to send it, so a
  /// frame sent again is rewritten again. An empty `rewrite`
  /// makes the router honest again. `rewrite` runs with the router's lock held: it must neither block nor
  /// call back into the router.
  void rewrite_frames_to(const std::string& device_id, FrameRewrite rewrite);

  /// Gives `user_id` the role `role` in the workspace `workspace_id` at once, joined now unless a member
  /// already: for tests whose users share a workspace without going through an invitation. An unknown
  /// workspace is ignored.
  void grant_workspace_role(const std::string& workspace_id, const std::string& user_id, std::string role);

  /// From now on the router breaks the link as `faults` says (LinkFaults{} for an honest link again).
  void set_link_faults(LinkFaults faults);
  LinkFaultCounts link_fault_counts() const;

  /// Fires every schedule that is due at the clock's present reading, earliest first, and lets go the
  /// application messages the link faults held back.
  void tick();
  const RouterOptions& options() const { return options_; }
  ServerClock& clock() const { return *clock_; }

  // Inspection, for tests.
  /// Frames queued on `device_id`'s stream and not yet acknowledged.
  std::size_t queued_frames(const std::string& device_id) const;
  /// The highest seq `device_id` has acknowledged on its stream (0: none).
  std::uint64_t acknowledged(const std::string& device_id) const;
  /// The epoch the router holds for `group_id`, if it knows the group.
  std::optional<std::uint64_t> group_epoch(const std::string& group_id) const;
  /// The epoch that began with the accepted commit that last added `device_id` to `group_id` (the epoch it
  /// joins at by its Welcome), if a commit added it.
  std::optional<std::uint64_t> joined_epoch(const std::string& group_id, const std::string& device_id) const;
  /// The device ids registered to `user_id`, in registration order.
  std::vector<std::string> devices_of(const std::string& user_id) const;
  /// Every message report received, in order.
  std::vector<proto::ReportMessageRequest> reports() const;

  struct State;

 private:
  RouterOptions options_;
  std::shared_ptr<ServerClock> clock_;
  std::unique_ptr<State> state_;
};

}  // namespace velnor::test_server
