#pragma once
// Approving a new device of the account from this one, and bringing the self group up to date with the
// account's device list.
//
// A pending request is admitted only when the device's key package carries an attestation that verifies
// and names the signed-in user and the identity fingerprint the request showed; a device already in the
// self group only when its attested owner record carries that fingerprint. Anything else is refused with
// "device attestation failed verification (DN38)".
//
// Threading: on the core actor thread, one operation at a time.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::device {

/// Takes the pending request `request_id` out of the list ("not found" when none), adds its device to
/// the self group (founding the group when there is none), stores the request's fingerprint as verified,
/// tells the server the device is approved, sends it the settings, the trust document and the account
/// identity, adds it to this device's conversations and answers the request. The failures of the steps
/// after the verification mark are dropped, except the answer's: it is the result.
boost::asio::awaitable<CoreResult<void>> approve(CoreState& state, std::string request_id);

/// Reconciles the self group with the account's device list (an empty one when it cannot be read).
boost::asio::awaitable<void> sync_own_devices(CoreState& state);

}  // namespace velnor::api::device
