#pragma once
// The entries of the per-kind event queues that CoreState keeps for the interface, oldest first. The
// event poll takes them in queue order 1 to 15; the fields are in the order the interface receives them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velnor {

/// Queue 1: a device approval that was decided.
struct ApprovalResolvedEntry {
  std::string device_id;
  std::string request_id;
  std::string device_name;
  bool approved = false;
  bool self_approved = false;
  friend bool operator==(const ApprovalResolvedEntry&, const ApprovalResolvedEntry&) = default;
};

/// Queue 2: a moderation or conversation change, shown as a short system text in `action`.
struct MembershipEntry {
  std::string conversation;
  std::string user;
  std::string actor;
  std::string action;
  std::int64_t at_ms = 0;
  friend bool operator==(const MembershipEntry&, const MembershipEntry&) = default;
};

/// Queue 3: the decorations of one message changed.
struct DecorationsEntry {
  std::string conversation;
  std::string message_id;
  std::optional<std::string> decorations;
  std::string actor;
  friend bool operator==(const DecorationsEntry&, const DecorationsEntry&) = default;
};

/// Queue 4.
struct TypingEntry {
  std::string conversation;
  std::string user;
  std::int64_t at_ms = 0;
  friend bool operator==(const TypingEntry&, const TypingEntry&) = default;
};

/// Queue 5.
struct PluginSignalEntry {
  std::string conversation;
  std::string plugin_id;
  std::string from_user;
  std::string payload;
  std::int64_t at_ms = 0;
  friend bool operator==(const PluginSignalEntry&, const PluginSignalEntry&) = default;
};

/// Queue 6.
struct ReadCursorEntry {
  std::string conversation;
  std::int64_t last_read_ms = 0;
  friend bool operator==(const ReadCursorEntry&, const ReadCursorEntry&) = default;
};

/// Queue 7.
struct ArchivedEntry {
  std::string conversation;
  bool archived = false;
  friend bool operator==(const ArchivedEntry&, const ArchivedEntry&) = default;
};

/// Queue 8: the organisation settings as pushed.
struct OrgSettingsEntry {
  std::string read_only_reason;
  std::uint32_t blob_retention_days = 0;
  bool giphy_enabled = false;
  bool reporting_enabled = false;
  bool giphy_keyed = false;
  bool link_previews_enabled = false;
  bool private_presence_enabled = false;
  bool read_receipts_enabled = false;
  bool typing_indicators_enabled = false;
  bool read_only_enabled = false;
  bool message_backup_enabled = false;
  friend bool operator==(const OrgSettingsEntry&, const OrgSettingsEntry&) = default;
};

/// Queue 9.
struct WorkspaceMembershipEntry {
  std::string workspace_id;
  std::string role;
  bool is_member = false;
  friend bool operator==(const WorkspaceMembershipEntry&, const WorkspaceMembershipEntry&) = default;
};

/// Queue 10.
struct ReadReceiptEntry {
  std::string conversation;
  std::string user;
  std::int64_t last_read_ms = 0;
  friend bool operator==(const ReadReceiptEntry&, const ReadReceiptEntry&) = default;
};

/// Queue 11.
struct DeliveredEntry {
  std::string conversation;
  std::string message_id;
  std::string user;
  std::int64_t at_ms = 0;
  friend bool operator==(const DeliveredEntry&, const DeliveredEntry&) = default;
};

/// Queue 12.
struct SentEntry {
  std::string conversation;
  std::string message_id;
  std::int64_t at_ms = 0;
  friend bool operator==(const SentEntry&, const SentEntry&) = default;
};

/// Queue 15: a message this device sent that will not reach its conversation: the server never confirmed
/// it, and sending it again would reach others than those it was written for (the group has members it did
/// not have then), a send gate now closed, or a group this device is no longer in. The message stays in the
/// sender's history; the interface shows it as not delivered and offers to send it as a new one.
struct NotDeliveredEntry {
  std::string conversation;
  std::string message_id;
  std::string reason;  // "members_changed", "send_gate" or "not_a_member" (api::messaging::kNotDelivered*)
  friend bool operator==(const NotDeliveredEntry&, const NotDeliveredEntry&) = default;
};

/// Queue 14: something about the trust in a user or device changed. Empty texts mean "not concerned".
struct TrustChange {
  std::string conversation;
  std::string user;
  std::string device;
  std::string action;  // "trust_changed", "identity_changed", "identity_conflict", "device_added", ...
  std::int64_t at_ms = 0;
  friend bool operator==(const TrustChange&, const TrustChange&) = default;
};

/// Whether `change` is a trust notice: an identity adopted on another device's word ("identity_adopted"),
/// or one that does not match what the user has ("identity_conflict", "identity_changed"). Each is the
/// user's prompt to compare fingerprints and nothing else tells of it, so the trust queue never drops one
/// (KeepTrustNotices, core_state.h). They are few: one for each such attestation or hand-over.
bool is_trust_notice(const TrustChange& change);

}  // namespace velnor
