/*
 * Asks the server about presence and reports this client's own, one request and one awaited reply
 * per call. Each function builds its frame, passes it to request_reply with the reply type it
 * expects, and hands on either the error or the part of the reply its caller needs. The three
 * settings calls share settings_exchange, since they are all answered by the same type. Nothing is
 * cached here, so every call goes to the server.
 */
#include "core/api/presence.h"

#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/request.h"

namespace velnor::api::open_channel {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

namespace {
// Reading the settings and changing one of them differ only in the request and the label. A change
// therefore returns the settings as the server's reply gives them, not an echo of the argument,
// and a caller can show the result without a second read.
boost::asio::awaitable<CoreResult<proto::PresenceSettings>> settings_exchange(CoreState& state,
                                                                             proto::ClientFrame request,
                                                                             std::string_view label) {
  auto reply = co_await request_reply(state, std::move(request), label, match_kind<proto::PresenceSettings>);
  co_return reply;
}
}  // namespace

boost::asio::awaitable<CoreResult<std::vector<std::string>>> list_presence(CoreState& state, std::string conversation) {
  proto::ClientFrame request = client_frame(proto::ListPresenceRequest{std::move(conversation)});
  auto reply = co_await request_reply(state, std::move(request), "list presence", match_kind<proto::PresenceList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->online_users);
}

// The entries are passed on as the server sent them, not matched against `users`: a caller should
// look users up by entry rather than by position, and be ready for one that is absent.
boost::asio::awaitable<CoreResult<std::vector<proto::UserPresence>>> list_user_presence(CoreState& state,
                                                                                      std::vector<std::string> users) {
  proto::ClientFrame request = client_frame(proto::ListUserPresenceRequest{std::move(users)});
  auto reply =
      co_await request_reply(state, std::move(request), "list user presence", match_kind<proto::UserPresenceList>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return std::move(reply->entries);
}

boost::asio::awaitable<CoreResult<proto::PresenceSettings>> get_presence_settings(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::GetPresenceSettingsRequest{});
  auto reply = co_await settings_exchange(state, std::move(request), "get presence settings");
  co_return reply;
}

boost::asio::awaitable<CoreResult<proto::PresenceSettings>> set_presence_mode(CoreState& state, std::string mode) {
  proto::ClientFrame request = client_frame(proto::SetPresenceModeRequest{std::move(mode)});
  auto reply = co_await settings_exchange(state, std::move(request), "set presence mode");
  co_return reply;
}

boost::asio::awaitable<CoreResult<proto::PresenceSettings>> set_away_timeout(CoreState& state, std::uint32_t minutes) {
  proto::ClientFrame request = client_frame(proto::SetAwayTimeoutRequest{minutes});
  auto reply = co_await settings_exchange(state, std::move(request), "set away timeout");
  co_return reply;
}

// Both flags travel in each report, so a caller states the two together even when only one has
// changed. The result is the reply's other_active, while a failed exchange is an error and never
// reads as false.
boost::asio::awaitable<CoreResult<bool>> self_presence(CoreState& state, bool focused, bool snoozed) {
  proto::ClientFrame request = client_frame(proto::SelfPresenceRequest{focused, snoozed});
  auto reply =
      co_await request_reply(state, std::move(request), "self presence", match_kind<proto::SelfPresenceResult>);
  if (!reply) co_return unexpected(std::move(reply).error());
  co_return reply->other_active;
}

}  // namespace velnor::api::open_channel
