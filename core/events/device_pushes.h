#pragma once
// The pushes about the account's own devices and about other users' device attestations. Each step is
// one row of the application of server pushes (server_push.h): none yields a message event, and the
// frame's position is recorded by the caller afterwards.

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor {

/// Appends the request to `pending_approvals`, or replaces the pending one of the same request id (so
/// that repeats cannot pile up); beyond kMaxPendingApprovals the oldest pending request is dropped. The
/// poll reports a new one.
void apply_approval_request(CoreState& state, proto::ApprovalRequest push);

/// Drops every pending request with the push's device id or request id, asks the next poll to reconcile
/// the self group when another own device was approved, and queues the resolution.
void apply_approval_resolved(CoreState& state, proto::ApprovalResolved push);

/// Marks this device approved, keeps that in the store (a store failure is one diagnostic line) and
/// raises the approved event, but only when the push names this device (or no device); an approval of
/// another device changes nothing.
boost::asio::awaitable<void> apply_device_approved(CoreState& state, proto::DeviceApproved push);

/// Replaces the group's rekey progress, or removes it when `total` is 0.
void apply_rekey_progress(CoreState& state, proto::RekeyProgress push);

/// Records the device owners of a conversation's member devices from their attestations. An entry is
/// taken as attested only when its attestation names the same device, the engine accepts it for a leaf
/// signature key that device has in the conversation's group, and its user matches; every other entry is
/// stored unattested, keeping a revocation already recorded. The stored unverified messages of that
/// conversation from each device attested so take its owner (not the signed-in user for a device that is
/// not one of the account's own), unless a leaf of the group names the device under another key. When the
/// owner records changed, the trust document event and a "trust_changed" trust change are raised. A
/// failure stops the remaining entries and is dropped.
boost::asio::awaitable<void> apply_conversation_attestations(CoreState& state, proto::ConversationAttestations push);

}  // namespace velnor
