#pragma once
// End-to-end-encrypted direct messages with one peer ("dm:") and with two or more ("gdm:"): each asks the
// server first whether the conversation exists and adopts it when it does; otherwise it creates the MLS
// group on this device, announces the conversation, adds every peer device that offers a key package and
// then the user's own other devices. Both are refused in compliance mode.
//
// Finding a conversation is matched on what the request named: a ConversationMeta is the answer only when
// its id is empty (the server knows none) or it is a conversation of the asked kind, in the asked
// workspace, whose members other than the user are exactly the asked ones; a server-visible id ("open:",
// "udm:") never answers for an encrypted one. Any other ConversationMeta stays in the stash, in place, and
// is applied later as the push it is.
//
// On the core actor thread; the engine lock is held for single calls, no lock across a wait.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/client_frame.h"
#include "proto/messages.h"

namespace velnor::api::conversations {

inline constexpr std::string_view kFindDmLabel = "find dm";
inline constexpr std::string_view kFindGroupDmLabel = "find group dm";

inline constexpr std::string_view kDmKind = "dm";
inline constexpr std::string_view kGroupDmKind = "gdm";

inline constexpr std::string_view kDmsInComplianceMode = "encrypted DMs are disabled in compliance mode (S32)";
inline constexpr std::string_view kGroupDmsInComplianceMode =
    "encrypted group DMs are disabled in compliance mode (S32)";
inline constexpr std::string_view kGroupDmTooSmall =
    "a Group DM needs at least 2 other users \u2014 use a DM for one peer";
/// Filled with the users, joined with ", ", none of whose devices offers a key package.
inline constexpr std::string_view kNoKeyPackageTemplate =
    "{} can't be added right now \u2014 none of their devices has an enrollment key available; they'll restock "
    "next time they open Velnor";

/// The text refusing `users` (already in the order to show) for want of a key package.
std::string no_key_package_error_text(const std::vector<std::string>& users);

/// The peers of a group DM as they are asked about, created with and named by: sorted by byte value,
/// duplicates, empty ids and `self_user` removed.
std::vector<std::string> normalise_group_members(std::vector<std::string> peers, std::string_view self_user);

/// What a find request asks for: a conversation of `kind` (none: any kind, server-visible ones included)
/// in `workspace_id` whose members other than `self_user` are exactly `others` (sorted, without
/// duplicates or the user). Before the user's id is known, the members must hold every one of `others`
/// and at most one user more.
struct FindTarget {
  std::optional<std::string> kind;
  std::vector<std::string> others;
  std::string self_user;
  std::string workspace_id;
};

/// Whether `meta` is the answer to a find request for `target` (see above): an empty id always is.
bool answers_find(const proto::ConversationMeta& meta, const FindTarget& target);

/// Reads frames until the first ConversationMeta that answers `target`; a refusal or the end of the link
/// fails it (request.h), and every other frame goes back to the stash.
boost::asio::awaitable<CoreResult<proto::ConversationMeta>> await_found(CoreState& state, std::string_view label,
                                                                        const FindTarget& target);
/// Sends `request` (its failure is returned before anything is read) and waits as await_found.
boost::asio::awaitable<CoreResult<proto::ConversationMeta>> find_conversation(CoreState& state,
                                                                              proto::ClientFrame request,
                                                                              std::string_view label,
                                                                              const FindTarget& target);

/// Takes a conversation the server found: records its id in the local order (keeping an earlier place)
/// and caches and stores its metadata; gives its id.
boost::asio::awaitable<CoreResult<std::string>> adopt_found_conversation(CoreState& state,
                                                                         proto::ConversationMeta meta);

/// The DM with `peer` in `workspace_id`: the existing one, or a new one holding every device of the peer
/// that offers a key package. A peer without any device is NotFound; a peer none of whose devices offers
/// a key package is refused before anything is created.
boost::asio::awaitable<CoreResult<std::string>> open_dm(CoreState& state, std::string peer, std::string workspace_id);

/// The group DM with `peers` (normalise_group_members) in `workspace_id`: the existing one, or a new one
/// named by the members joined with ", ". At least two other users; every one of them needs a device that
/// offers a key package, else nothing is created. A refused or interrupted find counts as no group DM.
boost::asio::awaitable<CoreResult<std::string>> open_group_dm(CoreState& state, std::vector<std::string> peers,
                                                              std::string workspace_id);

}  // namespace velnor::api::conversations
