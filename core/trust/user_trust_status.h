#pragma once
// The trust verdict about one user of a conversation: whether the identity is verified, changed, in
// conflict or distrusted, whether the change was acknowledged, and whether the user holds up sending.
// A pure computation over what the caller gives.

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/events/core_services.h"
#include "core/trust/trust_doc.h"

namespace velnor {

/// One device of the user in the conversation.
struct UserDevice {
  std::string device_id;
  std::string leaf_fp;
};

struct UserTrustStatus {
  std::string user_id;
  std::string identity_fp;  // the current identity fingerprint; empty when there is none
  std::string status;       // "distrusted", "conflict", "changed", "verified" or "unverified"
  std::vector<DeviceTrustRow> devices;
  bool attribution_verified = false;  // every device is attested by its owner record
  bool acknowledged = false;          // the current fingerprint is the acknowledged one
  bool is_self = false;
  bool gates_send = false;
  friend bool operator==(const UserTrustStatus&, const UserTrustStatus&) = default;
};

/// The status follows the first matching verdict (distrusted, conflict, unverified, verified, changed).
/// Sending is held up by every other user who is distrusted, in conflict, or changed or unverified and not
/// acknowledged, and by every other user with a distrusted member device. The empty user id (devices
/// without an owner record) is never acknowledged.
UserTrustStatus user_trust_status(std::string_view user_id, std::span<const UserDevice> devices,
                                  const DeviceOwners& owners, const TrustDoc& doc, std::string_view self_user_id);

}  // namespace velnor
