#pragma once
// Registration of this device with the server under the signed-in account, and the approval flag kept
// across restarts.
//
// The server answers a registration with the device id, the account's user id and whether this is the
// account's first device. The first device keeps its own identity as the account identity in the store,
// founds the self group and counts as approved at once; a later device publishes more key packages, asks
// the account's other devices for approval and stays unapproved until one of them approves it. The flag
// is kept in the profile database, so a restart keeps it.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::device {

inline constexpr std::string_view kRegistrationLabel = "registration";
/// Key packages every registration publishes, and those a later device adds before asking for approval.
inline constexpr std::uint64_t kRegistrationKeyPackages = 5;
inline constexpr std::uint64_t kAwaitingApprovalKeyPackages = 59;

/// Registers this device: greets the server, sends the auth text and the device name unchanged, and on
/// success keeps the device id, name, user id and flags in the state and the store and tells the engine
/// the device id; then publishes key packages and founds the self group (first device) or asks for
/// approval (later device), dropping the failures of those follow-ups. A reply with an error or without a
/// device id fails with "unauthorized" and changes nothing.
boost::asio::awaitable<CoreResult<std::string>> register_device(CoreState& state, std::string auth,
                                                                std::string device_name);

/// Sets this device's approval flag and stores it; the store's error, with the flag already set.
boost::asio::awaitable<CoreResult<void>> keep_device_approved(CoreState& state, bool approved);

}  // namespace velnor::api::device
