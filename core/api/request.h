#pragma once
// Request and reply over the server link. The protocol has no request ids: an operation sends one request
// and reads inbound frames until the reply kind it expects, a refusal or the end of the link. Every frame
// read meanwhile and not consumed goes back, in order, to the front of the inbound stash, on every exit:
// reply, refusal, end of link, a failure, and cancellation (the frames are held in HeldFrames, which puts
// them back when it is destroyed). Only one operation waits at a time per core actor; two waiting at once
// would take each other's replies.
//
// A wait holds at most kMaxHeldFrames frames: past that, the server is sending faster than the wait can
// end, and the link is closed (one diagnostic line) with the held frames dropped. None of them was
// acknowledged, so the server sends them again after the reconnect; nothing acknowledged is ever dropped.
//
// No timer is set here: the actor's command limit cancels a wait that never ends.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/prepared_send.h"
#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/client_frame.h"
#include "proto/stream_frame.h"

namespace velnor {

/// The most frames one wait holds before it closes the link.
inline constexpr std::size_t kMaxHeldFrames = 1024;

/// Puts `frames` back at the front of the stash, keeping their order, before what it holds.
void put_back_frames(CoreState& state, std::vector<InboundFrame> frames);

/// Frames an operation read while waiting and did not consume. Whatever it holds when destroyed goes
/// back to the front of the stash, so no exit of the operation (cancellation and exceptions included)
/// can lose a frame.
class HeldFrames {
 public:
  explicit HeldFrames(CoreState& state) : state_(state) {}
  HeldFrames(const HeldFrames&) = delete;
  HeldFrames& operator=(const HeldFrames&) = delete;
  ~HeldFrames() { release(); }

  void hold(InboundFrame frame) { frames_.push_back(std::move(frame)); }
  std::size_t size() const noexcept { return frames_.size(); }
  /// Puts the held frames back now; the guard is empty afterwards.
  void release();
  /// Drops the held frames (the link they came from is closed, and the server sends them again).
  void discard() { frames_.clear(); }

 private:
  CoreState& state_;
  std::vector<InboundFrame> frames_;
};

/// The error of a refusal: the server's reason, or "request refused (" label ")" when it gave none.
CoreError refusal_error(std::string reason, std::string_view label);
/// The error of a link that ended during a wait: transport error "closed awaiting " + label.
CoreError closed_awaiting_error(std::string_view label);

/// The one builder of client request 6: `send` with `epoch`, `sent_at` and an empty sender user. Commits
/// and proposals carry their group's epoch and a send time of 0; content carries epoch 0 and the time.
proto::ClientFrame mls_message_frame(PreparedSend send, std::uint64_t epoch, std::int64_t sent_at);

namespace api {

/// The oldest stashed frame, else the next frame of the link; none when the link has ended (or there
/// never was one). No time limit.
boost::asio::awaitable<std::optional<InboundFrame>> next_inbound_frame(CoreState& state);

/// Gives true for the payload that is the awaited reply; it may move what it needs out of the payload
/// only when it gives true (the frame is dropped then).
using ReplyTaker = std::function<bool(proto::Payload&)>;

/// Reads frames until `take` accepts one (success), a RequestRejected (refusal_error) or the end of the
/// link (closed_awaiting_error); every other frame is held and put back. One frame more than
/// kMaxHeldFrames closes the link and fails as its end does.
boost::asio::awaitable<CoreResult<void>> await_reply(CoreState& state, std::string_view label,
                                                      const ReplyTaker& take);

/// Sends `request` (its failure is returned before anything is read) and waits as in await_reply.
boost::asio::awaitable<CoreResult<void>> send_and_await(CoreState& state, proto::ClientFrame request,
                                                         std::string_view label, const ReplyTaker& take);

/// The request pattern with a reply matcher: `match` gives the reply's message, or none for a frame that
/// is not the reply.
template <class Matcher,
          class T = typename std::invoke_result_t<Matcher&, const proto::Payload&>::value_type>
boost::asio::awaitable<CoreResult<T>> request_reply(CoreState& state, proto::ClientFrame request,
                                                     std::string_view label, Matcher match) {
  std::optional<T> reply;
  auto waited = co_await send_and_await(state, std::move(request), label, [&](proto::Payload& p) {
    reply = match(std::as_const(p));
    return reply.has_value();
  });
  if (!waited) co_return unexpected(std::move(waited).error());
  co_return std::move(*reply);
}

/// Sends one MLS message (client request 6) with epoch 0, an empty sender user and the current time.
/// No reply is awaited: what the server answers arrives later as an ordinary inbound frame.
boost::asio::awaitable<CoreResult<void>> send_content_frame(CoreState& state, PreparedSend send);

/// Sends a commit or a proposal of group `send.group_id` (client request 6): the group's current epoch,
/// read from the engine just before sending (its failure is returned and nothing is sent), and a send
/// time of 0. No reply is awaited here.
boost::asio::awaitable<CoreResult<void>> send_group_change(CoreState& state, PreparedSend send);

/// send_content_frame for content addressed to the user's own devices: no client tag, never ephemeral.
boost::asio::awaitable<CoreResult<void>> send_to_self_group(CoreState& state, PreparedSend send);

}  // namespace api

/// The reply message when `payload` holds a T, else none.
template <class T>
std::optional<T> match_kind(const proto::Payload& payload) {
  if (const T* m = payload.get_if<T>()) return *m;
  return std::nullopt;
}

/// Only the backup of `conv`, compared byte for byte; a backup of another conversation is not the reply.
inline std::optional<proto::MessageBackup> match_message_backup(const proto::Payload& p, std::string_view conv) {
  const auto* m = p.get_if<proto::MessageBackup>();
  if (m == nullptr || m->conv != conv) return std::nullopt;
  return *m;
}

}  // namespace velnor
