#pragma once
// A member's leaving is done only once a commit removes it. A member leaves a group by a proposal of its
// own removal, which the remaining members commit; a commit of that epoch that does not cover it (another
// member's, made before the proposal reached it, or one of ours staged before it came) moves the group on
// and leaves the proposal behind, since a proposal lives only in its epoch. Every member that queued such
// a removal keeps the leaver's leaf here, by group, and commits the removal itself in the next epoch;
// the one that first reaches the server completes the leave, and the others' commits lose to it.
//
// A leave is the leaf's, not the device's its credential names: a member may add a leaf that names
// another member's device, and that leaf's leaving removes that leaf alone. The device goes to the server
// as removed only when no other leaf of the group names it.
//
// Kept in memory only: the stored formats stay as they are, and a member that stops before the removal
// is committed leaves it to the others that queued the proposal.
//
// Threading: core actor thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// The member of `members` at `leaf` as a leave to note; none when no member holds that leaf.
std::optional<PendingLeave> leave_of_leaf(const std::vector<MemberFingerprint>& members, std::uint32_t leaf);

/// The devices a commit removing `leave`'s leaf names to the server as removed: its device, unless another
/// leaf of `members` (the group before that commit) names the same device, which then stays a member.
std::vector<std::string> devices_leaving_with(const std::vector<MemberFingerprint>& members, const PendingLeave& leave);

/// Notes that the leaf of `leave` proposed its own removal from `group`, an authenticated proposal this
/// device queued and will commit. A leave noted already is noted once.
void note_pending_leave(CoreState& state, const std::string& group, PendingLeave leave);

/// Once `group` moved to a new epoch: every leaf noted leaving it that still holds the key it proposed
/// with is removed by a commit of this device (one commit each, in turn); the others are forgotten. A
/// commit lost to another member's waits for the next epoch; any other failure forgets the leave.
boost::asio::awaitable<void> complete_pending_leaves(CoreState& state, const std::string& group);

}  // namespace velnor::api::messaging
