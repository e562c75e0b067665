#pragma once
// ScriptedTransport: a ServerTransport for tests that plays a script of inbound frames and records every
// request it is given, as its exact bytes and as the frame.
//
// The inbound side is one queue of items, each a frame or the end of the stream. Frames can be queued at
// once (pushes, replies already waiting), or released by the next send (replies, refusals, an end of the
// link that follows a request): each send releases the next batch queued with on_send(). recv takes the
// oldest item; an end item makes recv give none until the next successful reconnect. With nothing
// queued, recv waits until a frame is delivered or the wait is cancelled (it then throws
// operation_aborted, as a cancelled Asio wait does). Frames delivered after a wait was abandoned stay
// queued for the next reader: late replies.
//
// Single-threaded: use it only inside the io_context that runs the operation under test.

#include <boost/asio/steady_timer.hpp>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "core/transport.h"
#include "proto/client_frame.h"
#include "proto/stream_frame.h"

namespace velnor::testing {

/// One scripted inbound item: a frame, or (none) the end of the stream.
using ScriptItem = std::optional<InboundFrame>;
inline ScriptItem end_of_stream() { return std::nullopt; }

/// A frame of stream `stream` at `seq` carrying `payload`.
template <class T>
InboundFrame frame_of(T payload, std::string stream = "dev-1", std::uint64_t seq = 0) {
  InboundFrame f;
  f.stream_id = std::move(stream);
  f.seq = seq;
  f.payload.emplace(std::move(payload));
  return f;
}
/// A frame without payload.
InboundFrame empty_frame(std::string stream = "dev-1", std::uint64_t seq = 0);

class ScriptedTransport final : public ServerTransport {
 public:
  // Script.
  void deliver(ScriptItem item);
  void on_send(std::vector<ScriptItem> batch);
  /// Every later send fails with `err` (none: sends succeed again). A failed send releases no batch.
  void fail_sends(std::optional<CoreError> err) { send_failure_ = std::move(err); }
  /// The answers of the next reconnects, in order; success once they run out.
  void on_reconnect(CoreResult<void> result) { reconnect_results_.push_back(std::move(result)); }
  void set_closed(bool closed) { closed_ = closed; }
  /// Counts every send, recv and reconnect made while `busy()` holds (the core fixture: while its store has
  /// a write batch open, which nothing may hold across a wait on the link).
  void count_calls_while(std::function<bool()> busy) { busy_ = std::move(busy); }
  std::size_t calls_while_busy() const { return calls_while_busy_; }

  // What happened.
  const std::vector<std::vector<std::uint8_t>>& sent_bytes() const { return sent_bytes_; }
  const std::vector<proto::ClientFrame>& sent_frames() const { return sent_frames_; }
  std::size_t reconnects() const { return reconnects_; }
  std::size_t recv_calls() const { return recv_calls_; }
  std::size_t queued() const { return inbound_.size(); }
  /// Names of the calls in order: "send", "recv", "try_recv", "is_closed", "reconnect", "close".
  const std::vector<const char*>& calls() const { return calls_; }

  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override;
  boost::asio::awaitable<std::optional<InboundFrame>> recv() override;
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override;
  bool is_closed() const override;
  boost::asio::awaitable<CoreResult<void>> reconnect() override;
  /// Discards what is queued and ends the link as a scripted end of stream does.
  boost::asio::awaitable<void> close() override;

 private:
  void wake();
  void note_call(const char* name);

  std::deque<ScriptItem> inbound_;
  std::deque<std::vector<ScriptItem>> send_batches_;
  std::deque<CoreResult<void>> reconnect_results_;
  std::optional<CoreError> send_failure_;
  bool ended_ = false;
  bool closed_ = false;
  boost::asio::steady_timer* waiter_ = nullptr;
  std::vector<std::vector<std::uint8_t>> sent_bytes_;
  std::vector<proto::ClientFrame> sent_frames_;
  std::size_t reconnects_ = 0;
  std::function<bool()> busy_;
  std::size_t calls_while_busy_ = 0;
  std::size_t recv_calls_ = 0;
  mutable std::vector<const char*> calls_;
};

}  // namespace velnor::testing
