#pragma once
// ServerTransport: the core's only link to the server. One WebSocket connection over which the core sends
// client frames and from which it takes server frames, already decoded, in arrival order. The WebSocket
// implementation lives in native/transport/; the core sees only this interface.
//
// Threading: every operation runs on the core actor's thread, inside its single-threaded runtime.
// ConnectionClosedFlag and InboundNotify are the two values shared with other tasks and threads.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"

namespace velnor {

namespace proto {
struct ClientFrame;
struct StreamFrame;
}  // namespace proto

/// One server frame exactly as decoded from one binary WebSocket message.
using InboundFrame = proto::StreamFrame;

/// The texts after "transport error: " that the link produces. The WebSocket layer's texts with a {} carry
/// the lower layer's own text after them.
namespace transport_text {
inline constexpr std::string_view kNotConnected = "not connected";
inline constexpr std::string_view kConnectTimedOut = "websocket connect timed out";
inline constexpr std::string_view kClosedNormally = "Connection closed normally";
inline constexpr std::string_view kAlreadyClosed = "Trying to work with closed connection";
inline constexpr std::string_view kIo = "IO error: ";
inline constexpr std::string_view kTls = "TLS error: ";
inline constexpr std::string_view kSpaceLimit = "Space limit exceeded: ";
inline constexpr std::string_view kProtocol = "WebSocket protocol error: ";
inline constexpr std::string_view kWriteBufferFull = "Write buffer is full";
inline constexpr std::string_view kUtf8 = "UTF-8 encoding error: ";
inline constexpr std::string_view kAttack = "Attack attempt detected";
inline constexpr std::string_view kUrl = "URL error: ";
inline constexpr std::string_view kHttp = "HTTP error: ";
inline constexpr std::string_view kHttpFormat = "HTTP format error: ";
}  // namespace transport_text

/// Whether the server link is down: a shared, atomic state that is cheap to copy.
///
/// Each connection has its own identity. A reader task reports the end of its own connection with
/// close_connection(id), which counts only while that connection is the current one, so the reader of a
/// replaced connection can never mark its healthy successor closed. set() marks the link down whatever the
/// connection (a failed send or ping, a failed start-up connect).
class ConnectionClosedFlag {
 public:
  ConnectionClosedFlag() : state_(std::make_shared<State>()) {}

  bool is_set() const { return state_->closed.load(std::memory_order_acquire); }
  void set() const { state_->closed.store(true, std::memory_order_release); }

  /// A fresh identity for a connection being opened.
  std::uint64_t new_connection_id() const { return state_->issued.fetch_add(1) + 1; }
  /// The connection `id` ended: marks the link down if `id` is the current connection.
  void close_connection(std::uint64_t id) const {
    if (state_->current.load(std::memory_order_acquire) == id) set();
  }
  /// Makes `id` the current connection; the link is up unless that connection has ended already.
  void install_connection(std::uint64_t id, bool already_ended) const {
    state_->current.store(id, std::memory_order_release);
    state_->closed.store(already_ended, std::memory_order_release);
  }

 private:
  struct State {
    std::atomic<bool> closed{false};
    std::atomic<std::uint64_t> current{0};
    std::atomic<std::uint64_t> issued{0};
  };
  std::shared_ptr<State> state_;
};

/// A wake-up signal with notify-one semantics: one notify() wakes one waiter; a notify() given while nobody
/// waits is kept for the next waiter (at most one). Cheap to copy; every copy is the same signal. Safe from
/// any thread. Coroutines wait with actor::wait_ready(notify) (native/actor/await_ready.h).
class InboundNotify {
 public:
  InboundNotify() : state_(std::make_shared<State>()) {}

  void notify() const {
    std::function<void()> wake;
    {
      std::lock_guard lock(state_->mutex);
      if (state_->waiter) {
        wake.swap(state_->waiter);
      } else {
        state_->permit = true;
      }
    }
    if (wake) {
      wake();
    } else {
      state_->cv.notify_one();
    }
  }

  /// Blocks until a signal arrives or `timeout` passes; true when a signal was taken.
  template <class Duration>
  bool wait_for(Duration timeout) const {
    std::unique_lock lock(state_->mutex);
    if (!state_->cv.wait_for(lock, timeout, [&] { return state_->permit; })) return false;
    state_->permit = false;
    return true;
  }

  /// Registers `wake` to run once on the next signal, or at once when a signal is kept (it is taken).
  void on_ready(std::function<void()> wake) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->permit) {
        state_->waiter = std::move(wake);
        return;
      }
      state_->permit = false;
    }
    wake();
  }
  void cancel_wait() const {
    std::function<void()> w;
    std::lock_guard lock(state_->mutex);
    w.swap(state_->waiter);
  }

  friend bool operator==(const InboundNotify& a, const InboundNotify& b) { return a.state_ == b.state_; }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable cv;
    bool permit = false;
    std::function<void()> waiter;
  };
  std::shared_ptr<State> state_;
};

/// The core's link to the server. Operations 1 to 6, in this order.
class ServerTransport {
 public:
  virtual ~ServerTransport() = default;

  /// Encodes `frame` and sends it as one binary message. Fails with "not connected" when there is no
  /// connection, or with the WebSocket layer's text; either marks the link closed. The write itself is
  /// never cut short by cancellation.
  virtual boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) = 0;
  /// The next frame, waiting for one; none at once without a connection, and none once the connection has
  /// ended and its queued frames are taken.
  virtual boost::asio::awaitable<std::optional<InboundFrame>> recv() = 0;
  /// The oldest queued frame, or none; never waits for a frame.
  virtual boost::asio::awaitable<std::optional<InboundFrame>> try_recv() = 0;
  /// Whether the link is down. One atomic read.
  virtual bool is_closed() const = 0;
  /// Opens a new connection to the same URL and puts it in place of the old one (whose queued frames are
  /// discarded). A failure changes nothing.
  virtual boost::asio::awaitable<CoreResult<void>> reconnect() = 0;
  /// Ends the connection now: the server sees it close, the frames queued from it are discarded (the
  /// server sends again what was never acknowledged), and the link reads as closed until a reconnect.
  /// Nothing happens without a connection.
  virtual boost::asio::awaitable<void> close() = 0;
};

}  // namespace velnor
