#pragma once
// The records the workspace and organisation administration operations answer with where a server reply
// is reshaped (a field renamed, a read default applied, an error field or an echo dropped). Replies that
// pass through unchanged are answered as the server's own records (proto/messages.h). Fields stand in
// the order their callers read them.

#include <cstdint>
#include <string>
#include <vector>

#include "proto/messages.h"

namespace velnor {

/// What the server reports for removing a member from a workspace, its counts unchanged.
struct OffboardSummary {
  std::uint32_t channels_left = 0;
  std::uint32_t secure_pending = 0;
  std::uint32_t channels_owned = 0;
  friend bool operator==(const OffboardSummary&, const OffboardSummary&) = default;
};

/// A newly minted invite token and when it expires, as the server gives them.
struct InviteToken {
  std::string token;
  std::int64_t expires_at = 0;
  friend bool operator==(const InviteToken&, const InviteToken&) = default;
};

/// The outcome of redeeming an invite token; an empty status reads kJoinedStatus.
struct JoinRequestStatus {
  std::string workspace_id;
  std::string status;
  std::uint64_t request_id = 0;
  friend bool operator==(const JoinRequestStatus&, const JoinRequestStatus&) = default;
};

/// The workspace an invite token leads to, with the invite read defaults applied.
struct InvitePreviewView {
  std::string workspace_id;
  std::string name;
  std::string icon;
  std::int64_t expires_at = 0;
  std::string status;
  std::string admit_mode;
  std::int32_t max_uses = 0;
  std::int32_t uses = 0;
  friend bool operator==(const InvitePreviewView&, const InvitePreviewView&) = default;
};

/// A workspace's member directory and the caller's rights over it.
struct WorkspaceDirectoryView {
  std::string workspace_id;
  std::vector<proto::DirectoryEntry> entries;
  bool can_manage = false;
  bool restricts_opt_out = false;
  friend bool operator==(const WorkspaceDirectoryView&, const WorkspaceDirectoryView&) = default;
};

struct OrgAdminsView {
  std::vector<std::string> user_ids;
  std::vector<std::string> env_seeded_user_ids;  // the administrators the server seeded from its environment
  friend bool operator==(const OrgAdminsView&, const OrgAdminsView&) = default;
};

/// The organisation's view of one user; stats are all zero when the server sent none.
struct OrgUserDetailView {
  std::string user_id;
  std::string display_name;
  proto::OrgUserStats stats;
  std::vector<proto::OrgDevice> devices;
  std::vector<proto::OrgUserWorkspace> workspaces;
  friend bool operator==(const OrgUserDetailView&, const OrgUserDetailView&) = default;
};

/// The organisation's settings. `giphy_keyed` is the server's: it is read, never sent as true.
struct OrgSettingsView {
  bool giphy_enabled = false;
  bool reporting_enabled = false;
  bool link_previews_enabled = false;
  bool giphy_keyed = false;
  std::uint32_t blob_retention_days = 0;
  bool private_presence_enabled = false;
  bool read_receipts_enabled = false;
  bool typing_indicators_enabled = false;
  bool is_read_only = false;
  std::string read_only_reason;
  bool message_backup_enabled = false;
  friend bool operator==(const OrgSettingsView&, const OrgSettingsView&) = default;
};

/// An entry of the archived-conversation list, without the server's `archived` flag.
struct ArchivedConversationView {
  std::string conversation;
  std::int64_t archived_at_ms = 0;
  friend bool operator==(const ArchivedConversationView&, const ArchivedConversationView&) = default;
};

}  // namespace velnor
