#pragma once
// Push registration and the settings sync. The push operations are one request and one reply each
// (checked_reply.h). The settings sync sends the user's settings document to the user's other devices:
// encrypted for the own-devices group, as an ordinary application message, no reply awaited; each
// receiving device merges it register by register.
//
// A push token is a value of the run time: it is stored nowhere and never written to a diagnostic line.
//
// Threading: on the core actor thread, one operation at a time.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor::api::notifications {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

/// Registers this device's push token with the server; neither value is checked or interpreted.
Op<void> register_push_token(CoreState& state, std::string platform, std::string token);
/// Asks the server for a test push.
Op<void> test_push(CoreState& state);

/// Sends the current settings to the own-devices group. Succeeds without sending anything when there is
/// no such group yet or when the settings are still the starting document in every register; fails with
/// "unauthorized" before the device has an id, with the engine's error when it cannot encrypt, and with
/// the send's error otherwise.
Op<void> sync_settings(CoreState& state);

}  // namespace velnor::api::notifications
