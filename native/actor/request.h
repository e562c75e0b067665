#pragma once
// The caller's side of one command: make a reply slot, build the command around its sending half, push the
// command, wait for the answer. Every command in the program is sent through one of these two functions
// (the blocking one for plain threads, request_await.h for coroutines). Neither sets a time limit: the
// actor's own limit bounds the wait.

#include <optional>
#include <string>
#include <utility>

#include "base/result.h"
#include "native/actor/command_queue.h"
#include "native/actor/reply_slot.h"
#include "native/actor/road_texts.h"

namespace velnor::actor {

/// What a reply slot carries: the command's value, or the error text the core produced.
template <class V>
using Reply = Result<V, std::string>;

/// The sending half a command carries.
template <class V>
using ReplyTo = ReplySender<Reply<V>>;

/// The sender kept by the shell, or the "no server configured" text when it holds none.
template <class Cmd>
Result<CommandSender<Cmd>, std::string> sender_or_error(const std::optional<CommandSender<Cmd>>& held) {
  if (!held) return unexpected(std::string(kNoServerConfiguredText));
  return *held;
}

namespace detail {
template <class V>
Reply<V> settle(std::optional<Reply<V>> got) {
  if (!got) return unexpected(std::string(kReplyDroppedText));
  return std::move(*got);
}
}  // namespace detail

/// Sends the command `build(reply_to)` and blocks the calling thread until it is answered. `build` takes the
/// ReplyTo<V> by value and returns the command. Returns the reply as the core gave it, "core actor stopped"
/// when the queue is closed, or "core command timed out or the core actor stopped" when the command was
/// dropped unanswered.
template <class V, class Cmd, class Build>
Reply<V> request_blocking(const CommandSender<Cmd>& sender, Build&& build) {
  auto [reply_to, reply] = make_reply_slot<Reply<V>>();
  if (auto refused = sender.send(std::forward<Build>(build)(std::move(reply_to)))) {
    return unexpected(std::string(kActorStoppedText));  // `refused` releases the command here
  }
  return detail::settle<V>(reply.wait());
}

}  // namespace velnor::actor
