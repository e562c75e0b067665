#pragma once
// The in-process front door: a ServerTransport joined to a Router without sockets. Client frames are
// encoded and handed to the router as the bytes of one binary message; the router's frames are decoded
// on arrival as the WebSocket reader decodes them (a frame that fails to decode is dropped).
//
// The test drives delivery: by default the router's frames reach the transport's inbound queue at once;
// after hold_delivery(true) they wait in flight until deliver() hands them over. drop() ends the
// connection as a lost socket would; reconnect() opens a new one, whose hello resumes the device.
//
// The transport's operations run on the executor it was given (the core actor's, or the test's); the
// router may hand it frames from any thread, and each arrival signals the InboundNotify.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>

#include <boost/asio/any_io_executor.hpp>

#include "core/transport.h"
#include "testing/server/router.h"

namespace velnor::test_server {

class InProcessTransport final : public ServerTransport {
 public:
  /// Opens a connection to `router` at once unless `connected` is false.
  InProcessTransport(Router& router, boost::asio::any_io_executor executor, InboundNotify notify = {},
                     bool connected = true);
  ~InProcessTransport() override;
  InProcessTransport(const InProcessTransport&) = delete;
  InProcessTransport& operator=(const InProcessTransport&) = delete;

  // The test's controls; safe from any thread.
  /// While held, arriving frames wait in flight instead of reaching the inbound queue.
  void hold_delivery(bool hold);
  /// Hands up to `count` frames in flight to the inbound queue, oldest first; returns how many.
  std::size_t deliver(std::size_t count = std::numeric_limits<std::size_t>::max());
  std::size_t in_flight() const;
  /// Frames in the inbound queue, not yet taken.
  std::size_t queued() const;
  /// Ends the connection: the router sees it close, frames in flight are lost, queued ones stay readable.
  void drop();

  boost::asio::awaitable<CoreResult<void>> send(proto::ClientFrame frame) override;
  boost::asio::awaitable<std::optional<InboundFrame>> recv() override;
  boost::asio::awaitable<std::optional<InboundFrame>> try_recv() override;
  bool is_closed() const override;
  /// Ends the current connection (its queued and in-flight frames are discarded) and opens a new one.
  boost::asio::awaitable<CoreResult<void>> reconnect() override;
  /// Ends the current connection; its queued and in-flight frames are discarded.
  boost::asio::awaitable<void> close() override;

  struct Shared;

 private:
  void open();

  Router& router_;
  std::shared_ptr<Shared> shared_;
};

}  // namespace velnor::test_server
