#pragma once
// The command queue of an actor: unbounded, many sending ends, one receiving end, first in first out.
//
// Threading: a CommandSender may be copied, moved and used from any thread; sending never waits and never
// fails for lack of room. The CommandReceiver belongs to one consumer. The queue closes for the receiver
// once every sender is gone and nothing is left in it; it closes for senders once the receiver is gone, and
// then every later send hands its item back. Items still queued when the receiver goes are destroyed with it.
//
// This header is free of Asio: the consumer side is awaited through command_queue_await.h.

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace velnor::actor {

namespace detail {
template <class T>
struct QueueState {
  std::mutex mutex;
  std::deque<T> items;
  std::size_t senders = 0;
  bool receiver_alive = true;
  std::function<void()> waiter;  // one-shot wake-up of a receiver waiting for an item or the end

  // Takes the waiter out under the lock; the caller runs it after releasing the lock.
  std::function<void()> take_waiter() {
    std::function<void()> w;
    w.swap(waiter);
    return w;
  }
};
}  // namespace detail

template <class T>
class CommandReceiver;

/// A sending end of the queue: a cheap shared handle.
template <class T>
class CommandSender {
 public:
  CommandSender(const CommandSender& other) : state_(other.state_) { attach(); }
  CommandSender(CommandSender&& other) noexcept : state_(std::move(other.state_)) {}
  CommandSender& operator=(CommandSender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~CommandSender() { detach(); }

  /// Appends `item`. Returns nothing when it was queued, or the item itself when the receiving end is gone
  /// (the caller then discards it).
  [[nodiscard]] std::optional<T> send(T item) const {
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return std::optional<T>(std::move(item));
      state_->items.push_back(std::move(item));
      wake = state_->take_waiter();
    }
    if (wake) wake();
    return std::nullopt;
  }

  /// True once the receiving end is gone: every send then fails.
  bool is_closed() const {
    std::lock_guard lock(state_->mutex);
    return !state_->receiver_alive;
  }

 private:
  template <class U>
  friend std::pair<CommandSender<U>, CommandReceiver<U>> make_command_queue();

  explicit CommandSender(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) { attach(); }
  void attach() {
    std::lock_guard lock(state_->mutex);
    ++state_->senders;
  }
  void detach() {
    if (!state_) return;  // moved from
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (--state_->senders == 0) wake = state_->take_waiter();
    }
    if (wake) wake();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

/// The receiving end of the queue; move-only.
template <class T>
class CommandReceiver {
 public:
  CommandReceiver(CommandReceiver&&) noexcept = default;
  CommandReceiver& operator=(CommandReceiver&& other) noexcept {
    if (this != &other) {
      close();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  CommandReceiver(const CommandReceiver&) = delete;
  ~CommandReceiver() { close(); }

  struct Take {
    std::optional<T> item;  ///< the oldest item, if any
    bool ended = false;     ///< no item and no sender left: nothing will ever arrive
  };

  /// Takes the oldest item without waiting.
  Take try_take() {
    std::lock_guard lock(state_->mutex);
    Take t;
    if (!state_->items.empty()) {
      t.item.emplace(std::move(state_->items.front()));
      state_->items.pop_front();
    } else {
      t.ended = state_->senders == 0;
    }
    return t;
  }

  /// Registers `wake` to run once, on whichever thread makes the queue ready (an item arrives or the last
  /// sender goes); it runs at once, on this thread, when the queue is ready already. A later registration
  /// replaces an earlier one that has not run.
  void on_ready(std::function<void()> wake) {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->items.empty() && state_->senders != 0) {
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
    w = state_->take_waiter();
    // `w` is destroyed after the lock is released (declared before the guard).
  }

 private:
  template <class U>
  friend std::pair<CommandSender<U>, CommandReceiver<U>> make_command_queue();

  explicit CommandReceiver(std::shared_ptr<detail::QueueState<T>> state) : state_(std::move(state)) {}

  // Closes the queue for the senders and destroys what is left in it.
  void close() {
    if (!state_) return;
    std::deque<T> dropped;  // destroyed after the lock is released: an item may reach other locks
    std::function<void()> waiter;
    {
      std::lock_guard lock(state_->mutex);
      state_->receiver_alive = false;
      dropped.swap(state_->items);
      waiter = state_->take_waiter();
    }
    state_.reset();
  }

  std::shared_ptr<detail::QueueState<T>> state_;
};

/// A new, empty queue with one sending end and its receiving end.
template <class T>
std::pair<CommandSender<T>, CommandReceiver<T>> make_command_queue() {
  auto state = std::make_shared<detail::QueueState<T>>();
  return {CommandSender<T>(state), CommandReceiver<T>(state)};
}

}  // namespace velnor::actor
