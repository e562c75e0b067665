#pragma once
// The self group: the MLS group of the account's own devices, which carries what they tell each other
// (settings, trust document, account identity). Its id is "self:" and a random 128-bit value in
// hexadecimal, kept in the state, under the meta key "self_group" and in the conversation list.
//
// Threading: on the core actor thread, one operation at a time; the engine lock is held for single calls.

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::device {

inline constexpr std::string_view kSelfGroupPrefix = "self:";
/// A device of this platform does not count when the devices decide which of them fills the self group.
inline constexpr std::string_view kUnsecuredWebPlatform = "web-unsecured";

/// Makes a new group of this device alone and makes it this device's self group (state, conversation
/// list, meta key). An engine failure stores nothing; a store failure leaves the new id in the state.
boost::asio::awaitable<CoreResult<std::string>> create_self_group(CoreState& state);

/// Adds to the self group the approved devices of `devices` that are missing from it and whose
/// attestation proves them the account's own, then, when any was added, sends the settings, the trust
/// document and the account identity to the group. A group of fewer than two members is filled only by
/// the device whose id sorts first among the approved ones. Never fails; every failure is dropped.
boost::asio::awaitable<void> reconcile_self_group(CoreState& state, std::vector<proto::DeviceInfo> devices,
                                                  bool self_groups_known);

/// Sends the account identity secret to the self group (nothing to send without a self group). Withheld,
/// with one diagnostic line, while the group holds a device that is neither an own device nor one the
/// user approved under the key it attests with.
boost::asio::awaitable<CoreResult<void>> provision_identity(CoreState& state);

}  // namespace velnor::api::device
