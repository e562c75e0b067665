#pragma once
// A member's leaving is done only once a commit removes it. A member leaves a group by a proposal of its
// own removal, which the remaining members commit; a commit of that epoch that does not cover it (another
// member's, made before the proposal reached it, or one of ours staged before it came) moves the group on
// and leaves the proposal behind, since a proposal lives only in its epoch. Every member that queued such
// a removal keeps the leaver's leaf here, by group, with the epoch its proposal was queued in, and commits
// the removal itself once the stream is read to its end (decide_after_backlog, backlog.h): by the proposal
// while the group is still in that epoch, by a removal of its own in a later one. The one that first
// reaches the server completes the leave, and the others' commits lose to it; a commit lost waits for the
// group's next epoch.
//
// A leave is the leaf's, not the device's its credential names: a member may add a leaf that names
// another member's device, and that leaf's leaving removes that leaf alone. The device goes to the server
// as removed only when no other leaf of the group names it.
//
// Kept in the profile with the group (PendingLeave), written before the proposal's frame is acknowledged:
// a member that stops before the removal is committed completes it when it starts again. Before, the note
// lived in memory only, and when the only member that queued the proposal stopped first, the leaver stayed
// in the group for good.
//
// Threading: core actor thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

/// The member of `members` at `leaf` as a leave to note, proposed at `epoch`; none when no member holds
/// that leaf.
std::optional<PendingLeave> leave_of_leaf(const std::vector<MemberFingerprint>& members, std::uint32_t leaf,
                                          std::uint64_t epoch);

/// The devices a commit removing `leave`'s leaf names to the server as removed: its device, unless another
/// leaf of `members` (the group before that commit) names the same device, which then stays a member.
std::vector<std::string> devices_leaving_with(const std::vector<MemberFingerprint>& members, const PendingLeave& leave);

/// Notes that the leaf of `leave` proposed its own removal from `group`, an authenticated proposal this
/// device queued and will commit: kept in the profile, then in memory. A leave noted already is noted once.
/// The store's failure is the error.
boost::asio::awaitable<CoreResult<void>> note_pending_leave(CoreState& state, const std::string& group,
                                                            PendingLeave leave);

/// Takes the leaves the profile keeps into memory, as a start does.
boost::asio::awaitable<CoreResult<void>> load_pending_leaves(CoreState& state);

/// The devices to name as removed for the leaves of `group` whose proposals this device queued in `epoch`:
/// any commit of this device made in that epoch covers them (a commit takes every queued proposal with
/// it), so it names them to the server as removed too. `members` is the group before that commit.
std::vector<std::string> devices_leaving_at(CoreState& state, const std::string& group, std::uint64_t epoch,
                                            const std::vector<MemberFingerprint>& members);

/// Whether any leave waits for its commit (in any group, or in `group`).
bool has_pending_leaves(CoreState& state);
bool has_pending_leave(CoreState& state, const std::string& group);

/// Every leaf noted leaving a group that still holds the key it proposed with is removed by a commit of this
/// device (one commit each, in turn); the others are forgotten. A commit lost to another member's waits for
/// the group's next epoch; a link that ends leaves the rest to the reconnect; any other failure forgets the
/// leave. A group whose leave was committed then sends the messages it held back (send_held). Run once the
/// stream is read to its end.
boost::asio::awaitable<void> complete_pending_leaves(CoreState& state);

}  // namespace velnor::api::messaging
