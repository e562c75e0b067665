#include "native/transport/ws_transport.h"

#include <atomic>
#include <deque>
#include <exception>
#include <utility>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/system/system_error.hpp>

#include "native/actor/command_queue.h"
#include "native/actor/command_queue_await.h"
#include "native/transport/async_lock.h"
#include "native/transport/frame_codec.h"
#include "native/transport/trust_roots.h"
#include "native/transport/ws_errors.h"
#include "native/transport/ws_stream.h"
#include "proto/client_frame.h"
#include "proto/stream_frame.h"

namespace velnor::transport {

namespace asio = boost::asio;
using boost::system::error_code;
using clock = std::chrono::steady_clock;
using InboundSender = actor::CommandSender<InboundFrame>;
using InboundReceiver = actor::CommandReceiver<InboundFrame>;

// How much of a connection's inbound queue is taken, by frames and by their messages' bytes. The reader
// waits for room while it is full; the transport makes room as it takes frames, or lets the reader go
// for good when it lets go of the queue. Single-threaded: both run on the connection's executor.
class InboundRoom {
 public:
  InboundRoom(const asio::any_io_executor& ex, std::size_t max_frames, std::size_t max_bytes)
      : wake_(ex, asio::steady_timer::time_point::max()), max_frames_(max_frames), max_bytes_(max_bytes) {}

  void queued(std::size_t bytes) {
    sizes_.push_back(bytes);
    bytes_ += bytes;
  }
  void taken() {
    if (sizes_.empty()) return;
    bytes_ -= sizes_.front();
    sizes_.pop_front();
    if (!full()) wake_.cancel();
  }
  void let_go() {
    gone_ = true;
    wake_.cancel();
  }
  bool full() const { return sizes_.size() >= max_frames_ || bytes_ >= max_bytes_; }
  bool gone() const { return gone_; }
  /// Returns once there is room or the queue is let go.
  asio::awaitable<void> wait_for_room() {
    while (full() && !gone_) {
      wake_.expires_at(asio::steady_timer::time_point::max());
      co_await wake_.async_wait(asio::as_tuple(asio::use_awaitable));
    }
  }

