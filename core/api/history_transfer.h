#pragma once
// History of the Secure conversations moving between the account's own devices. A device asks: the
// server's message backup first, and only when that brings nothing back a history request to the own
// devices. A device sends: one history bundle per conversation that both it and the target device are
// members of. Requests and bundles are application messages of the own-devices group, so only the
// account's devices read them; the receiving side is inbound processing (inbound.h).
//
// Threading: core actor thread, one operation at a time; the engine lock is held for one call at a time.

#include <cstdint>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// Restores `conv` (or every conversation) from the server's backup; when that restores nothing, asks
/// the own devices (after refreshing them, for a request of every conversation). Without an own-devices
/// group: success, nothing sent; without a device id: Unauthorized.
boost::asio::awaitable<CoreResult<void>> request_history(CoreState& state, std::optional<std::string> conv);

/// Sends the target device the history of every conversation they share: send_history_bundles for all.
boost::asio::awaitable<CoreResult<void>> transfer_history(CoreState& state, std::string target_device,
                                                          std::uint32_t max_per_conv, std::int64_t since_ms);

/// One bundle per stored Secure conversation that this device and `target_device` are both members of
/// (only `conv`, when given): its newest `max_per_conv` messages (all for 0), less those sent before
/// `since_ms` (when above 0); a conversation left with none sends nothing. Failures of single
/// conversations are skipped. Without an own-devices group: success, nothing sent; without a device id:
/// Unauthorized.
boost::asio::awaitable<CoreResult<void>> send_history_bundles(CoreState& state, std::optional<std::string> conv,
                                                              std::string target_device, std::int64_t since_ms,
                                                              std::uint32_t max_per_conv);

}  // namespace velnor::api::messaging
