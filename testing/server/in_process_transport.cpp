/*
 * Joins a client transport to a Router in the same process, passing encoded bytes both ways.
 * Router frames are decoded in the sink given to open_connection and queued in Shared, either in
 * flight or inbound, and recv and try_recv take them from the inbound queue. Each connection has a
 * generation number, and callbacks with an older one are ignored, so a late frame cannot reach the
 * next connection. The mutex guards the queues and is released before the router is called,
 * because the router's callbacks take it too. A waiting recv is woken by a task posted to the
 * executor.
 */
#include "testing/server/in_process_transport.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "proto/client_frame.h"
#include "proto/stream_frame.h"

namespace velnor::test_server {

namespace asio = boost::asio;

// Held apart from the transport because callbacks and posted tasks can outlive it: the router's
// callbacks keep weak pointers, a posted wake keeps a strong one.
struct InProcessTransport::Shared {
  Shared(asio::any_io_executor ex, InboundNotify n) : executor(std::move(ex)), notify(std::move(n)) {}

  const asio::any_io_executor executor;
  const InboundNotify notify;
  // Atomic so that is_closed() can read it without the mutex. It starts true and turns false once
  // open() has recorded the connection.
  std::atomic<bool> closed{true};

  mutable std::mutex mutex;  // guards the fields below
  std::optional<ConnectionId> connection;
  std::uint64_t generation = 0;  // the connection whose frames count; older connections' frames are ignored
  bool hold = false;
  std::deque<InboundFrame> in_flight;
  std::deque<InboundFrame> inbound;

  asio::steady_timer* waiter = nullptr;  // the waiting recv's timer; touched on the executor only

  // Wakes a waiting recv (on the executor) and signals the notify.
  static void wake(const std::shared_ptr<Shared>& self) {
    self->notify.notify();
    // The timer may be touched on the executor only, while wake() may run on any thread. If no
    // recv waits when the task runs nothing is lost, as recv looks at the queue before waiting.
    asio::post(self->executor, [self] {
      if (self->waiter != nullptr) self->waiter->cancel();
    });
  }

  // Forgets the current connection; returns its id so that the caller tells the router outside the lock.
  std::optional<ConnectionId> end_connection(bool discard_inbound) {
    std::lock_guard lock(mutex);
    // The exchange hands the id out once, so of two calls that end the same connection only the
    // first has something to report to the router.
    std::optional<ConnectionId> id = std::exchange(connection, std::nullopt);
    // From here on the old connection's callbacks see a different number and return.
    ++generation;
    in_flight.clear();
    if (discard_inbound) inbound.clear();
    closed.store(true);
    return id;
  }
};

InProcessTransport::InProcessTransport(Router& router, asio::any_io_executor executor, InboundNotify notify,
                                       bool connected)
    : router_(router), shared_(std::make_shared<Shared>(std::move(executor), std::move(notify))) {
  if (connected) open();
}

InProcessTransport::~InProcessTransport() {
  if (auto id = shared_->end_connection(true)) router_.close_connection(*id);
}

void InProcessTransport::open() {
  std::uint64_t generation;
  {
    std::lock_guard lock(shared_->mutex);
    // Taken before open_connection so that the sink can accept frames that arrive while that call
    // is still running.
    generation = ++shared_->generation;
  }
  std::weak_ptr<Shared> weak = shared_;
  const ConnectionId id = router_.open_connection([weak, generation](std::vector<std::uint8_t> bytes) {
    auto self = weak.lock();
    if (!self) return;
    auto frame = proto::decode_stream_frame(bytes);
    if (!frame) return;  // as the WebSocket reader does: an undecodable frame is dropped
    {
      std::lock_guard lock(self->mutex);
      if (self->generation != generation) return;
      (self->hold ? self->in_flight : self->inbound).push_back(std::move(*frame));
      // A held frame wakes nobody; deliver() does so when it moves the frame to the inbound queue.
      if (self->hold) return;
    }
    Shared::wake(self);
  }, [weak, generation] {
    // The router ended the connection and has forgotten it already: nothing more to tell it.
    auto self = weak.lock();
    if (!self) return;
    {
      // The lock ends with this block because end_connection takes the same mutex, which is not
      // recursive.
      std::lock_guard lock(self->mutex);
      if (self->generation != generation) return;
    }
    (void)self->end_connection(false);
    Shared::wake(self);
  });
  std::lock_guard lock(shared_->mutex);
  shared_->connection = id;
  shared_->closed.store(false);
}

void InProcessTransport::hold_delivery(bool hold) {
  std::lock_guard lock(shared_->mutex);
  // Lifting the hold moves nothing by itself: frames already in flight stay there until deliver()
  // is called.
  shared_->hold = hold;
}

std::size_t InProcessTransport::deliver(std::size_t count) {
  std::size_t moved = 0;
  {
    std::lock_guard lock(shared_->mutex);
    // With three frames in flight, deliver(2) moves the two oldest and returns 2, leaving one.
    while (moved < count && !shared_->in_flight.empty()) {
      shared_->inbound.push_back(std::move(shared_->in_flight.front()));
      shared_->in_flight.pop_front();
      ++moved;
    }
  }
  if (moved > 0) Shared::wake(shared_);
  return moved;
}

std::size_t InProcessTransport::in_flight() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->in_flight.size();
}

