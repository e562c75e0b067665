#pragma once
// The inbound group messages that change this device's groups rather than carry content: a Welcome joins
// a group, a commit moves one to its next epoch, a proposal waits to be committed. Besides the engine this
// keeps the group of the account's own devices current (adopting a "self:" group only once its other
// members prove to be own devices, with the account key while this device holds it), forgets a "self:"
// group that removed this device, leaves superfluous ones and any that would displace the own-devices
// group, commits removals others proposed, and records the devices a commit added and removed, as the
// group's membership before and after it tells, for the interface.
//
// Each step's failures are swallowed unless stated; the errors returned are those of the store writes
// that adopt a group. Threading: core actor thread, inside the one inbound operation.

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::messaging {

/// Joins the Welcome's group, then applies the commits and proposals of that group that came before it
/// (kept by apply_commit and apply_proposal), in the order they came, but none of an epoch before the one
/// joined.
boost::asio::awaitable<CoreResult<void>> apply_welcome(CoreState& state, const proto::MlsMessage& message);
/// Moves the group to its next epoch. A commit of a group this device does not hold yet, or holds at an
/// earlier epoch than the commit was made in, is kept for the group's Welcome (a proposal likewise).
boost::asio::awaitable<CoreResult<void>> apply_commit(CoreState& state, const proto::MlsMessage& message);
/// Stores a proposal; a member's removal of itself (MLS authenticated that member; in the own-devices
/// group, an own device) is noted for this device to commit once the stream is read to its end
/// (pending_leaves.h). Other proposals wait for their sender's commit.
boost::asio::awaitable<CoreResult<void>> apply_proposal(CoreState& state, const proto::MlsMessage& message);

/// A "self:" group this device joined and that is not (yet) its own-devices group, once the server sent
/// its members' attestations: adopted when every other member's attestation verifies against its leaf
/// key and names the signed-in user, all with one identity key (the account key, while this device holds
/// it). An own-devices group that joins other devices is never replaced, and one of this device alone
/// only by a group proven with the account key: this device leaves the newcomer instead. A group that is
/// not adopted is left when this device has an own-devices group, listed as an ordinary conversation
/// otherwise. Other pushes change nothing.
boost::asio::awaitable<CoreResult<void>> adopt_self_group_on_attestations(CoreState& state,
                                                                          const proto::ConversationAttestations& push);

}  // namespace velnor::api::messaging
