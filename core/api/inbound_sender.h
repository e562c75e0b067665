#pragma once
// Who sent an inbound group message. The device is the one MLS authenticated (the sender leaf's
// credential identity); its user is the owner its verified attestation names, when that attestation is
// about the sender leaf's own key. The server's envelope fields are hints: a message whose envelope names
// another device, or another user than the attested owner, is refused. Where no attested owner is known yet (devices that other members added), the
// envelope's user is kept for display only, never when it is the signed-in user, and the conversation's
// attestations are asked for; the message is stored marked unverified until they attribute it. A revoked
// owner row attributes nothing: the device's messages are stored marked unverified for good.
//
// Only an own device (an attested owner row naming the signed-in user and, while this device holds the
// account identity, the account key) lets a message act for that user (its own typing, history
// requests, what the own devices synchronise).
//
// Threading: core actor thread.

#include <map>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "core/events/core_services.h"
#include "core/state/core_state.h"

namespace velnor::api::messaging {

struct InboundSender {
  std::string device;     // authenticated
  std::string user;       // the attested owner's, else the envelope's (display only; never the signed-in user)
  bool attested = false;  // `user` comes from a verified attestation
  bool is_self = false;   // attested, not revoked, and naming the signed-in user
  friend bool operator==(const InboundSender&, const InboundSender&) = default;
};

/// The device-owner records, with what tells the account's own devices among them.
struct KnownOwners {
  DeviceOwners rows;        // by device id; a store failure counts as none
  std::string self_user;    // the signed-in user, empty until known
  std::optional<std::string> account_fp;        // the account key's fingerprint while this device knows it
  std::map<std::string, std::string> approved;  // device id -> the fingerprint the user approved it with
};

/// Every device-owner record, and, while this device knows the account key (trust_api::
/// account_anchor_fingerprint), that key's fingerprint and the verification marks of the user's approvals.
boost::asio::awaitable<KnownOwners> known_owners(CoreState& state);

/// Whether `device` is one of the account's own devices: an attested, unrevoked owner row naming the
/// signed-in user (never before that user is known) and, while this device knows the account key,
/// carrying that key's fingerprint or the one the user approved that device with (a device that
/// has not taken the account identity over yet). A device attested for the user under any other key is
/// nobody's own.
bool is_attested_own_device(const KnownOwners& owners, std::string_view device);

/// Whether the group member `member` is one of the account's own devices: is_attested_own_device for the
/// device its credential names, and its leaf carries the key that device's attestation names.
bool is_attested_own_member(const KnownOwners& owners, const MemberFingerprint& member);

/// The rule of is_attested_own_device for one row, given the account key's fingerprint (none while this
/// device does not know it) and the fingerprint of the device's mark (none without one).
bool is_own_device_row(const DeviceOwnerRow& row, std::string_view self_user,
                       const std::optional<std::string>& account_fp, const std::optional<std::string>& mark);

/// Asks the server for the conversation's attestations (client request 78), once per unattributed device
/// of the conversation while the core runs, so that a device that joins later is looked up too; the
/// answer arrives later as a push. The send's failure is dropped.
boost::asio::awaitable<void> ask_attestations_once(CoreState& state, std::string conv, std::string device);

/// The sender of a message of `conv` that MLS authenticated as the leaf of credential identity
/// `authenticated` and signature key `leaf_key`; none when it must be refused: no authenticated sender, an
/// envelope naming another device, or an attested owner other than the envelope's user. The attested owner
/// is the sender's only when its row attests that leaf key (DeviceOwnerRow::attests); a leaf of another
/// key is unattested, whatever device its credential names. A device that is not one of the account's own
/// is never given the signed-in user: without another attested owner it is unattested, with no user when
/// the envelope names that user.
boost::asio::awaitable<std::optional<InboundSender>> authenticate_sender(CoreState& state, std::string conv,
                                                                         std::string authenticated,
                                                                         std::span<const std::uint8_t> leaf_key,
                                                                         std::string_view envelope_device,
                                                                         std::string_view envelope_user);

}  // namespace velnor::api::messaging
