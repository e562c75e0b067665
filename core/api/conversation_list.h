#pragma once
// The conversation list: brings the local picture of the user's conversations in line with the server's.
// One call takes the user's id, role, display names, profiles and per-workspace profiles from the list,
// records every listed conversation (store order, cache and store), repairs the group membership the server
// reports as out of date, reconciles the user's own devices once per core, and makes sure each workspace
// has the user's personal channel ("me:"), finding it on the server or creating it.
//
// Repairs are checked here rather than taken on the server's word: a device the list says is missing is
// added only when its attestation names a member of that conversation (other devices are skipped with one
// diagnostic line), and an evicted device is removed only when both it and this device are members.
//
// The find of a personal channel is answered only by a ConversationMeta of kind "personal" in the asked
// workspace, or by the empty one (none exists); any other stays in the stash, in place, and is applied
// later as the push it is.
//
// Threading: on the core actor thread, one operation at a time; every lock is held for one read or one
// replacement, the engine lock around the two membership questions of one device and around group
// creation, never across a wait.

#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/conv_meta.h"
#include "core/core_error.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::conversations {

inline constexpr std::string_view kListConversationsLabel = "list conversations";
inline constexpr std::string_view kFindPersonalChannelLabel = "find personal channel";
inline constexpr std::string_view kPersonalKind = "personal";
inline constexpr std::string_view kPersonalChannelsInComplianceMode =
    "personal channels are encrypted and disabled in compliance mode (S32)";

/// Asks the server for the conversation list (request 11) and applies it as described above. Gives the
/// records of the listed conversations in the server's order, then those of the personal channels this
/// call found or created, in workspace order. A failed send, a refusal, the end of the link and a store
/// failure while the names or the listed conversations are written end it; the device repairs and the
/// personal channels never do. Work done before a failure stays.
boost::asio::awaitable<CoreResult<std::vector<ConvMeta>>> list_conversations(CoreState& state);

/// Whether `meta` answers the find of the personal channel of `workspace_id` (never blank): its id is
/// empty, or it is a "personal" conversation that is not server-visible and whose workspace
/// (workspace_or_default) is `workspace_id`.
bool answers_personal_find(const proto::ConversationMeta& meta, std::string_view workspace_id);

/// The id of the user's personal channel in `workspace_id`: the one the server knows (request 110), recorded
/// and stored, or a new "me:" conversation of this device alone, announced, stored with the user as its
/// only member and owner, and given the user's other devices. Refused in compliance mode. A failure
/// leaves what was done before it (a group, a stored id without a record).
boost::asio::awaitable<CoreResult<std::string>> find_or_create_personal_channel(CoreState& state,
                                                                                std::string workspace_id);

}  // namespace velnor::api::conversations
