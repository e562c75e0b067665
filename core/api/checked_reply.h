#pragma once
// Requests whose reply carries an `error` field (the workspace, organisation and notification requests):
// the reply kind ends the wait (request.h) and a non-empty `error` fails the operation with exactly that
// text, the rest of the reply dropped. Replies of these kinds name no workspace or user the request
// named, so the first one of the awaited kind is the answer.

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

/// Sends `request` and waits for a `Reply`; the reply, once its `error` is empty.
template <class Reply>
boost::asio::awaitable<CoreResult<Reply>> request_checked(CoreState& state, proto::ClientFrame request,
                                                          std::string_view label) {
  auto reply = co_await request_reply(state, std::move(request), label, match_kind<Reply>);
  if (!reply) co_return unexpected(std::move(reply).error());
  if (!reply->error.empty()) co_return unexpected(CoreError::other(std::move(reply->error)));
  co_return std::move(*reply);
}

/// Sends `request` and waits for a `Reply` whose only field is `error`.
template <class Reply>
boost::asio::awaitable<CoreResult<void>> request_acknowledged(CoreState& state, proto::ClientFrame request,
                                                              std::string_view label) {
  auto reply = co_await request_reply(state, std::move(request), label, match_kind<Reply>);
  if (!reply) co_return unexpected(std::move(reply).error());
  CoreResult<void> done = reply_error_result(std::move(reply->error));
  co_return done;
}

}  // namespace velnor::api
