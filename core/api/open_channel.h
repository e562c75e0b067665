#pragma once
// Open channels: channels the server can read (ids beginning "open:"), whose membership, settings,
// moderation, pins and history the server keeps. Each operation sends one request and, except create and
// join, waits for the one reply that answers it (open_channel_replies.h says which frame that is); a
// reply's non-empty `error` fails the operation with exactly that text. No operation checks its
// arguments: the server decides and answers with `error` or a refusal. The core keeps the conversation
// id in its order and, for a channel it has loaded, the cached and stored ConvMeta, which rename,
// transfer and the decoration settings bring in line with what the server confirmed.
//
// Threading: on the core actor thread, one operation at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/conv_meta.h"
#include "core/core_error.h"
#include "core/records/open_channel_records.h"
#include "core/state/core_state.h"

namespace velnor::api::open_channel {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

/// The kind an open channel is announced with.
inline constexpr std::string_view kOpenChannelKind = "open";

// ---- Lifecycle and administration

/// Announces an open channel with a new "open:" id (no answer is awaited), then joins it (which reads its
/// record); the new id. Nothing is stored when the announcement cannot be sent. A failed join leaves the
/// channel on the server but not in the conversation order.
Op<std::string> create_open_channel(CoreState& state, std::string name, std::string workspace_id);
/// Sends the join request and adds the channel to the conversation order (a known id keeps its place),
/// then reads the open channels' listing and keeps the channel's record (cache and store), as
/// list_open_channels keeps the others'. The join awaits no answer of its own; a listing that fails
/// leaves the record to the next one, and the join succeeds.
Op<void> join_open_channel(CoreState& state, std::string conv);
/// Leaves the channel on the server; the channel stays in the order, the cache and the store.
Op<void> leave_open_channel(CoreState& state, std::string conv);
/// The open channels the server lists, in its order. The unsecured-DM consent fields are left empty
/// whatever the server sent. The records of the channels the core keeps one of replace theirs (cache and
/// store): a channel's archive and the decorations it allows reach no other member as a push, so a member
/// learns of them when a channel is read again, and the core then acts on what the window reads.
Op<std::vector<ConvMeta>> list_open_channels(CoreState& state);
/// Renames the channel; the name as the server confirmed it, which a cached entry takes (the stored
/// record is not written).
Op<std::string> rename_channel(CoreState& state, std::string conv, std::string name);
Op<void> set_open_channel_archived(CoreState& state, std::string conv, bool archived);
/// The admission value is the server's text, passed through.
Op<void> set_open_channel_admission(CoreState& state, std::string conv, std::string admission);
Op<void> set_open_channel_auto_join(CoreState& state, std::string conv, bool auto_join);
/// Moves the channel to another workspace; the users dropped and invited. A cached entry takes the
/// confirmed workspace and is stored; a store failure is the result although the server moved it.
Op<TransferResult> transfer_open_channel(CoreState& state, std::string conv, std::string workspace_id,
                                         std::string member_policy);
Op<void> add_open_member(CoreState& state, std::string conv, std::string user_id);
Op<void> remove_open_member(CoreState& state, std::string conv, std::string user_id);

// ---- Moderation (nothing local changes: the next listing brings the server's view)

/// A duration of 0 and an empty reason are sent as absent; only the server gives them a meaning.
Op<void> mute_member(CoreState& state, std::string conv, std::string user_id, std::uint32_t duration_secs,
                     std::string reason);
Op<void> unmute_member(CoreState& state, std::string conv, std::string user_id);
Op<void> block_open_member(CoreState& state, std::string conv, std::string user_id);
Op<void> unblock_open_member(CoreState& state, std::string conv, std::string user_id);
/// The blocked user ids as the server lists them, duplicates and order kept.
Op<std::vector<std::string>> list_blocked_open_members(CoreState& state, std::string conv);
Op<void> set_channel_role(CoreState& state, std::string conv, std::string user_id, std::string role);
/// The request states the whole mode: all three flags, the false ones absent.
Op<void> set_channel_mode(CoreState& state, std::string conv, bool mods_only, bool thread_only, bool meeting_gated);
Op<void> set_channel_slow_mode(CoreState& state, std::string conv, std::uint32_t slow_mode_secs);
/// Hands the channel to `user_id`, the previous owner keeping `retain_role`; the previous owner's id.
Op<std::string> transfer_channel_ownership(CoreState& state, std::string conv, std::string user_id,
                                           std::string retain_role);

// ---- Pins, search and thread restructuring (the server keeps all of it; nothing local changes)

/// The pinned posts as messages of `conv`, decorated as such and folded as its pages are (core/open_fold.h):
/// a pin shows its author's latest edit, and posts deleted or with nothing to show are left out.
Op<std::vector<WireMessage>> list_pinned(CoreState& state, std::string conv);
Op<void> pin_message(CoreState& state, std::string conv, std::string message_id);
Op<void> unpin_message(CoreState& state, std::string conv, std::string message_id);
/// The server's search over open channels (one when `conv` is given), folded (open_search.cpp): each hit
/// a message a reader sees, with its own channel, decorated as a post of that channel, in the server's
/// order. A hit deleted, or edited since to a text the query is no longer in, is left out; an edit
/// record found gives its message when that message now shows the edited text; other acting records
/// give nothing.
Op<std::vector<SearchHit>> search_open(CoreState& state, std::string query, std::optional<std::string> conv);
Op<MergeResult> merge_channels(CoreState& state, std::string conv, std::string to_conv, std::string name,
                               std::string note);
/// The message ids go out in the order given, duplicates included.
Op<RerouteResult> reroute_messages(CoreState& state, std::string conv, std::string to_conv,
                                   std::vector<std::string> message_ids, std::string note, std::string to_reply_to,
                                   bool as_thread);
Op<ConsolidateResult> consolidate_thread(CoreState& state, std::string conv, std::vector<std::string> message_ids,
                                         std::string root_id, std::string note);
Op<void> set_focus_mode(CoreState& state, std::string conv, bool focus_mode);
/// The number of messages released, as the server counts them.
Op<std::uint32_t> release_focus_thread(CoreState& state, std::string conv, std::string root_id);

// ---- Decorations and the public view

/// The public view's state as the server reports it; nothing is cached or stored.
Op<PublicView> get_public_view(CoreState& state, std::string conv);
Op<PublicView> set_public_view(CoreState& state, std::string conv, bool enabled);
/// Sets the kinds the channel enables; a cached entry takes the kinds the server confirmed and is stored.
Op<void> set_channel_decorations(CoreState& state, std::string conv, std::vector<std::string> enabled_kinds);
/// Sets the channel's script (sent unvalidated); a cached entry takes the confirmed script and is stored.
Op<void> set_channel_decoration_script(CoreState& state, std::string conv, std::string script_json);
/// Sets one message's decorations; once confirmed, the stored message takes them (an empty text clears
/// them) and the interface gets a decorations event, as for the server's push of the same change.
Op<void> set_message_decorations(CoreState& state, std::string conv, std::string message_id,
                                 std::string decorations_json);

/// Replaces the given parts of the cached entry of `conv` and stores the updated entry; a channel that is
/// not cached is left alone and nothing is written. A store failure is the result (the cache keeps the
/// new values).
Op<void> update_cached_decoration_meta(CoreState& state, const std::string& conv,
                                       std::optional<std::vector<std::string>> kinds,
                                       std::optional<std::string> script);

}  // namespace velnor::api::open_channel
