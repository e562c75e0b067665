#pragma once
// Resuming a stored registration in a new core, and the device's part of every reconnect.
//
// Resume loads the stored registration and the cached account state into the state, gives the engine the
// device id and the account identity, restores the approval flag, greets the server, publishes the
// attestation and fresh key packages, and repairs the choice of self group. When the server cannot be
// reached it succeeds from local state and leaves its server steps to the next reconnect.
//
// Threading: on the core actor thread, one operation at a time.

#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/api/handshake.h"
#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::device {

/// Loads the stored device id and, when there is one, the self user, the self group, the trust document
/// (merged into the one in memory), the conversation metadata, the display names and the workspaces.
/// None when no device id is stored. A storage error ends it; what was loaded before stays.
boost::asio::awaitable<CoreResult<std::optional<std::string>>> load_device_state(CoreState& state);

/// load_device_state, reached by its own command: no flag is set and the engine is not told anything.
boost::asio::awaitable<CoreResult<std::optional<std::string>>> cached_profile(CoreState& state);

/// The whole resume; none when the device never registered. A transport failure of the greeting is no
/// error: resume then ends with the device id and the next reconnect runs the self-group repair.
boost::asio::awaitable<CoreResult<std::optional<std::string>>> resume(CoreState& state);

/// Repairs the device's choice of self group: keeps a self group in use, else switches to the largest
/// local "self:" group made only of the account's attested own devices, else founds one when the server
/// lists this device as approved. Never fails; every failure is dropped.
boost::asio::awaitable<void> resume_device(CoreState& state);

/// A copy of the pending approval requests, oldest first.
std::vector<ApprovalRequestRecord> pending_approvals(const CoreState& state);

}  // namespace velnor::api::device
