#pragma once
// TrustDoc: what the signed-in account decided and observed about other users' identities, one
// last-writer-wins register per fact, so that the account's devices can merge their copies.
//
// JSON form (stored under the meta key "trust_doc", exported, synchronised): compact,
//   {"version":N,"users":{"<user id>":{"verified_fp":R,"last_seen_fp":R,"distrusted":R,
//    "acknowledged_fp":R,"distrusted_devices":{"<device id>":R,...}},...}}
// users in no particular order, devices in ascending byte order. The operations here take no lock: the
// caller holds the one that guards the document.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/settings/lww.h"

namespace velnor {

struct UserTrust {
  Lww<std::optional<std::string>> verified_fp;      // fingerprint verified for the user
  Lww<std::optional<std::string>> last_seen_fp;     // fingerprint last met
  Lww<bool> distrusted;                             // the user as a whole
  Lww<std::optional<std::string>> acknowledged_fp;  // changed fingerprint accepted for sending
  std::map<std::string, Lww<bool>> distrusted_devices;
  friend bool operator==(const UserTrust&, const UserTrust&) = default;
};

using TrustUsers = std::unordered_map<std::string, UserTrust>;

/// Default-constructed: the starting document (version 0, no users), which is never synchronised.
struct TrustDoc {
  std::uint32_t version = 0;  // carried, never interpreted
  TrustUsers users;
  friend bool operator==(const TrustDoc&, const TrustDoc&) = default;
};

/// One device's row in a user's trust listing.
struct DeviceTrustRow {
  std::string device_id;
  std::string leaf_fp;  // fmt_identity_fingerprint of the device's key; empty without key bytes
  bool is_distrusted = false;
  friend bool operator==(const DeviceTrustRow&, const DeviceTrustRow&) = default;
};

/// A listed device of one user: its id and its key bytes (possibly none).
struct ListedDevice {
  std::string_view device_id;
  std::span<const std::uint8_t> key;
};

std::string write_trust_doc(const TrustDoc& doc);
/// Never fails: anything unreadable gives the starting document. An absent "version" reads as 1.
TrustDoc parse_trust_doc(std::span<const std::uint8_t> bytes);
TrustDoc parse_trust_doc(std::string_view text);

/// How far ahead of the receiving device's clock a received register's stamp may be. A register stamped
/// later would win every change made anywhere until that time, so a document from elsewhere (an import,
/// an own device's synchronisation) does not bring it in.
inline constexpr std::int64_t kTrustClockSkewMs = 24LL * 60 * 60 * 1000;

/// Merges every register of `incoming` into `local` (Lww::merge), inserting default entries first; keeps
/// everything local, removes nothing; the local version is the caller's and stays. A register stamped
/// after `latest_ts` is left out; the answer is how many were left out.
std::size_t merge_trust_doc(TrustUsers& local, const TrustDoc& incoming,
                            std::int64_t latest_ts = std::numeric_limits<std::int64_t>::max());

/// Lookups never insert.
UserTrust find_user_trust(const TrustUsers& users, std::string_view user_id);
bool is_device_distrusted(const TrustUsers& users, std::string_view user_id, std::string_view device_id);

// Updates insert the default entry when the user has none, and write unconditionally (Lww::set).

/// Verification: verified_fp and last_seen_fp take `fp`, acknowledged_fp is cleared, all with one stamp.
void trust_mark_user(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                     std::string_view device);
/// Acknowledgment: acknowledged_fp takes `fp`.
void trust_set_user_a(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                      std::string_view device);
/// User distrust: distrusted takes `flag`.
void trust_set_user_b(TrustUsers& users, std::string_view user_id, bool flag, std::int64_t ts,
                      std::string_view device);
/// Fingerprint seen: unchanged (stamp included) when last_seen_fp already holds `fp`; otherwise writes
/// it. True only when it replaced a different fingerprint.
bool trust_set_user_c(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                      std::string_view device);
/// Device distrust: the device's register takes `flag`.
void trust_set_devices(TrustUsers& users, std::string_view user_id, std::string_view device_id, bool flag,
                       std::int64_t ts, std::string_view device);

/// Appends one row per listed device, in the order given.
void encode_trust_rows(std::span<const ListedDevice> devices, const TrustUsers& users, std::string_view user_id,
                       std::vector<DeviceTrustRow>& out);

/// Lower-case hex of the first eight bytes of `key` (fewer when it is shorter), no separators.
std::string fmt_identity_fingerprint(std::span<const std::uint8_t> key);

}  // namespace velnor
