#pragma once
// Awaiting, inside an Asio coroutine, a source that signals readiness through on_ready()/cancel_wait()
// (the command queue's receiving end, a reply slot's receiving half). The wake-up may come from any
// thread; the coroutine resumes on its own executor. The wait honours per-operation cancellation.

#include <atomic>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <utility>

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/error_code.hpp>

namespace velnor::actor {

namespace detail {

/// Held shared while a wake-up from another thread posts to a runtime; a runtime takes it exclusively once it
/// has stopped, before it is destroyed, so no waker is still inside the runtime it frees.
inline std::shared_mutex& runtime_wake_lock() {
  static std::shared_mutex lock;
  return lock;
}

template <class Handler>
struct ReadyWait {
  using Work = std::decay_t<decltype(boost::asio::prefer(
      boost::asio::get_associated_executor(std::declval<Handler&>()),
      boost::asio::execution::outstanding_work.tracked))>;

  explicit ReadyWait(Handler&& h)
      : slot(boost::asio::get_associated_cancellation_slot(h)),
        work(boost::asio::prefer(boost::asio::get_associated_executor(h),
                                 boost::asio::execution::outstanding_work.tracked)),
        handler(std::move(h)) {}

  // Exactly one of the wake-up and the cancellation completes the wait.
  void complete(boost::system::error_code ec) {
    if (done.exchange(true)) return;
    auto h = std::move(*handler);
    handler.reset();
    // The runtime may stop and be destroyed as soon as the resumed coroutine ends: post and release this
    // wait's hold on the runtime while the runtime cannot be torn down.
    std::shared_lock waking(runtime_wake_lock());
    Work w = std::move(work);
    // The slot belongs to the waiting coroutine's executor: clear it there, before resuming.
    boost::asio::post(w, [h = std::move(h), ec, s = slot]() mutable {
      if (s.is_connected()) s.clear();
      std::move(h)(ec);
    });
  }

  std::atomic<bool> done{false};
  boost::asio::cancellation_slot slot;
  Work work;
  std::optional<Handler> handler;
};

}  // namespace detail

/// Completes when `source` is ready (or at once when it is ready already).
template <class Source>
boost::asio::awaitable<void> wait_ready(Source& source) {
  co_await boost::asio::async_initiate<const boost::asio::use_awaitable_t<>&, void(boost::system::error_code)>(
      [&source](auto handler) {
        using H = decltype(handler);
        auto op = std::make_shared<detail::ReadyWait<H>>(std::move(handler));
        if (op->slot.is_connected()) {
          op->slot.assign([op, &source](boost::asio::cancellation_type) {
            source.cancel_wait();
            op->complete(boost::asio::error::operation_aborted);
          });
        }
        source.on_ready([op] { op->complete({}); });
      },
      boost::asio::use_awaitable);
}

}  // namespace velnor::actor
