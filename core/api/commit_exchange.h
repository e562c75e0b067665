#pragma once
// The commit exchange: a commit this device made goes to the server, which accepts it (the group moves to
// the next epoch) or rejects it (it stays where it was); the engine keeps the commit staged until then.
//
// A commit is recorded as in flight, in memory and in the store, in the same write that stages it, and
// stays so until its verdict is applied (and its Welcome, for an add, is sent). When the link ends first,
// or the program stops, the record stays, and the next reconnect or start resolves it: the same commit is
// sent again and its verdict awaited. Accepted, it is merged. Rejected because the group has moved on past
// its epoch, the server applied a commit of that epoch, ours (its verdict lost) or another member's, and
// the device's stream tells which, in the server's order: another member's commit of that epoch first, it
// lost and is dropped; a frame of a later epoch first, it held and is merged. A server may send the
// backlog after the verdict, so a commit that what has arrived does not decide stays staged: the first
// frame of its group that tells decides it, and a stream read to its end with nothing of the sort holds
// it (no other member's commit of its epoch was on the way). Any other rejection drops it. A verdict that
// arrives after its wait ended (the command was cancelled) settles the commit the same way when it is
// applied as a push. A
// merged commit that added devices sends them their Welcome under a client tag of its own and stays
// recorded, merged, until the server's MessageSent for that tag says the Welcome reached it; every
// reconnect or start before then sends the Welcome again (a device that already joined passes the copy
// over).
//
// Threading: core actor thread.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::device {

/// What a commit-making engine call gives: the commit and, for an add, the Welcome of the added devices.
struct StagedCommit {
  MlsBytes commit;
  MlsBytes welcome;
};
/// An engine call that makes and stages a commit (add_member, remove_member, commit_proposals, …).
using MakeCommit = std::function<CoreResult<StagedCommit>(MlsEngine&)>;

/// Applies the frames that have already arrived (apply_arrived_frames, backlog.h), then makes a commit of
/// `group_id` with `make` and records it as in flight in the same write of the store, then exchanges it as
/// send_commit does. A failure of `make` or of the record leaves nothing staged. `make` reads the group as
/// those frames left it.
boost::asio::awaitable<CoreResult<bool>> make_and_send_commit(CoreState& state, std::string group_id, MakeCommit make,
                                                              std::vector<std::string> added,
                                                              std::vector<std::string> removed);

/// Sends a commit of `group_id` and awaits the server's verdict on that group; merges the pending commit
/// when accepted (true), clears it when rejected (false). A rejection "not_authorized" fails with
/// kNotAuthorizedText. A failed send or wait leaves the pending commit staged and in flight for the
/// reconnect to resolve; a failed epoch read sends nothing. `welcome`, when not empty, goes to the added
/// devices once the commit is merged.
boost::asio::awaitable<CoreResult<bool>> send_commit(CoreState& state, std::string group_id, MlsBytes commit,
                                                     std::vector<std::string> added,
                                                     std::vector<std::string> removed, MlsBytes welcome = {});

/// Resolves every commit in flight, one after the other, as the header says. A link that ends again
/// leaves the rest for the next reconnect; other failures drop the record.
boost::asio::awaitable<void> resolve_commits_in_flight(CoreState& state);

/// Whether `frame` decides a commit the stream is deciding (above): another member's commit of its group
/// made at that commit's epoch, or a frame of its group of a later epoch. Such a frame is applied alone,
/// after decide_commit_by_frame.
bool decides_commit_in_flight(CoreState& state, const InboundFrame& frame);

/// Before `frame` is applied: settles the commit of its group that the stream is deciding, when the
/// frame tells (decides_commit_in_flight): dropped when another member's commit of its epoch comes first,
/// merged (and its Welcome sent) when a frame of a later epoch does.
boost::asio::awaitable<void> decide_commit_by_frame(CoreState& state, const InboundFrame& frame);

/// When the stream is read to its end (nothing stashed, nothing more arrived on an open link): the
/// server's backlog held no other member's commit of their epochs, so every commit the stream was
/// deciding is the one the server applied, and is merged. A frame that has arrived is stashed, for the
/// next poll, and nothing is decided. Run by an event poll that finds nothing to read, and at the end of
/// the start and of the reconnect, whose requests meanwhile gave the backlog time to come.
boost::asio::awaitable<void> hold_undecided_commits(CoreState& state);

/// Takes the commits in flight the store kept (a program that stopped with commits in flight) into the
/// core state, for resolve_commits_in_flight.
boost::asio::awaitable<CoreResult<void>> load_commits_in_flight(CoreState& state);

/// The epoch an MLS message names in its clear header (RFC 9420, section 6: the protocol version and the
/// wire format, then, for a PublicMessage or a PrivateMessage, the group id as a variable-length vector and
/// the epoch); none for another wire format or bytes too short. The envelope's epoch is only the sender's
/// word for a commit: an application message goes with 0 there.
std::optional<std::uint64_t> mls_header_epoch(std::span<const std::uint8_t> bytes);

/// The prefix of the client tag a merged commit's Welcome goes under; no other send uses it.
inline constexpr std::string_view kWelcomeTagPrefix = "welcome:";

/// A MessageSent's `client_tag`: when it is the tag of a merged commit's Welcome, the Welcome reached the
/// server and the commit's record is forgotten, in memory and in the store. Any other tag changes nothing.
boost::asio::awaitable<void> confirm_welcome(CoreState& state, const std::string& client_tag);

/// A CommitAccepted or CommitRejected that no wait took: settles the commit in flight of its group, if
/// any (an accepted one is merged, a rejected one dropped). Other payloads change nothing.
boost::asio::awaitable<void> apply_late_verdict(CoreState& state, const proto::Payload& payload);

}  // namespace velnor::api::device
