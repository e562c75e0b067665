#include "desktop/mcp/mcp_connections.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace velnor::desktop {

bool McpConnections::has_room() const {
  std::lock_guard lock(mutex_);
  return entries_.size() < limit_;
}

std::size_t McpConnections::open() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

std::uint64_t McpConnections::admit() {
  std::lock_guard lock(mutex_);
  const std::uint64_t id = next_++;
  entries_.emplace(id, Entry{{}, false, closed_});
  return id;
}

void McpConnections::attach(std::uint64_t id, Closer closer) {
  bool close_now = false;
  {
    std::lock_guard lock(mutex_);
    const auto it = entries_.find(id);
    if (it == entries_.end()) return;
    close_now = it->second.closing;
    if (!close_now) it->second.closer = closer;
  }
  if (close_now) closer();
}

void McpConnections::set_answering(std::uint64_t id, bool answering) {
  std::lock_guard lock(mutex_);
  if (const auto it = entries_.find(id); it != entries_.end()) it->second.answering = answering;
}

void McpConnections::release(std::uint64_t id) {
  {
    std::lock_guard lock(mutex_);
    entries_.erase(id);
  }
  freed_.notify();
}

bool McpConnections::evict_longest_waiting() {
  std::vector<Closer> closers;
  {
    std::lock_guard lock(mutex_);
    // Those closing already free their room soon: none is closed for the same room again.
    for (const auto& [id, entry] : entries_)
      if (entry.closing) return true;
    // An eighth of the room at a time, so that a flood of idle connections is let through in few steps.
    const std::size_t batch = std::max<std::size_t>(1, limit_ / 8);
    std::size_t picked = 0;
    for (auto& [id, entry] : entries_) {
      if (picked == batch) break;
      if (entry.answering) continue;
      entry.closing = true;
      ++picked;
      if (entry.closer) closers.push_back(entry.closer);  // else it closes as its task attaches
    }
    if (picked == 0) return false;
  }
  for (const auto& close : closers) close();
  return true;
}

void McpConnections::close_all() {
  std::vector<Closer> closers;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (auto& [id, entry] : entries_) {
      entry.closing = true;
      if (entry.closer) closers.push_back(entry.closer);
    }
  }
  for (const auto& close : closers) close();
}

}  // namespace velnor::desktop
