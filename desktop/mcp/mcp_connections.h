#pragma once
// The open connections of one MCP listener, so that no local program can take every descriptor of the
// process by opening connections and leaving them idle: at most kMcpMaxConnections are open at once,
// each counted from its accept until its socket is closed. When they are all open, those that have
// waited longest for their requests (an eighth of the bound at a time) are closed to make room, and the
// new connections wait in the listening socket's backlog meanwhile; when every open connection is being
// answered, a new one is closed at once. When the listener stops, every connection is closed.
//
// Thread-safe: the accept loop and the connections' tasks (each on its own strand) call it. A closer is
// called without the lock held; it must only post the close to its connection's strand.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "core/transport.h"

namespace velnor::desktop {

/// The most connections one MCP listener keeps open at once; the process's descriptors that the MCP
/// server holds stay at most this plus two (the listening socket, and a connection beyond the limit
/// between its accept and its close).
inline constexpr std::size_t kMcpMaxConnections = 64;

class McpConnections {
 public:
  using Closer = std::function<void()>;

  explicit McpConnections(std::size_t limit = kMcpMaxConnections) : limit_(limit) {}

  /// Whether another connection may be taken now.
  bool has_room() const;
  /// Counts a connection just accepted; its number for the calls below.
  std::uint64_t admit();
  /// Gives the connection's closer once its task runs; a close asked for before is carried out at once.
  void attach(std::uint64_t id, Closer closer);
  /// Whether the connection has its whole request and is being answered: it is then not closed to make
  /// room. Before (reading its request) and after (its answer written) it may be.
  void set_answering(std::uint64_t id, bool answering);
  /// The connection's socket is closed: its room is free again.
  void release(std::uint64_t id);
  /// Makes room: closes the connections that have waited longest for their requests, an eighth of the
  /// bound (at least one), unless some are closing already. True when room is coming; false when every
  /// open connection is being answered.
  bool evict_longest_waiting();
  /// Closes every connection, and from now on every one that attaches (the listener has stopped).
  void close_all();
  /// Signalled each time a connection's room is freed.
  const InboundNotify& room_freed() const noexcept { return freed_; }
  std::size_t open() const;

 private:
  struct Entry {
    Closer closer;  // empty until the connection's task has attached it
    bool answering = false;
    bool closing = false;
  };

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::map<std::uint64_t, Entry> entries_;  // by number: in the order of their accepts
  std::uint64_t next_ = 0;
  bool closed_ = false;
  InboundNotify freed_;
};

}  // namespace velnor::desktop