 private:
  asio::steady_timer wake_;
  std::deque<std::size_t> sizes_;  // of the frames in the queue, oldest first
  std::size_t bytes_ = 0;
  const std::size_t max_frames_;
  const std::size_t max_bytes_;
  bool gone_ = false;
};

struct WsConnection::Parts {
  std::uint64_t id = 0;
  std::shared_ptr<WsStream> write_half;
  std::optional<InboundReceiver> inbound;
  std::shared_ptr<InboundRoom> room;
  std::shared_ptr<std::atomic<bool>> ended;  // set by the connection's reader task when it finishes
};

WsConnection::WsConnection(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
WsConnection::WsConnection(WsConnection&&) noexcept = default;
WsConnection& WsConnection::operator=(WsConnection&&) noexcept = default;
WsConnection::~WsConnection() = default;
std::unique_ptr<WsConnection::Parts> WsConnection::release() && { return std::move(parts_); }

namespace {

constexpr auto as_result = asio::as_tuple(asio::use_awaitable);

// Ends the connection once it has been silent for `idle`: any message, ping or pong moves `last` on. A
// reader that waits for room in the queue hears nothing, so that time does not count.
asio::awaitable<void> idle_watch(std::weak_ptr<WsStream> stream, std::shared_ptr<asio::steady_timer> timer,
                                 std::shared_ptr<clock::time_point> last, std::shared_ptr<bool> stop,
                                 std::shared_ptr<InboundRoom> room, std::chrono::milliseconds idle) {
  for (;;) {
    timer->expires_at(*last + idle);
    co_await timer->async_wait(as_result);
    if (*stop) co_return;
    if (room->full()) *last = clock::now();
    if (clock::now() >= *last + idle) {
      if (auto s = stream.lock()) s->shut();
      co_return;
    }
  }
}

// The most memory the reader keeps between messages for reading them: an ordinary frame is far smaller.
constexpr std::size_t kKeptReadBuffer = std::size_t{64} << 10;

// The only reader of one connection and the only writer of its inbound queue. It reads no further while
// the queue is full.
asio::awaitable<void> ws_reader_task(std::shared_ptr<WsStream> stream, InboundSender queue,
                                     std::shared_ptr<InboundRoom> room, InboundNotify notify,
                                     ConnectionClosedFlag closed, std::uint64_t connection,
                                     std::shared_ptr<std::atomic<bool>> ended, std::chrono::milliseconds idle) {
  auto ex = co_await asio::this_coro::executor;
  auto last = std::make_shared<clock::time_point>(clock::now());
  auto stop = std::make_shared<bool>(false);
  auto timer = std::make_shared<asio::steady_timer>(ex);
  stream->set_control_observer([last] { *last = clock::now(); });
  asio::co_spawn(ex, idle_watch(stream, timer, last, stop, room, idle), asio::detached);
  // One buffer takes every message, emptied before the reader waits for the next; after one larger than
  // kKeptReadBuffer its memory goes back.
  boost::beast::flat_buffer buffer;
  for (;;) {
    buffer.clear();
    if (buffer.capacity() > kKeptReadBuffer) buffer.shrink_to_fit();
    if (room->full()) {
      co_await room->wait_for_room();
      *last = clock::now();
    }
    if (room->gone()) break;
    const WsStream::Read got = co_await stream->read(buffer);
    if (got.ec) break;  // close message, read error, end of stream, or the idle limit shut the socket
    *last = clock::now();
    if (got.text) continue;  // text is never decoded
    const auto data = buffer.cdata();
    auto frame =
        decode_inbound_frame({static_cast<const std::uint8_t*>(data.data()), data.size()});
    if (!frame) continue;  // not a frame: dropped without a trace
    if (queue.send(std::move(*frame))) break;  // the transport let go of this connection's queue
    room->queued(data.size());
    notify.notify();
  }
  *stop = true;
  timer->cancel();
  ended->store(true);
  closed.close_connection(connection);
  notify.notify();
  // `queue` goes with this frame: the transport's recv drains what is left, then sees the end.
}

// The write half of the current connection under the writer lock, which orders sends, pings and the swap
// in reconnect.
struct WriterCell {
  AsyncLock lock;
  std::shared_ptr<WsStream> write_half;
};

// Pings every interval, the first at once; ticks missed while the thread was busy follow one another.
asio::awaitable<void> ws_keepalive_task(std::weak_ptr<WriterCell> cell, ConnectionClosedFlag closed,
                                        InboundNotify notify, std::chrono::milliseconds interval) {
  asio::steady_timer tick(co_await asio::this_coro::executor);
  auto next = clock::now();
  for (;;) {
    tick.expires_at(next);
    co_await tick.async_wait(as_result);
    next += interval;
    auto writer = cell.lock();
    if (!writer) co_return;  // the transport is gone
    if (closed.is_set()) continue;
    auto guard = co_await writer->lock.lock();
    if (!writer->write_half) {
      closed.set();
      notify.notify();
      continue;
    }
    auto stream = writer->write_half;
    const error_code ec = co_await stream->ping();
    if (ec) {
      closed.set();
      notify.notify();
    }
  }
}

// The write of one message runs as its own operation, out of reach of the caller's cancellation, so a
// command that is cancelled never leaves half a frame on the wire.
asio::awaitable<error_code> write_whole(std::shared_ptr<WsStream> stream, std::vector<std::uint8_t> bytes) {
  co_return co_await stream->write_binary(bytes);
}

class WsTransport final : public ServerTransport {
 public:
  WsTransport(asio::any_io_executor ex, std::string url, std::optional<WsConnection> connection,
              ConnectionClosedFlag closed, InboundNotify notify, WsLinkOptions options)
      : ex_(std::move(ex)),
        url_(std::move(url)),
        writer_(std::make_shared<WriterCell>()),
        closed_(std::move(closed)),
        notify_(std::move(notify)),
        options_(std::move(options)) {
    if (connection) install(std::move(*connection).release());
    asio::co_spawn(ex_, ws_keepalive_task(writer_, closed_, notify_, options_.ping_interval), asio::detached);
  }
  ~WsTransport() override {
    if (room_) room_->let_go();  // a reader waiting for room ends
  }

  asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override {
    std::vector<std::uint8_t> bytes = encode_outbound_frame(frame);
    auto guard = co_await writer_->lock.lock();
    if (!writer_->write_half) {
      closed_.set();
      co_return unexpected(CoreError::transport(std::string(transport_text::kNotConnected)));
    }
    auto stream = writer_->write_half;
    if (!stream->is_open()) {
      closed_.set();
      co_return unexpected(CoreError::transport(std::string(transport_text::kAlreadyClosed)));
    }
    const error_code ec = co_await asio::co_spawn(
        ex_, write_whole(stream, std::move(bytes)),
        asio::bind_cancellation_slot(asio::cancellation_slot(), asio::use_awaitable));
    if (ec) {
      closed_.set();
      co_return unexpected(CoreError::transport(ec == asio::error::operation_aborted
                                                    ? std::string(transport_text::kAlreadyClosed)
                                                    : ws_error_text(ec)));
    }
    co_return CoreResult<void>();
  }

  asio::awaitable<std::optional<InboundFrame>> recv() override {
    auto guard = co_await inbound_lock_.lock();
    if (!inbound_) co_return std::nullopt;
    std::optional<InboundFrame> frame = co_await actor::receive(*inbound_);
    if (frame) room_->taken();
    co_return frame;
  }

  asio::awaitable<std::optional<InboundFrame>> try_recv() override {
    auto guard = co_await inbound_lock_.lock();
    if (!inbound_) co_return std::nullopt;
    std::optional<InboundFrame> frame = inbound_->try_take().item;
    if (frame) room_->taken();
    co_return frame;
  }

  bool is_closed() const override { return closed_.is_set(); }

  asio::awaitable<CoreResult<void>> reconnect() override {
    auto opened = co_await open_ws_connection(ex_, url_, closed_, notify_, options_);
    if (!opened) co_return unexpected(CoreError::transport(std::move(opened.error())));
    auto parts = std::move(*opened).release();
    {
      auto guard = co_await writer_->lock.lock();
      writer_->write_half = parts->write_half;  // the old write half goes without a close message
    }
    std::optional<InboundReceiver> old;
    std::shared_ptr<InboundRoom> old_room;
    {
      auto guard = co_await inbound_lock_.lock();
      old.swap(inbound_);
      old_room.swap(room_);
      inbound_ = std::move(parts->inbound);
      room_ = std::move(parts->room);
    }
    // Closes the old queue: its frames are discarded and its reader, even one waiting for room, can push
    // nothing more.
    if (old_room) old_room->let_go();
    old.reset();
    closed_.install_connection(parts->id, parts->ended->load());
    co_return CoreResult<void>();
  }

  asio::awaitable<void> close() override {
    std::shared_ptr<WsStream> stream;
    {
      auto guard = co_await writer_->lock.lock();
      stream = std::exchange(writer_->write_half, nullptr);
    }
    closed_.set();
    notify_.notify();
    if (stream) stream->shut();
    std::optional<InboundReceiver> old;
    std::shared_ptr<InboundRoom> old_room;
    {
      auto guard = co_await inbound_lock_.lock();
      old.swap(inbound_);
      old_room.swap(room_);
    }
    if (old_room) old_room->let_go();
  }

 private:
  void install(std::unique_ptr<WsConnection::Parts> parts) {
    writer_->write_half = std::move(parts->write_half);
    inbound_ = std::move(parts->inbound);
    room_ = std::move(parts->room);
    closed_.install_connection(parts->id, parts->ended->load());
  }

  asio::any_io_executor ex_;
  std::string url_;
  std::shared_ptr<WriterCell> writer_;  // the keepalive task holds it weakly
  ConnectionClosedFlag closed_;
  InboundNotify notify_;
  AsyncLock inbound_lock_;
  std::optional<InboundReceiver> inbound_;
  std::shared_ptr<InboundRoom> room_;  // the current connection's, beside inbound_
  WsLinkOptions options_;
};

}  // namespace

asio::awaitable<Result<WsConnection, std::string>> open_ws_connection(asio::any_io_executor io, std::string ws_url,
                                                                       ConnectionClosedFlag closed,
                                                                       InboundNotify notify, WsLinkOptions options) {
  auto target = parse_ws_url(ws_url);
  if (!target) co_return unexpected(std::move(target.error()));
  std::shared_ptr<asio::ssl::context> tls;
  if (target->tls) {
    auto made = make_tls_client_context(options.trust_roots_pem ? std::string_view(*options.trust_roots_pem)
                                                                : builtin_root_certificates_pem());
    if (!made) co_return unexpected(std::move(made.error()));
    tls = std::move(*made);
  }

  // The connect runs as its own operation so that the limit can abandon it at once; giving up closes its
  // socket, so a stalled server is never left holding a connection of ours.
  struct Attempt {
    explicit Attempt(const asio::any_io_executor& io) : wake(io) {}
    std::optional<Result<std::shared_ptr<WsStream>, std::string>> result;
    asio::steady_timer wake;
    std::shared_ptr<ConnectAbort> abort = std::make_shared<ConnectAbort>();
  };
  auto attempt = std::make_shared<Attempt>(io);
  attempt->wake.expires_after(options.connect_timeout);
  asio::co_spawn(io, connect_ws(std::move(*target), std::move(tls), attempt->abort, options.max_message_bytes),
                 [attempt](std::exception_ptr e, Result<std::shared_ptr<WsStream>, std::string> r) {
                   if (e) {
                     attempt->result.emplace(unexpected(ws_error_text(asio::error::operation_aborted)));
                   } else {
                     attempt->result.emplace(std::move(r));
                   }
                   attempt->wake.cancel();
                 });
  auto [ec] = co_await attempt->wake.async_wait(as_result);
  if (!attempt->result) {
    attempt->abort->abort();
    if (ec == asio::error::operation_aborted) {
      throw boost::system::system_error(asio::error::operation_aborted);  // the caller was cancelled
    }
    co_return unexpected(std::string(transport_text::kConnectTimedOut));
  }
  auto connected = std::move(*attempt->result);
  if (!connected) co_return unexpected(std::move(connected.error()));

  auto parts = std::make_unique<WsConnection::Parts>();
  parts->id = closed.new_connection_id();
  parts->write_half = *connected;
  parts->ended = std::make_shared<std::atomic<bool>>(false);
  auto [tx, rx] = actor::make_command_queue<InboundFrame>();
  parts->inbound.emplace(std::move(rx));
  parts->room = std::make_shared<InboundRoom>(io, options.max_queued_frames, options.max_queued_bytes);
  asio::co_spawn(io,
                 ws_reader_task(std::move(*connected), std::move(tx), parts->room, std::move(notify), std::move(closed),
                                parts->id, parts->ended, options.idle_timeout),
                 asio::detached);
  co_return WsConnection(std::move(parts));
}

std::unique_ptr<ServerTransport> new_ws_transport(asio::any_io_executor io, std::string ws_url,
                                                  std::optional<WsConnection> connection,
                                                  ConnectionClosedFlag closed, InboundNotify notify,
                                                  WsLinkOptions options) {
  return std::make_unique<WsTransport>(io, std::move(ws_url), std::move(connection), std::move(closed),
                                       std::move(notify), std::move(options));
}

}  // namespace velnor::transport
