#pragma once
// The receiving half of the end-to-end-encrypted path. Every group message the server pushes is handed
// here: Welcomes, commits and proposals go to the group changes (group_changes.h); application messages
// are decrypted, their sender authenticated (inbound_sender.h), and their content acted on. Most become
// a stored message and one message event; typing notices and plugin signals become queue entries; what
// the account's own devices synchronise (settings, trust document, identity, history) changes local
// state, and is taken only inside the own-devices group from an attested own device.
//
// Threading: core actor thread, one message at a time; the engine lock is held for one call at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/content/sub_records.h"
#include "core/core_error.h"
#include "core/events/core_event.h"
#include "core/state/core_state.h"
#include "proto/messages.h"

namespace velnor::api::messaging {

using InboundOutcome = boost::asio::awaitable<CoreResult<std::optional<CoreEvent::Message>>>;

/// Applies one group message: a message event, none, or the error of a store write or of taking over the
/// account identity. Steps already done stay done. The message is only read.
InboundOutcome process_inbound_message(CoreState& state, const proto::MlsMessage& message);

/// The trust change raised when this device takes its first account identity over: conversation the
/// own-devices group, user the signed-in user, device the own device that handed it over.
inline constexpr std::string_view kIdentityAdopted = "identity_adopted";

/// Takes over the account identity `provision` that the own device `from_device` handed over in
/// `self_group`: only when no identity is stored yet, this device has been approved, its key is the
/// account key this device knows (trust_api::account_anchor_fingerprint) when it knows one, and it is the
/// key every other member is attested with. A different stored identity, or a key other than the known
/// one, is recorded as an "identity_conflict"; a refused one leaves one diagnostic line. Taking it raises
/// kIdentityAdopted. The error is that of the engine or of a store write.
boost::asio::awaitable<CoreResult<void>> take_identity(CoreState& state, const std::string& self_group,
                                                       const std::string& from_device,
                                                       const std::vector<std::uint8_t>& provision);

/// The message of a batch applied earlier (held_messages) when one waits; else waits for the next inbound
/// frame (the stash first) and applies it, with the frames that may share its batch
/// (api::apply_server_events); none when the link has ended.
InboundOutcome apply_next_inbound(CoreState& state);

/// Writes the bundle's messages that are neither stored already (by id) nor expired into its
/// conversation; the number written. Never fails. A bundle from an own device marks the conversation
/// for backup; any write raises the history event.
boost::asio::awaitable<std::uint32_t> import_history(CoreState& state, HistoryBundle bundle, bool from_backup);

}  // namespace velnor::api::messaging