std::size_t InProcessTransport::queued() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->inbound.size();
}

void InProcessTransport::drop() {
  if (auto id = shared_->end_connection(false)) router_.close_connection(*id);
  Shared::wake(shared_);
}

asio::awaitable<CoreResult<void>> InProcessTransport::send(proto::ClientFrame frame) {
  std::optional<ConnectionId> id;
  {
    std::lock_guard lock(shared_->mutex);
    // The id is copied and the lock released before the router is called: an answer given on this
    // thread would enter the sink, which locks the same mutex.
    id = shared_->connection;
  }
  if (!id) co_return unexpected(CoreError::transport(std::string(transport_text::kNotConnected)));
  const std::vector<std::uint8_t> bytes = proto::encode_client_frame(frame);
  router_.receive(*id, bytes);
  co_return CoreResult<void>{};
}

asio::awaitable<std::optional<InboundFrame>> InProcessTransport::recv() {
  for (;;) {
    {
      std::lock_guard lock(shared_->mutex);
      if (!shared_->inbound.empty()) {
        InboundFrame f = std::move(shared_->inbound.front());
        shared_->inbound.pop_front();
        co_return f;
      }
      // Tested after the queue, so frames left by a dropped connection are read before the end is
      // reported.
      if (!shared_->connection) co_return std::nullopt;
    }
    // The timer never expires by itself; only a cancel ends the wait.
    asio::steady_timer timer(co_await asio::this_coro::executor, asio::steady_timer::time_point::max());
    // Clears the waiter however the wait ends, also when the coroutine is destroyed while suspended.
    struct WaiterSlot {
      asio::steady_timer*& slot;
      ~WaiterSlot() { slot = nullptr; }
    } waiting{shared_->waiter};
    shared_->waiter = &timer;
    (void)co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
    // A wake and a cancelled coroutine both end the wait by cancelling the timer. This state tells
    // them apart: after a wake the loop looks at the queue again.
    auto cancel = co_await asio::this_coro::cancellation_state;
    if (cancel.cancelled() != asio::cancellation_type::none) {
      throw boost::system::system_error(asio::error::operation_aborted);
    }
  }
}

// Never waits. Null means only that the queue is empty, whether or not the connection is open;
// is_closed() tells the difference.
asio::awaitable<std::optional<InboundFrame>> InProcessTransport::try_recv() {
  std::lock_guard lock(shared_->mutex);
  if (shared_->inbound.empty()) co_return std::nullopt;
  InboundFrame f = std::move(shared_->inbound.front());
  shared_->inbound.pop_front();
  co_return f;
}

bool InProcessTransport::is_closed() const { return shared_->closed.load(); }

asio::awaitable<void> InProcessTransport::close() {
  if (auto id = shared_->end_connection(true)) router_.close_connection(*id);
  Shared::wake(shared_);
  co_return;
}

asio::awaitable<CoreResult<void>> InProcessTransport::reconnect() {
  // Queued frames of the old connection are discarded, so what is read afterwards comes from the
  // new one.
  if (auto id = shared_->end_connection(true)) router_.close_connection(*id);
  open();
  co_return CoreResult<void>{};
}

}  // namespace velnor::test_server
