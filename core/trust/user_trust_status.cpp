/*
 * Builds one user's verdict in steps that feed each other: fingerprints from attested owner
 * records, then the status, then the acknowledgment, then the send gate. The order matters,
 * because the gate reads the status, the acknowledgment and is_self, and the device rows come last
 * since they can still close it. The document and the owner records are only read.
 */
#include "core/trust/user_trust_status.h"

#include <algorithm>

namespace velnor {

UserTrustStatus user_trust_status(std::string_view user_id, std::span<const UserDevice> devices,
                                  const DeviceOwners& owners, const TrustDoc& doc, std::string_view self_user_id) {
  UserTrustStatus out;
  out.user_id = std::string(user_id);

  // Identity fingerprints that attested owner records give the user's devices.
  std::vector<std::string> fps;
  for (const auto& d : devices) {
    auto it = owners.find(d.device_id);
    if (it != owners.end() && it->second.attested && !it->second.identity_fp.empty()) {
      fps.push_back(it->second.identity_fp);
    }
  }
  std::sort(fps.begin(), fps.end());
  // unique drops only adjacent repeats, hence the sort before it. Devices giving B, A, B leave A,
  // B: a conflict, with A as identity_fp whatever the device order.
  fps.erase(std::unique(fps.begin(), fps.end()), fps.end());
  const bool conflict = fps.size() > 1;
  const bool has_current = !fps.empty();
  if (has_current) out.identity_fp = fps.front();

  // Needs its own branch: with no devices, all_of below would answer true.
  if (user_id.empty()) {
    out.attribution_verified = false;
  } else if (owners.empty()) {
    out.attribution_verified = devices.empty();
  } else {
    out.attribution_verified = std::all_of(devices.begin(), devices.end(), [&](const UserDevice& d) {
      auto it = owners.find(d.device_id);
      return it != owners.end() && it->second.attested;
    });
  }

  const UserTrust entry = find_user_trust(doc.users, user_id);
  const std::optional<std::string>& verified = entry.verified_fp.value;
  if (entry.distrusted.value) {
    out.status = "distrusted";
  } else if (conflict) {
    out.status = "conflict";
  } else if (!verified) {
    out.status = "unverified";
  } else if (has_current && out.identity_fp == *verified) {
    out.status = "verified";
  } else {
    // Also reached when a fingerprint was verified but no attested record gives a current one.
    out.status = "changed";
  }

  // Devices without an owner record belong to nobody: nothing acknowledged for the empty user id counts.
  const std::optional<std::string>& acked = entry.acknowledged_fp.value;
  out.acknowledged = !user_id.empty() && acked && *acked == out.identity_fp;
  out.is_self = !user_id.empty() && user_id == self_user_id;

  if (out.is_self) {
    out.gates_send = false;
  } else if (out.status == "distrusted" || out.status == "conflict") {
    out.gates_send = true;
  } else if (out.status == "verified") {
    out.gates_send = false;
  } else {
    // Only "changed" and "unverified" arrive here, the two states an acknowledgment can open.
    out.gates_send = !out.acknowledged;
  }

  out.devices.reserve(devices.size());
  for (const auto& d : devices) {
    out.devices.push_back({d.device_id, d.leaf_fp, is_device_distrusted(doc.users, user_id, d.device_id)});
  }
  // A distrusted device among the members would receive what is sent: it holds up sending, whatever the
  // user's status.
  const bool device_distrusted =
      std::any_of(out.devices.begin(), out.devices.end(), [](const DeviceTrustRow& d) { return d.is_distrusted; });
  // Has to follow the status rules: a verified user with one distrusted device goes from false to
  // true here.
  if (!out.is_self && device_distrusted) out.gates_send = true;
  return out;
}

}  // namespace velnor
