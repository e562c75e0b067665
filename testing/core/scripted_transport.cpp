/*
 * Plays a scripted connection from a queue of inbound items, where an empty item marks the end of
 * the stream. deliver() and the batches that send() releases fill the queue, and recv() drains it,
 * sleeping on a timer that wake() cancels. ended_ stops receiving, while closed_ is what
 * is_closed() reports; a successful reconnect() clears both.
 */
#include "testing/core/scripted_transport.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

namespace velnor::testing {

InboundFrame empty_frame(std::string stream, std::uint64_t seq) {
  InboundFrame f;
  f.stream_id = std::move(stream);
  f.seq = seq;
  return f;
}

void ScriptedTransport::wake() {
  if (waiter_ != nullptr) waiter_->cancel();
}

void ScriptedTransport::deliver(ScriptItem item) {
  inbound_.push_back(std::move(item));
  wake();
}

void ScriptedTransport::on_send(std::vector<ScriptItem> batch) { send_batches_.push_back(std::move(batch)); }

void ScriptedTransport::note_call(const char* name) {
  calls_.push_back(name);
  if (busy_ && busy_()) ++calls_while_busy_;
}

boost::asio::awaitable<CoreResult<void>> ScriptedTransport::send(proto::ClientFrame frame) {
  note_call("send");
  if (send_failure_) {
    // ended_ is left alone, so items already queued can still be received.
    closed_ = true;
    co_return unexpected(*send_failure_);
  }
  // Encoded first, because the next line moves the frame away.
  sent_bytes_.push_back(proto::encode_client_frame(frame));
  sent_frames_.push_back(std::move(frame));
  if (!send_batches_.empty()) {
    for (ScriptItem& item : send_batches_.front()) inbound_.push_back(std::move(item));
    send_batches_.pop_front();
    wake();
  }
  co_return CoreResult<void>{};
}

boost::asio::awaitable<std::optional<InboundFrame>> ScriptedTransport::recv() {
  note_call("recv");
  ++recv_calls_;
  for (;;) {
    if (ended_) co_return std::nullopt;
    if (!inbound_.empty()) {
      ScriptItem item = std::move(inbound_.front());
      inbound_.pop_front();
      if (!item) {
        ended_ = true;
        closed_ = true;
        co_return std::nullopt;
      }
      co_return item;
    }
    auto executor = co_await boost::asio::this_coro::executor;
    // This timer does not expire by itself. wake() cancels it, and as_tuple turns the resulting
    // error into a value, so the loop goes on to look at the queue again.
    boost::asio::steady_timer timer(executor, boost::asio::steady_timer::time_point::max());
    // Clears waiter_ however the wait ends, also when the coroutine is destroyed while suspended.
    struct WaiterSlot {
      boost::asio::steady_timer*& slot;
      ~WaiterSlot() { slot = nullptr; }
    } waiting{waiter_};
    waiter_ = &timer;
    (void)co_await timer.async_wait(boost::asio::as_tuple(boost::asio::use_awaitable));
    // A wake and a cancelled coroutine both end the wait early; this state tells them apart.
    auto cancel = co_await boost::asio::this_coro::cancellation_state;
    if (cancel.cancelled() != boost::asio::cancellation_type::none) {
      throw boost::system::system_error(boost::asio::error::operation_aborted);
    }
  }
}

boost::asio::awaitable<std::optional<InboundFrame>> ScriptedTransport::try_recv() {
  calls_.push_back("try_recv");
  // An end marker stays queued here, since it is recv() that turns it into the ended state.
  if (ended_ || inbound_.empty() || !inbound_.front()) co_return std::nullopt;
  ScriptItem item = std::move(inbound_.front());
  inbound_.pop_front();
  co_return item;
}

bool ScriptedTransport::is_closed() const {
  calls_.push_back("is_closed");
  return closed_;
}

boost::asio::awaitable<CoreResult<void>> ScriptedTransport::reconnect() {
  note_call("reconnect");
  ++reconnects_;
  CoreResult<void> result{};
  if (!reconnect_results_.empty()) {
    result = std::move(reconnect_results_.front());
    reconnect_results_.pop_front();
  }
  if (result) {
    // The queue is kept: from {end, frame}, recv() gives nullopt until a reconnect succeeds, and
    // then the frame.
    ended_ = false;
    closed_ = false;
  }
  co_return result;
}

boost::asio::awaitable<void> ScriptedTransport::close() {
  calls_.push_back("close");
  inbound_.clear();
  ended_ = true;
  closed_ = true;
  // A recv() asleep on the timer resumes, sees ended_ and gives nullopt.
  wake();
  co_return;
}

}  // namespace velnor::testing
