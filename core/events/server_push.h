#pragma once
// The application of one frame that the server pushed on its stream: caches and the store are updated,
// events are queued for the interface and pending flags raised, group messages are handed to inbound
// processing, and the frame's position is recorded and acknowledged.
//
// Threading: core actor thread, one frame at a time. Each CoreState field is locked only for the step
// that touches it; no lock is held across an await.

#include <cstddef>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/events/core_event.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor {

/// Frames of this stream are neither recorded nor acknowledged.
inline constexpr std::string_view kControlStream = "control";

/// The huddle ring of a HuddleInviteNotice reaches the interface as a signal of this plugin.
inline constexpr std::string_view kHuddlePluginId = "huddle";
inline constexpr std::string_view kHuddleRingPayload = R"({"t":"ring"})";

namespace api {

/// Applies `frame`. The outcome is the message event of an open post or group message, or none.
/// Payload kinds that are only replies to requests change nothing and leave the position unrecorded.
/// For every applied kind (but a consent reply), a frame of a named stream other than "control" then
/// has its sequence number stored as that stream's cursor and acknowledged (client request 7); a failure
/// of either is the outcome, the local effects stay. Failures of inbound processing are returned as they
/// are, with the position unrecorded.
boost::asio::awaitable<CoreResult<std::optional<CoreEvent::Message>>> apply_server_event(CoreState& state,
                                                                                         InboundFrame frame);

/// The most frames one write batch applies, and the most bytes they may carry together (a frame alone may
/// carry more).
inline constexpr std::size_t kInboundBatchFrames = 64;
inline constexpr std::size_t kInboundBatchBytes = std::size_t{4} << 20;

/// Applies `first` as apply_server_event does and, when its work is local (an application message, an
/// open channel's post) on an acknowledged stream, with it the frames of that kind that have already
/// arrived after it (the stash first, then the link, never waiting), up to kInboundBatchFrames or
/// kInboundBatchBytes: their changes and positions in one write batch, one commit (and so one checkpoint)
/// for all, then each stream's last position acknowledged. A frame alone is applied at once; the first
/// frame of another kind ends the batch before it and waits in the stash. Nothing is acknowledged before
/// its commit; a frame that fails inside the batch is undone alone and is the first of the next call,
/// where its failure is reported as for a frame alone; a commit that fails gives every frame back to the
/// stash. The outcome is the first message event; those of the later frames wait in `held_messages`.
boost::asio::awaitable<CoreResult<std::optional<CoreEvent::Message>>> apply_server_events(CoreState& state,
                                                                                          InboundFrame first);

}  // namespace api

/// The local side of a confirmed change of one message's decorations (`error` is not read): the stored
/// message takes `decorations_json` (an empty text clears them) and one decorations event is queued, with
/// the decorations the stored message now shows, or none when it is not stored here. Never fails.
boost::asio::awaitable<void> apply_message_decorations_set(CoreState& state, proto::MessageDecorationsSet change);

/// Replaces the unsecured-DM consent and invitee texts of the conversation's cached metadata; nothing
/// when the conversation is not cached. Writes nothing to the store.
void update_conv_cache_entry(CoreState& state, std::string_view conv, std::string_view consent,
                             std::string_view invitee);

}  // namespace velnor
