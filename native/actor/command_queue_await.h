#pragma once
// Awaiting the next command inside the actor's coroutine.

#include <optional>

#include <boost/asio/awaitable.hpp>

#include "native/actor/await_ready.h"
#include "native/actor/command_queue.h"

namespace velnor::actor {

/// The next command, or nothing once the queue has ended (no sender left and nothing queued).
template <class T>
boost::asio::awaitable<std::optional<T>> receive(CommandReceiver<T>& rx) {
  for (;;) {
    auto got = rx.try_take();
    if (got.item) co_return std::move(got.item);
    if (got.ended) co_return std::nullopt;
    co_await wait_ready(rx);
  }
}

}  // namespace velnor::actor
