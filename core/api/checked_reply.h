#pragma once
// Requests whose reply carries an `error` field (the workspace, organisation and notification requests):
// the reply kind ends the wait (request.h) and a non-empty `error` fails the operation with exactly that
// text, the rest of the reply dropped. A reply that echoes the workspace or user the request named is
// matched on it (names_another): one that names another target is not the answer and stays in the stash,
// in place, for whoever reads it later; other replies are the first of the awaited kind.

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/awaitable.hpp>

#include "core/api/request.h"

namespace velnor::api {

/// One client frame holding `body`.
template <class Body>
proto::ClientFrame client_frame(Body body) {
  proto::ClientFrame frame;
  frame.request.emplace(std::move(body));
  return frame;
}

/// Success for an empty `error`, else CoreError::Other holding the text unchanged.
inline CoreResult<void> reply_error_result(std::string error) {
  if (error.empty()) return {};
  return unexpected(CoreError::other(std::move(error)));
}

/// True when an id a reply carries (`named`) names another target than the one the request named
/// (`asked`). An empty id names nothing, and a request that named nothing is answered by any reply.
inline bool names_another(std::string_view named, std::string_view asked) {
  return !asked.empty() && !named.empty() && named != asked;
}

/// A matcher of `Reply` frames that `fits` accepts; `fits` sees the reply message.
template <class Reply, class Fits>
auto match_kind_if(Fits fits) {
  return [fits = std::move(fits)](const proto::Payload& p) -> std::optional<Reply> {
    const Reply* m = p.get_if<Reply>();
    if (m == nullptr || !fits(*m)) return std::nullopt;
    return *m;
  };
}

/// Sends `request` and waits for a `Reply` that `match` accepts (by default the first `Reply`); the reply,
/// once its `error` is empty.
template <class Reply, class Matcher = decltype(&match_kind<Reply>)>
boost::asio::awaitable<CoreResult<Reply>> request_checked(CoreState& state, proto::ClientFrame request,
                                                          std::string_view label,
                                                          Matcher match = &match_kind<Reply>) {
  auto reply = co_await request_reply(state, std::move(request), label, std::move(match));
  if (!reply) co_return unexpected(std::move(reply).error());
  if (!reply->error.empty()) co_return unexpected(CoreError::other(std::move(reply->error)));
  co_return std::move(*reply);
}

/// Sends `request` and waits for a `Reply` whose only field is `error`.
template <class Reply, class Matcher = decltype(&match_kind<Reply>)>
boost::asio::awaitable<CoreResult<void>> request_acknowledged(CoreState& state, proto::ClientFrame request,
                                                              std::string_view label,
                                                              Matcher match = &match_kind<Reply>) {
  auto reply = co_await request_reply(state, std::move(request), label, std::move(match));
  if (!reply) co_return unexpected(std::move(reply).error());
  CoreResult<void> done = reply_error_result(std::move(reply->error));
  co_return done;
}

}  // namespace velnor::api
