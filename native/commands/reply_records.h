#pragma once
// The records the core commands answer with. Records the core already keeps (conversation metadata, the
// workspace list, counters, rekey progress, the notification decision) and the server's own records
// (bookmarks, members, invitations…) are answered as they are; the records here reshape what an
// operation returns into the form its callers read. Fields stand in the order callers read them.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/api/local_state.h"
#include "core/conv_meta.h"
#include "core/events/core_event.h"
#include "core/ids.h"
#include "core/records/display_names.h"
#include "core/records/message_page_records.h"
#include "core/records/open_channel_records.h"
#include "core/records/workspace_admin_records.h"
#include "core/records/workspace_info.h"
#include "core/settings/notification_rules.h"
#include "core/trust/trust_records.h"
#include "core/wire_message.h"
#include "proto/messages.h"

namespace velnor::commands {

using ::velnor::ConvMeta;
using ::velnor::CoreEvent;
using ::velnor::CoreMetrics;
using ::velnor::DeviceTrust;
using ::velnor::MemberTrust;
using ::velnor::NotificationDecision;
using ::velnor::SendGateState;
using ::velnor::WireMessage;
using ::velnor::WorkspaceList;
// The workspace and organisation administration replies are the core's records of those names.
using ::velnor::ArchivedConversationView;
using ::velnor::InvitePreviewView;
using ::velnor::InviteToken;
using ::velnor::JoinRequestStatus;
using ::velnor::OffboardSummary;
using ::velnor::OrgAdminsView;
using ::velnor::OrgSettingsView;
using ::velnor::OrgUserDetailView;
using ::velnor::WorkspaceDirectoryView;
template <class V>
using TextMap = ::velnor::TextMap<V>;

// ---- commands 0 to 73

struct Reachability {
  std::string user_id;
  bool has_secure_device = false;
  bool accepts_unsecured = false;
  bool is_known = false;
  friend bool operator==(const Reachability&, const Reachability&) = default;
};

/// A message removed because it expired.
struct RemovedMessage {
  std::string conversation;
  std::string message_id;
  friend bool operator==(const RemovedMessage&, const RemovedMessage&) = default;
};

/// A sealed blob as text: Base64 of the random 32-byte key, the random 12-byte nonce and the sealed bytes.
struct SealedBlob {
  std::string key;
  std::string nonce;
  std::string sealed;
  friend bool operator==(const SealedBlob&, const SealedBlob&) = default;
};

struct BackupUsage {
  std::uint32_t conversations = 0;  // backed up
  std::uint64_t bytes = 0;          // uploaded
  friend bool operator==(const BackupUsage&, const BackupUsage&) = default;
};

struct BackupStatus {
  bool is_enabled = false;
  bool is_org_allowed = false;
  std::uint32_t conversations = 0;
  std::uint64_t bytes = 0;
  std::int64_t last_uploaded_ms = 0;
  std::uint64_t quota_bytes = 0;
  std::string last_error;
  std::uint32_t pending = 0;
  friend bool operator==(const BackupStatus&, const BackupStatus&) = default;
};

using RekeyStatus = ::velnor::RekeyProgressView;
using PendingDevice = ::velnor::RekeyDeviceProgress;

/// The signed-in user, the cached conversations and the display names, each copied at its own moment.
using MetaSnapshot = ::velnor::ConversationMetaSnapshot;

struct SyncSnapshot {
  std::string self_user;
  std::vector<ConvMeta> conversations;
  DisplayNames display_names;
  TextMap<proto::UserProfile> profiles;
};

struct HistoryPage {
  std::vector<WireMessage> messages;
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more = false;
  std::vector<MessageMarks> marks;  // one per message of a folded page; none for attachments
};

struct ThreadPage {
  std::optional<WireMessage> root;  // none: deleted, or nothing to show
  MessageMarks root_marks;
  std::vector<WireMessage> replies;
  std::vector<MessageMarks> marks;  // one per reply
};

struct ContextPage {
  std::vector<WireMessage> messages;
  std::string anchor_id;
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more_before = false;
  bool has_more_after = false;
  std::vector<MessageMarks> marks;  // one per message
};

// ---- commands 74 to 147

struct ScopeCheck {
  bool enabled = false;  // the plugin may be used in the conversation
  bool allowed = false;  // the plugin's scope admits the user
  friend bool operator==(const ScopeCheck&, const ScopeCheck&) = default;
};

struct PublicView {
  bool enabled = false;
  std::string token;
  friend bool operator==(const PublicView&, const PublicView&) = default;
};

struct RerouteResult {
  std::vector<std::string> moved_ids;
  std::uint32_t moved = 0;
  std::string root_id;
};

struct MergeResult {
  std::string name;
  std::uint32_t moved = 0;
  std::uint32_t members_added = 0;
};

struct ConsolidateResult {
  std::string root_id;
  std::vector<std::string> folded_ids;
  std::uint32_t folded = 0;
};

/// A search result: the conversation (an open channel, for the server's search) and the message found in it.
struct SearchHit {
  std::string conversation;
  WireMessage message;
};

struct MemberDevice {
  std::string device_id;
  std::string fingerprint;
  bool verified = false;
  bool changed = false;
};


struct ReadReceiptView {
  std::string user;
  std::int64_t last_read_ms = 0;
};

struct ScheduledEntry {
  std::string id;
  std::string conversation;
  std::string text;
  std::string reply_to;
  std::int64_t send_at_ms = 0;
  std::int64_t created_at_ms = 0;
  bool server_held = false;
  std::optional<std::int64_t> recurrence_ms;
};

// ---- commands 148 to 220

/// The pair answered by a channel transfer, in this order.
struct TransferResult {
  std::vector<std::string> dropped;  // members dropped from the channel
  std::vector<std::string> invited;  // users invited into the workspace
};

}  // namespace velnor::commands
