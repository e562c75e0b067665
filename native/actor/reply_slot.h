#pragma once
// The one-shot reply slot of one command: a sending half that travels with the command to the actor and a
// receiving half that stays with the caller. At most one value is delivered; when the sending half is
// destroyed without a value, the receiver learns that the reply was dropped.
//
// Threading: each half is used by one thread at a time; the two halves may live on different threads.
// Free of Asio: reply_slot_await.h awaits the receiving half inside a coroutine.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velnor::actor {

namespace detail {
template <class T>
struct ReplyState {
  std::mutex mutex;
  std::condition_variable ready_cv;
  std::optional<T> value;
  bool sender_gone = false;
  bool receiver_gone = false;
  std::function<void()> waiter;

  bool ready() const { return value.has_value() || sender_gone; }
};
}  // namespace detail

template <class T>
class ReplyReceiver;

template <class T>
class ReplySender {
 public:
  /// A spent slot: send() discards its value.
  ReplySender() = default;
  ReplySender(ReplySender&&) noexcept = default;
  ReplySender& operator=(ReplySender&& other) noexcept {
    if (this != &other) {
      finish();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  ReplySender(const ReplySender&) = delete;
  ~ReplySender() { finish(); }

  /// Delivers `value` and spends the slot. Returns false, discarding the value, when the caller no longer
  /// waits (its receiving half is gone) or the slot was spent already.
  bool send(T value) {
    if (!state_) return false;
    std::function<void()> wake;
    bool delivered = false;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_gone) {
        state_->value.emplace(std::move(value));
        delivered = true;
      }
      state_->sender_gone = true;
      wake.swap(state_->waiter);
    }
    state_->ready_cv.notify_all();
    state_.reset();
    if (wake) wake();
    return delivered;
  }

  /// True while the caller still holds the receiving half.
  bool receiver_waiting() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_gone;
  }

 private:
  template <class U>
  friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply_slot();
  explicit ReplySender(std::shared_ptr<detail::ReplyState<T>> s) : state_(std::move(s)) {}

  void finish() {
    if (!state_) return;
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      state_->sender_gone = true;
      wake.swap(state_->waiter);
    }
    state_->ready_cv.notify_all();
    auto keep = std::move(state_);
    if (wake) wake();
  }

  std::shared_ptr<detail::ReplyState<T>> state_;
};

template <class T>
class ReplyReceiver {
 public:
  ReplyReceiver(ReplyReceiver&&) noexcept = default;
  ReplyReceiver& operator=(ReplyReceiver&&) = delete;
  ReplyReceiver(const ReplyReceiver&) = delete;
  ~ReplyReceiver() {
    if (!state_) return;
    std::function<void()> w;
    std::optional<T> v;
    std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
    w.swap(state_->waiter);
    v.swap(state_->value);
  }

  /// True once a value arrived or the sending half is gone.
  bool ready() const {
    std::lock_guard lock(state_->mutex);
    return state_->ready();
  }

  /// The value once ready: the delivered value, or nothing when the reply was dropped. Call after ready().
  std::optional<T> take() {
    std::lock_guard lock(state_->mutex);
    std::optional<T> v;
    v.swap(state_->value);
    return v;
  }

  /// Blocks the calling thread until the slot is ready, then takes it.
  std::optional<T> wait() {
    std::unique_lock lock(state_->mutex);
    state_->ready_cv.wait(lock, [&] { return state_->ready(); });
    std::optional<T> v;
    v.swap(state_->value);
    return v;
  }

  /// Registers `wake` to run once when the slot becomes ready, on the thread that makes it ready; at once
  /// on this thread when it is ready already.
  void on_ready(std::function<void()> wake) {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->ready()) {
        state_->waiter = std::move(wake);
        return;
      }
    }
    wake();
  }

  /// Drops a registered wake-up that has not run.
  void cancel_wait() {
    std::function<void()> w;
    std::lock_guard lock(state_->mutex);
    w.swap(state_->waiter);
  }

 private:
  template <class U>
  friend std::pair<ReplySender<U>, ReplyReceiver<U>> make_reply_slot();
  explicit ReplyReceiver(std::shared_ptr<detail::ReplyState<T>> s) : state_(std::move(s)) {}

  std::shared_ptr<detail::ReplyState<T>> state_;
};

/// A fresh slot: {sending half, receiving half}.
template <class T>
std::pair<ReplySender<T>, ReplyReceiver<T>> make_reply_slot() {
  auto s = std::make_shared<detail::ReplyState<T>>();
  return {ReplySender<T>(s), ReplyReceiver<T>(s)};
}

}  // namespace velnor::actor
