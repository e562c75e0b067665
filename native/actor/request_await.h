#pragma once
// The coroutine form of the request step (see request.h): suspends only the calling coroutine. Cancelling
// the caller does not cancel the command: the actor still serves it and its answer is discarded.

#include <boost/asio/awaitable.hpp>

#include "native/actor/await_ready.h"
#include "native/actor/request.h"

namespace velnor::actor {

template <class V, class Cmd, class Build>
boost::asio::awaitable<Reply<V>> request(const CommandSender<Cmd>& sender, Build build) {
  auto [reply_to, reply] = make_reply_slot<Reply<V>>();
  if (auto refused = sender.send(build(std::move(reply_to)))) {
    co_return unexpected(std::string(kActorStoppedText));
  }
  co_await wait_ready(reply);
  co_return detail::settle<V>(reply.take());
}

}  // namespace velnor::actor
