#pragma once
// Who sent an inbound group message. The device is the one MLS authenticated (the sender leaf's
// credential identity); its user is the owner its verified attestation names. The server's envelope
// fields are hints: a message whose envelope names another device, or another user than the attested
// owner, is refused. Where no attested owner is known yet (devices that other members added), the
// envelope's user is kept for display only and the conversation's attestations are asked for.
//
// Only an attested owner row naming the signed-in user lets a message act for that user (its own typing,
// history requests, what the own devices synchronise).
//
// Threading: core actor thread.

#include <optional>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/events/core_services.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

struct InboundSender {
  std::string device;     // authenticated
  std::string user;       // the attested owner's, else the envelope's (display only)
  bool attested = false;  // `user` comes from a verified attestation
  bool is_self = false;   // attested, not revoked, and naming the signed-in user
  friend bool operator==(const InboundSender&, const InboundSender&) = default;
};

/// Every device-owner record; a store failure counts as none.
boost::asio::awaitable<DeviceOwners> known_owners(CoreState& state);

/// Whether `device` has an attested, unrevoked owner row naming the signed-in user (never before that
/// user is known).
bool is_attested_own_device(const CoreState& state, const DeviceOwners& owners, std::string_view device);

/// Asks the server for the conversation's attestations (client request 78), once per unattributed device
/// of the conversation while the core runs, so that a device that joins later is looked up too; the
/// answer arrives later as a push. The send's failure is dropped.
boost::asio::awaitable<void> ask_attestations_once(CoreState& state, std::string conv, std::string device);

/// The sender of a message of `conv` that MLS authenticated as `authenticated`; none when it must be
/// refused: no authenticated sender, an envelope naming another device, or an attested owner other than
/// the envelope's user.
boost::asio::awaitable<std::optional<InboundSender>> authenticate_sender(CoreState& state, std::string conv,
                                                                         std::string authenticated,
                                                                         std::string_view envelope_device,
                                                                         std::string_view envelope_user);

}  // namespace velnor::api::messaging
