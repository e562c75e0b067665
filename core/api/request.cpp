/*
 * Moves frames between the transport, the inbound stash and a waiting operation. A wait reads the
 * stash before the link and collects what it does not consume in HeldFrames, which returns it
 * ahead of newer frames. The MLS senders share one frame builder and return after the send without
 * waiting for an answer.
 */
#include "core/api/request.h"


namespace velnor {

// With frames a, b, c and a stash of d, e the result is a, b, c, d, e. The insertion is one step
// inside with(), so a later reader meets the older frames first.
void put_back_frames(CoreState& state, std::vector<InboundFrame> frames) {
  if (frames.empty()) return;
  state.inbound_stash.with([&](std::deque<InboundFrame>& stash) {
    stash.insert(stash.begin(), std::make_move_iterator(frames.begin()), std::make_move_iterator(frames.end()));
  });
}

void HeldFrames::release() {
  if (frames_.empty()) return;
  put_back_frames(state_, std::move(frames_));
  // Leaves the guard empty for certain, so the destructor's own release() after an explicit one
  // returns early.
  frames_.clear();
}

CoreError refusal_error(std::string reason, std::string_view label) {
  if (!reason.empty()) return CoreError::other(std::move(reason));
  std::string text = "request refused (";
  text.append(label);
  text.push_back(')');
  return CoreError::other(std::move(text));
}

CoreError closed_awaiting_error(std::string_view label) {
  std::string text = "closed awaiting ";
  text.append(label);
  return CoreError::transport(std::move(text));
}

proto::ClientFrame mls_message_frame(PreparedSend send, std::uint64_t epoch, std::int64_t sent_at) {
  proto::MlsMessage msg;
  msg.group_id = std::move(send.group_id);
  msg.epoch = epoch;
  msg.sender_device = std::move(send.device_id);
  // The wire field is a signed 32-bit integer carrying the same bits.
  msg.content_type = static_cast<std::int32_t>(send.content_type);
  msg.payload = std::move(send.message);
  msg.recipient_devices = std::move(send.recipient_devices);
  msg.sent_at = sent_at;
  msg.added_devices = std::move(send.added_devices);
  msg.removed_devices = std::move(send.removed_devices);
  msg.sender_user.clear();
  msg.ephemeral = send.ephemeral;
  msg.client_tag = std::move(send.client_tag);
  proto::ClientFrame frame;
  frame.request.emplace(std::move(msg));
  return frame;
}

namespace api {

boost::asio::awaitable<std::optional<InboundFrame>> next_inbound_frame(CoreState& state) {
  // Stashed frames arrived before whatever the link gives next, so reading them first keeps the
  // order of arrival.
  if (auto stashed = pop_front_locked(state.inbound_stash)) co_return stashed;
  co_return co_await state.transport->recv();
}

boost::asio::awaitable<CoreResult<void>> await_reply(CoreState& state, std::string_view label,
                                                      const ReplyTaker& take) {
  HeldFrames held(state);
  for (;;) {
    std::optional<InboundFrame> frame = co_await next_inbound_frame(state);
    if (!frame) {
      held.release();
      co_return unexpected(closed_awaiting_error(label));
    }
    if (frame->payload) {
      // The taker is asked before the refusal check, so an operation may accept a RequestRejected
      // as its own reply. Otherwise the first one read ends the wait, whichever request it
      // answers.
      if (take(*frame->payload)) {
        held.release();
        co_return CoreResult<void>{};
      }
      if (auto* refused = frame->payload->get_if<proto::RequestRejected>()) {
        std::string reason = std::move(refused->reason);
        held.release();
        co_return unexpected(refusal_error(std::move(reason), label));
      }
    }
    held.hold(std::move(*frame));
    // The current frame is already counted: 1024 held frames are allowed and the 1025th closes the
    // link. Frames from the stash count too, so 1000 stashed and 25 new ones reach that point.
    if (held.size() > kMaxHeldFrames) {
      core_diagnostic(state, "closing the server link: more than " + std::to_string(kMaxHeldFrames) +
                                 " frames arrived while awaiting " + std::string(label));
      // Dropped before close() suspends; a cancellation there would otherwise let the destructor
      // put the frames back.
      held.discard();
      co_await state.transport->close();
      co_return unexpected(closed_awaiting_error(label));
    }
  }
}

boost::asio::awaitable<CoreResult<void>> send_and_await(CoreState& state, proto::ClientFrame request,
                                                         std::string_view label, const ReplyTaker& take) {
  auto sent = co_await state.transport->send(std::move(request));
  if (!sent) co_return unexpected(std::move(sent).error());
  co_return co_await await_reply(state, label, take);
}

boost::asio::awaitable<CoreResult<void>> send_content_frame(CoreState& state, PreparedSend send) {
  proto::ClientFrame frame = mls_message_frame(std::move(send), 0, static_cast<std::int64_t>(core_now_ms(state)));
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> send_group_change(CoreState& state, PreparedSend send) {
  // Copied up front because `send` is moved into the frame after the epoch has been read.
  const MlsBytes group(send.group_id.begin(), send.group_id.end());
  // The epoch comes out by value, so with() has finished before the send suspends. A missing
  // engine is a crypto error, and nothing is sent.
  auto epoch = state.engine.with([&](std::unique_ptr<MlsEngine>& engine) -> CoreResult<std::uint64_t> {
    if (!engine) return unexpected(CoreError::crypto("no MLS engine"));
    return engine->epoch(group);
  });
  if (!epoch) co_return unexpected(std::move(epoch).error());
  proto::ClientFrame frame = mls_message_frame(std::move(send), *epoch, 0);
  auto sent = co_await state.transport->send(std::move(frame));
  co_return sent;
}

boost::asio::awaitable<CoreResult<void>> send_to_self_group(CoreState& state, PreparedSend send) {
  // Overrides whatever the caller prepared. The group id and recipients stay as given, so the
  // caller has to name the self group itself.
  send.client_tag.clear();
  send.ephemeral = false;
  co_return co_await send_content_frame(state, std::move(send));
}

}  // namespace api
}  // namespace velnor
