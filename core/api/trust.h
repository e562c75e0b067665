#pragma once
// The trust operations of the core: who owns which device (from verified attestations), identity
// changes, the members' trust in a conversation and the send gate, verification, distrust and
// acknowledgement, and the trust document's saving, sending to the user's own devices and import.
//
// Every decision is made from the conversation's MLS group members, the store's device-owner records and
// the TrustDoc. Each write of the document stamps its registers with the state's clock and this device's
// id, raises the trust document event and saves the document. All run on the core actor thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/core_error.h"
#include "core/events/core_services.h"
#include "core/state/core_state.h"
#include "core/trust/trust_records.h"
#include "proto/messages.h"

namespace velnor::api::trust_api {

inline constexpr std::string_view kNoVerifiedAttestation = "no verified device attestation is known for this user yet";
inline constexpr std::string_view kDevicesDisagree =
    "this user's devices disagree about their identity key \u2014 do not verify";

/// Every device-owner record of the store, by device id.
boost::asio::awaitable<CoreResult<DeviceOwners>> load_device_owners(CoreState& state);

/// The fingerprint of the account identity key while this device holds the account identity (it made
/// the account, or the identity was handed to it); none before. A store that cannot tell counts as
/// holding it, so that the stricter rule applies.
boost::asio::awaitable<std::optional<std::string>> held_account_fingerprint(CoreState& state);

/// The fingerprint this device knows the account identity key by: the held identity's
/// (held_account_fingerprint), else the one the user verified for the signed-in user in the trust
/// document (an imported document, say). None when it knows neither: a new device then takes its first
/// identity on the word of the own device that hands it over, for the user to compare.
boost::asio::awaitable<std::optional<std::string>> account_anchor_fingerprint(CoreState& state);

/// Records the owner of `device_id` from an attestation the caller has verified, keeping a revocation
/// already recorded. The attestation's identity key is compared with the one known for its user (the
/// last seen, else the verified one, else that of the user's other attested devices): the first key of a
/// user is recorded as seen; a different one is recorded too and reported as "identity_changed".
///
/// While this device knows the account key (account_anchor_fingerprint), an attestation naming the
/// signed-in user is an own device's only under that key, under the key the user compared when approving
/// that device (its verification mark), or when it is this device's own under the key it signs with.
/// Under any other key it is reported as an "identity_conflict" of the signed-in user and nothing is
/// recorded: the device owns nothing here.
/// Fails only when the owner record cannot be read or stored.
boost::asio::awaitable<CoreResult<void>> check_identity_change(CoreState& state, std::string device_id,
                                                               proto::DeviceAttestation attestation);

/// check_identity_change for an attestation that its caller already matched with the owner and the keys
/// it expects (the device additions): recorded without the own-device rule.
boost::asio::awaitable<CoreResult<void>> record_expected_owner(CoreState& state, std::string device_id,
                                                               proto::DeviceAttestation attestation);

/// Whether the user marked `device_id` verified with exactly `fingerprint` (the approval of that device
/// stores the fingerprint its request showed). A store failure counts as no.
boost::asio::awaitable<bool> approved_with(CoreState& state, const std::string& device_id,
                                           const std::string& fingerprint);

/// One row per owner of the conversation's member devices: other users first, then by user id.
boost::asio::awaitable<CoreResult<std::vector<MemberTrust>>> conversation_trust(CoreState& state, std::string conv);
/// The rows of other users that hold up sending; clear when there are none.
boost::asio::awaitable<CoreResult<SendGateState>> send_gate(CoreState& state, std::string conv);
/// The refusal of a closed gate: TrustGate with the user id of every attention row, in order.
CoreError trust_gate_error(const SendGateState& gate);
/// Acknowledges the current fingerprint of every gating row with an owner.
boost::asio::awaitable<CoreResult<void>> acknowledge_send(CoreState& state, std::string conv);
/// Marks the user's one known identity fingerprint verified and gives it.
boost::asio::awaitable<CoreResult<std::string>> verify_user(CoreState& state, std::string user_id);
/// Never fail.
boost::asio::awaitable<void> set_user_distrusted(CoreState& state, std::string user_id, bool distrusted);
boost::asio::awaitable<void> set_device_distrusted(CoreState& state, std::string user_id, std::string device_id,
                                                   bool distrusted);

/// Stores the document. Never fails: a store failure is written as one diagnostic line, and the next
/// change saves the whole document again.
boost::asio::awaitable<void> save_trust(CoreState& state);
/// Sends the document to the user's other devices over the self group; nothing to send (no self group,
/// the default document) is success.
boost::asio::awaitable<CoreResult<void>> sync_trust(CoreState& state);
/// Merges a document received from elsewhere (an import, an own device) into the local one, leaving out
/// the registers stamped more than kTrustClockSkewMs after the state's clock; when it left some out, one
/// diagnostic line gives how many (and nothing of the document).
void merge_received_trust(CoreState& state, const TrustDoc& received);
/// Merges a document's JSON text into the local one (merge_received_trust), marks users verified from the verification marks,
/// and saves. Unreadable text changes nothing.
boost::asio::awaitable<CoreResult<void>> import_trust(CoreState& state, std::string blob);

}  // namespace velnor::api::trust_api
