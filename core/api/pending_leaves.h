#pragma once
// A member's leaving is done only once a commit removes it. A member leaves a group by a proposal of its
// own removal, which the remaining members commit; a commit of that epoch that does not cover it (another
// member's, made before the proposal reached it, or one of ours staged before it came) moves the group on
// and leaves the proposal behind, since a proposal lives only in its epoch. Every member that queued such
// a removal keeps the leaver's device here, by group, and commits the removal itself in the next epoch;
// the one that first reaches the server completes the leave, and the others' commits lose to it.
//
// Kept in memory only: the stored formats stay as they are, and a member that stops before the removal
// is committed leaves it to the others that queued the proposal.
//
// Threading: core actor thread.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// Notes that `device` proposed its own removal from `group`, an authenticated proposal this device
/// queued and will commit.
void note_pending_leave(CoreState& state, const std::string& group, const std::string& device);

/// Once `group` moved to a new epoch: every device noted leaving it that is still a member is removed
/// by a commit of this device (one commit each, in turn); those no longer members are forgotten. A
/// commit lost to another member's waits for the next epoch; any other failure forgets the leave.
boost::asio::awaitable<void> complete_pending_leaves(CoreState& state, const std::string& group);

}  // namespace velnor::api::messaging
