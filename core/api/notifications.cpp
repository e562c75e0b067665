/*
 * The two push operations wrap a typed request in a client frame and wait for the reply type named
 * in the template argument. The settings sync goes through early exits on local state first, then
 * exports the settings and hands them to the sender for the own-devices group.
 */
#include "core/api/notifications.h"

#include <optional>
#include <utility>

#include "core/api/checked_reply.h"
#include "core/api/local_state.h"
#include "core/api/self_group_content.h"
#include "core/api/settings_ops.h"
#include "core/content/wire_content.h"

namespace velnor::api::notifications {

// Requests are built into locals and results awaited into locals before they are returned: GCC 12
// destroys the temporaries of a co_await expression's operands twice.

Op<void> register_push_token(CoreState& state, std::string platform, std::string token) {
  proto::ClientFrame request = client_frame(proto::RegisterPushTokenRequest{std::move(platform), std::move(token)});
  auto done = co_await request_acknowledged<proto::PushTokenRegistered>(state, std::move(request),
                                                                        "register push token");
  co_return done;
}

Op<void> test_push(CoreState& state) {
  proto::ClientFrame request = client_frame(proto::TestPushRequest{});
  auto done = co_await request_acknowledged<proto::TestPushResult>(state, std::move(request), "test push");
  co_return done;
}

Op<void> sync_settings(CoreState& state) {
  std::optional<std::string> self_group = state.self_group_id.get();
  if (!self_group) co_return CoreResult<void>{};
  // Compared inside the accessor, on the held settings. This comes before the device id check, so
  // a device with untouched settings and no id succeeds instead of failing as unauthorized.
  const bool untouched = state.user_settings.with(
      [](const UserSettings& current) { return user_settings_equal(current, default_user_settings()); });
  if (untouched) co_return CoreResult<void>{};
  std::optional<std::string> device = core_device_id(state);
  if (!device) co_return unexpected(CoreError::unauthorized());

  WireContent content;
  // Nothing is awaited between the comparison and this export, so no other coroutine on the actor
  // thread runs in between.
  content.settings_sync = core_export_user_settings(state);
  auto sent = co_await send_self_group_content(state, std::move(*self_group), std::move(*device),
                                               build_wire_content(content));
  co_return sent;
}

}  // namespace velnor::api::notifications
