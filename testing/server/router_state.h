#pragma once
// Inside the router: the records it keeps, the exchange a handler works in, and one handler per request
// it serves, each defined in the file of its area. Requests without a handler of their own are refused.

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "proto/client_frame.h"
#include "proto/stream_frame.h"
#include "testing/server/router.h"

namespace velnor::test_server {

/// The MlsMessage content types.
inline constexpr std::int32_t kWelcome = 1;
inline constexpr std::int32_t kCommit = 2;
inline constexpr std::int32_t kProposal = 3;
inline constexpr std::int32_t kApplication = 4;

struct DeviceRecord {
  std::string id;
  std::string user_id;
  std::string name;
  std::string platform;
  bool approved = false;
  std::int64_t last_seen_ms = 0;
  std::deque<proto::KeyPackage> key_packages;
  std::optional<proto::DeviceAttestation> attestation;
  /// The device's stream: the last seq given out and the frames not yet acknowledged, in seq order.
  std::uint64_t last_seq = 0;
  std::deque<proto::StreamFrame> unacked;
  /// The highest seq the device has acknowledged.
  std::uint64_t acknowledged = 0;
  std::optional<ConnectionId> connection;
  /// An application message the link faults hold back (LinkFaults::reorder), not yet on the stream.
  std::optional<proto::Payload> held;
  /// The device's last self-presence report.
  bool focused = false;
  bool snoozed = false;
  /// The device's push registration (handle_sync_state.cpp): empty until registered.
  std::string push_platform;
  std::string push_token;
  /// Set when an own device removed it (handle_device_removal.cpp): out of its user's list, nothing is
  /// routed to it any more and it binds to no connection again. The record stays for what names it.
  bool removed = false;
  /// When it registered, and whether an organisation admin revoked it (handle_org.cpp).
  std::int64_t registered_ms = 0;
  bool revoked = false;
};

struct StoredBackup {
  proto::Bytes blob;
  std::int64_t updated_at_ms = 0;
};

/// A device's request for approval, until one of the user's devices answers it.
struct PendingApprovalRecord {
  std::string device_id;
  std::string device_name;
};

struct UserRecord {
  std::vector<std::string> devices;  // registration order
  std::map<std::string, PendingApprovalRecord> approvals;  // by request id
  std::optional<std::string> identity_backup;
  std::map<std::string, StoredBackup> message_backups;  // by conversation id
  /// The user's presence settings once changed; the server's defaults until then (handle_presence.cpp).
  std::optional<proto::PresenceSettings> presence;
  /// What others see of the user (handle_profiles.cpp): empty and none until set.
  std::string display_name;
  std::optional<proto::UserProfile> profile;
  std::map<std::string, proto::WorkspaceProfile> workspace_profiles;  // by workspace id
  /// The user's sync state (handle_sync_state.cpp), the same for every device of the user.
  std::map<std::string, proto::Draft> drafts;  // by conversation id
  std::map<std::pair<std::string, std::string>, proto::Bookmark> bookmarks;  // by conversation and message id
  std::map<std::string, proto::ArchivedConversation> archived;  // by conversation id
  std::map<std::string, std::int64_t> read_cursors;  // last read time by conversation id
};

/// An MLS group as the router sequences it: the epoch its next commit must name, and its member devices.
struct GroupRecord {
  std::uint64_t epoch = 0;
  std::set<std::string> members;
  std::map<std::string, std::uint64_t> joined_at;  // device -> the epoch the commit that last added it began
};

struct ConversationRecord {
  proto::ConversationMeta meta;
  std::uint64_t last_post_seq = 0;
  /// An open channel's blocked users and auto-join flag (handle_open_channel_admin.cpp).
  std::set<std::string> blocked;
  bool auto_join = false;
  /// The posts of an open or unsecured conversation, in seq order, as they were published.
  std::vector<proto::OpenPost> posts;
  /// Open channels (handle_open_channels.cpp): the pinned post ids in pin order, and the public view's token
  /// while it is on.
  std::vector<std::string> pinned;
  std::string public_view_token;
  /// Open channels' posting rules (handle_open_channels.cpp): each muted member's end of mute (ms), and
  /// when each member last posted a message while slow mode was on, which it counts from.
  std::map<std::string, std::int64_t> muted_until;
  std::map<std::string, std::int64_t> last_message_ms;
};

struct WorkspaceRecord {
  proto::Workspace info;  // your_role left empty: it is the asker's
  std::map<std::string, std::string> roles;  // user id → role
  std::map<std::string, std::int64_t> joined_ms;  // user id → when they joined (admit_member)
  bool archived = false;
  std::set<std::string> directory_hidden;  // members an administrator hid in the directory
  std::map<std::string, proto::CustomEmoji> emojis;  // by name (handle_org.cpp)
};

/// The ways into the workspaces (handle_invites.cpp): invite tokens in mint order, invitations addressed to
/// one user and join requests, each by its id.
struct InviteRecords {
  std::vector<proto::Invite> tokens;
  std::map<std::uint64_t, proto::WorkspaceInvitation> invitations;
  std::map<std::uint64_t, proto::JoinRequest> join_requests;
  std::uint64_t last_id = 0;  // invitations and join requests share one count
};

/// The settings of an organisation whose administrators never changed them: read receipts, typing notices
/// and link previews on, everything else off.
inline proto::OrgSettings default_org_settings() {
  proto::OrgSettings s;
  s.link_previews_enabled = true;
  s.read_receipts_enabled = true;
  s.typing_indicators_enabled = true;
  return s;
}

/// The organisation (handle_org.cpp): the admins granted since the start, besides RouterOptions::org_admins,
/// its settings, whose giphy_keyed says whether a GIF service key is held, and that key. The clients heed
/// its switches; the router only relays them.
struct OrgRecord {
  std::vector<std::string> granted_admins;  // in grant order
  proto::OrgSettings settings = default_org_settings();
  std::string giphy_key;
};

struct ScheduleRecord {
  std::string id;
  std::string user_id;
  std::string device_id;
  proto::ScheduledPost post;
  std::uint64_t order = 0;  // creation order, for schedules due at the same moment
};

struct ConnectionRecord {
  FrameSink sink;
  ConnectionEnd end;
  ConnectionBreak cut;
  std::optional<std::string> device;
};

/// The link faults in force, their generator and their counts (link_faults.cpp).
struct FaultState {
  LinkFaults faults;
  std::mt19937_64 dice{1};
  LinkFaultCounts counts;
};

struct Router::State {
  /// The router's one lock, held by every public call and around every sink call.
  mutable std::mutex mutex;
  std::map<ConnectionId, ConnectionRecord> connections;
  ConnectionId last_connection = 0;
  std::map<std::string, DeviceRecord> devices;
  std::map<std::string, UserRecord> users;
  std::map<std::string, GroupRecord> groups;
  std::map<std::string, ConversationRecord> conversations;
  std::map<std::string, WorkspaceRecord> workspaces;
  InviteRecords invites;
  std::map<std::string, ScheduleRecord> schedules;
  OrgRecord org;
  /// Every message report received, in order (Router::reports).
  std::vector<proto::ReportMessageRequest> reports;
  /// Router::rewrite_frames_to, by device id.
  std::map<std::string, FrameRewrite> rewrites;
  FaultState faults;
  std::uint64_t last_device = 0;
  std::uint64_t last_id = 0;  // conversations, workspaces and schedules without an id of their own
};

/// One request in progress: the router, the connection that sent it and its device, if bound.
class Exchange {
 public:
  Exchange(const RouterOptions& options, const ServerClock& clock, Router::State& state, ConnectionId connection)
      : options(options), clock(clock), state(state), connection(connection) {}

  const RouterOptions& options;
  const ServerClock& clock;
  Router::State& state;
  const ConnectionId connection;
  /// The tag of the request being served.
  std::uint32_t request_tag = 0;

  /// The device bound to this connection, or null.
  DeviceRecord* device();
  /// The bound device; when there is none, the request is refused with "not registered" and null returned.
  DeviceRecord* require_device();

  /// Answers on the stream "control".
  void reply(proto::Payload payload);
  void reject(std::string_view reason);
  /// Puts `payload` on `device_id`'s stream (sent at once when the device is connected).
  void push(const std::string& device_id, proto::Payload payload);
  /// Pushes to every device of `user_id` except `except_device`.
  void push_to_user(const std::string& user_id, const proto::Payload& payload, std::string_view except_device = {});

  /// A fresh id: `prefix` followed by a number.
  std::string new_id(std::string_view prefix);
};

// Link faults (link_faults.cpp).
/// Whether the fault of chance `p` strikes now on a frame for `device_id`.
bool fault_strikes(Router::State& state, const std::string& device_id, double LinkFaults::*chance);
/// Sends the stream frame `frame` on `connection` with what the link faults make of it: cut, ended after,
/// sent twice, or just sent. `bytes` is its encoding.
void deliver_stream_frame(Router::State& state, ConnectionId connection, const std::string& device_id,
                          std::vector<std::uint8_t> bytes);
/// Puts `payload` on the device's stream, held back or let go as LinkFaults::reorder says.
void push_with_faults(Router::State& state, DeviceRecord& device, proto::Payload payload);
/// Lets go every application message held back.
void release_held(Router::State& state);
/// Breaks `connection` as a link fault: its door cuts it (with `message`, in the middle of that message's
/// frame) or, when it cannot, ends it.
void break_connection(Router::State& state, ConnectionId connection, std::vector<std::uint8_t> message);

// Delivery, shared by the handlers and the router.
/// Sends `frame` on `connection` (through the rewrite of its device, if any; one that empties the frame ends
/// the connection with end_connection).
void send_frame(Router::State& state, ConnectionId connection, const proto::StreamFrame& frame);
/// Forgets `connection` as its close would (its device's frames queue from now on) and has its door close it.
void end_connection(Router::State& state, ConnectionId connection);
void push_frame(Router::State& state, const std::string& device_id, proto::Payload payload);
/// Puts `payload` on the device's stream now: the next seq, queued, and sent when it is connected.
void enqueue_frame(Router::State& state, DeviceRecord& device, proto::Payload payload);
/// Binds `connection` to `device_id` (unbinding the device's former connection), then drops what
/// `cursor` acknowledges (acknowledge_stream, at `now_ms`) and sends every other queued frame of the
/// device's stream, in order.
void resume_stream(Router::State& state, ConnectionId connection, const std::string& device_id,
                   std::optional<std::uint64_t> cursor, std::int64_t now_ms);
/// Drops the frames of `device`'s stream up to `seq`, which it has now received. For each application
/// message of another user among them, its sender's device hears of the delivery (a DeliveryReceipt
/// naming this device's user, at `now_ms`).
void acknowledge_stream(Router::State& state, DeviceRecord& device, std::uint64_t seq, std::int64_t now_ms);
/// Sends an OpenPost to every device of the conversation's members but `except_device`.
void publish_post(Router::State& state, ConversationRecord& conv, proto::OpenPost post, std::int64_t now_ms,
                  std::string_view except_device);

// Devices and streams (handle_devices.cpp).
void handle(Exchange& ex, const proto::HelloRequest& r);
void handle(Exchange& ex, const proto::RegisterDeviceRequest& r);
void handle(Exchange& ex, const proto::PublishKeyPackagesRequest& r);
void handle(Exchange& ex, const proto::FetchKeyPackagesRequest& r);
void handle(Exchange& ex, const proto::FetchDeviceKeyPackageRequest& r);
void handle(Exchange& ex, const proto::StreamCursor& r);
void handle(Exchange& ex, const proto::ListMyDevicesRequest& r);
void handle(Exchange& ex, const proto::RequestApprovalRequest& r);
void handle(Exchange& ex, const proto::ApproveDeviceRequest& r);
void handle(Exchange& ex, const proto::ResolveApprovalRequest& r);
void handle(Exchange& ex, const proto::BackupIdentityRequest& r);
void handle(Exchange& ex, const proto::FetchIdentityBackupRequest& r);
void handle(Exchange& ex, const proto::SelfApproveRequest& r);
// Removal of an own device (handle_device_removal.cpp).
void handle(Exchange& ex, const proto::RemoveDeviceRequest& r);
/// Takes `device` out of its user's account: out of the device list, its connection let go, nothing routed
/// to it again.
void take_out_of_account(Router::State& state, DeviceRecord& device);
// MLS messages (handle_groups.cpp).
void handle(Exchange& ex, const proto::MlsMessage& r);
// Conversations (handle_conversations.cpp).
bool has_member(const proto::ConversationMeta& meta, const std::string& user_id);
/// Adds `user_id` (not empty) to the conversation's members unless it is one already.
void add_member(proto::ConversationMeta& meta, const std::string& user_id);
void handle(Exchange& ex, const proto::CreateConversationRequest& r);
void handle(Exchange& ex, const proto::ListConversationsRequest& r);
void handle(Exchange& ex, const proto::FindDmRequest& r);
void handle(Exchange& ex, const proto::FindGroupDmRequest& r);
void handle(Exchange& ex, const proto::FindPersonalChannelRequest& r);
void handle(Exchange& ex, const proto::UpdateTopicRequest& r);
void handle(Exchange& ex, const proto::DeleteConversationRequest& r);
void handle(Exchange& ex, const proto::ConversationAttestationsRequest& r);
/// Pushes the attestations of every group `device` is a member of, as they now stand, to the group's other
/// member devices: how a revocation of the device, or its end, is told.
void tell_attestations_of(Exchange& ex, const DeviceRecord& device);
void handle(Exchange& ex, const proto::PostOpenRequest& r);
// Presence and typing (handle_presence.cpp).
void handle(Exchange& ex, const proto::SelfPresenceRequest& r);
void handle(Exchange& ex, const proto::GetPresenceSettingsRequest& r);
void handle(Exchange& ex, const proto::SetPresenceModeRequest& r);
void handle(Exchange& ex, const proto::SetAwayTimeoutRequest& r);
void handle(Exchange& ex, const proto::ListPresenceRequest& r);
void handle(Exchange& ex, const proto::ListUserPresenceRequest& r);
void handle(Exchange& ex, const proto::SendTypingRequest& r);
// Reachability and unsecured DM consent (handle_unsecured_dms.cpp).
void handle(Exchange& ex, const proto::UserReachabilityRequest& r);
void handle(Exchange& ex, const proto::AcceptUnsecuredDmRequest& r);
// Open-channel administration (handle_open_channel_admin.cpp).
void handle(Exchange& ex, const proto::JoinOpenChannelRequest& r);
void handle(Exchange& ex, const proto::AddOpenMemberRequest& r);
void handle(Exchange& ex, const proto::RemoveOpenMemberRequest& r);
void handle(Exchange& ex, const proto::LeaveOpenChannelRequest& r);
void handle(Exchange& ex, const proto::BlockOpenMemberRequest& r);
void handle(Exchange& ex, const proto::UnblockOpenMemberRequest& r);
void handle(Exchange& ex, const proto::ListBlockedOpenMembersRequest& r);
void handle(Exchange& ex, const proto::RenameChannelRequest& r);
void handle(Exchange& ex, const proto::SetOpenChannelAdmissionRequest& r);
void handle(Exchange& ex, const proto::SetOpenChannelAutoJoinRequest& r);
void handle(Exchange& ex, const proto::SetOpenChannelArchivedRequest& r);
void handle(Exchange& ex, const proto::TransferOpenChannelRequest& r);

// Profiles and message reports (handle_profiles.cpp).
void handle(Exchange& ex, const proto::SetDisplayNameRequest& r);
void handle(Exchange& ex, const proto::SetProfileRequest& r);
void handle(Exchange& ex, const proto::SetWorkspaceProfileRequest& r);
void handle(Exchange& ex, const proto::ReportMessageRequest& r);
/// Adds to `list` the display names and profiles of the users of its conversations (the asker included),
/// and every workspace profile set in its workspaces.
void add_profiles(const Router::State& state, const std::string& self_user, proto::ConversationList& list);

// Open channels: reading, pins, settings and moderation (handle_open_channels.cpp).
/// The rights of an open channel's members: reading (a member), moderating (its moderators, admins and
/// owner), managing (its admins and owner) and owning.
enum class Right { Read, Moderate, Manage, Own };
/// Whether `user` holds `right` in the channel of `meta`.
bool holds(const proto::ConversationMeta& meta, const std::string& user, Right right);
/// The open channel `conv` when the asker holds `right` in it; else the request is refused (with the
/// missing right, or an empty reason for a channel the server does not know) and null returned.
ConversationRecord* channel_with_right(Exchange& ex, const std::string& conv, Right right);
/// Why the open channel `conv` does not take `post` from `user` now (empty: it does): a member's post,
/// in the channel's mode, past any mute, slow mode counted (a message taken while it is on starts the
/// member's wait again), another member's post deleted only by a moderator.
std::string open_post_refusal(ConversationRecord& conv, const std::string& user, const proto::OpenPost& post,
                              std::int64_t now_ms);
/// Pushes `payload` to every device of the channel's members but `except_device`.
void push_to_members(Router::State& state, const ConversationRecord& conv, const proto::Payload& payload,
                     std::string_view except_device);
void handle(Exchange& ex, const proto::ListOpenChannelsRequest& r);
void handle(Exchange& ex, const proto::OpenHistoryRequest& r);
void handle(Exchange& ex, const proto::OpenAttachmentsRequest& r);
void handle(Exchange& ex, const proto::OpenContextRequest& r);
void handle(Exchange& ex, const proto::OpenSearchRequest& r);
void handle(Exchange& ex, const proto::ListPinnedRequest& r);
void handle(Exchange& ex, const proto::PinMessageRequest& r);
void handle(Exchange& ex, const proto::UnpinMessageRequest& r);
void handle(Exchange& ex, const proto::GetPublicViewRequest& r);
void handle(Exchange& ex, const proto::SetPublicViewRequest& r);
void handle(Exchange& ex, const proto::SetChannelModeRequest& r);
void handle(Exchange& ex, const proto::SetChannelSlowModeRequest& r);
void handle(Exchange& ex, const proto::SetChannelRoleRequest& r);
void handle(Exchange& ex, const proto::MuteMemberRequest& r);
void handle(Exchange& ex, const proto::UnmuteMemberRequest& r);
void handle(Exchange& ex, const proto::SetChannelDecorationsRequest& r);
void handle(Exchange& ex, const proto::SetChannelDecorationScriptRequest& r);
void handle(Exchange& ex, const proto::SetMessageDecorationsRequest& r);
void handle(Exchange& ex, const proto::TransferChannelOwnershipRequest& r);
// Open channels' posts moved: rerouted, merged, gathered into a thread and released, and focus mode
// (handle_open_channel_threads.cpp).
void handle(Exchange& ex, const proto::RerouteMessagesRequest& r);
void handle(Exchange& ex, const proto::MergeChannelsRequest& r);
void handle(Exchange& ex, const proto::ConsolidateThreadRequest& r);
void handle(Exchange& ex, const proto::SetFocusModeRequest& r);
void handle(Exchange& ex, const proto::ReleaseFocusThreadRequest& r);
// Workspaces, their members, roles, settings, channels and directory, and the user search
// (handle_workspaces.cpp).
/// The workspace's owner or one of its admins.
bool can_manage(const WorkspaceRecord& ws, const std::string& user_id);
/// Makes `user_id` a member of `ws` with `role`, joined at `now_ms` (a member already keeps their join time).
void admit_member(WorkspaceRecord& ws, const std::string& user_id, std::string role, std::int64_t now_ms);
/// Tells every device of `user_id` that their membership of the workspace changed (someone else changed it).
void tell_membership(Router::State& state, const std::string& workspace_id, const std::string& user_id,
                     bool is_member, const std::string& role);
/// The roles a member can be given; "owner" is the creator's alone.
bool is_assignable_role(std::string_view role);
void handle(Exchange& ex, const proto::ListWorkspacesRequest& r);
void handle(Exchange& ex, const proto::CreateWorkspaceRequest& r);
void handle(Exchange& ex, const proto::SetWorkspacePluginRequest& r);
void handle(Exchange& ex, const proto::SetWorkspaceSettingsRequest& r);
void handle(Exchange& ex, const proto::SetWorkspaceJoinRulesRequest& r);
void handle(Exchange& ex, const proto::SetWorkspaceArchivedRequest& r);
void handle(Exchange& ex, const proto::ListAllWorkspacesRequest& r);
void handle(Exchange& ex, const proto::ListJoinableWorkspacesRequest& r);
void handle(Exchange& ex, const proto::ListWorkspaceChannelsRequest& r);
void handle(Exchange& ex, const proto::ListWorkspaceMembersRequest& r);
void handle(Exchange& ex, const proto::AddToWorkspaceRequest& r);
void handle(Exchange& ex, const proto::SetWorkspaceRoleRequest& r);
void handle(Exchange& ex, const proto::RemoveFromWorkspaceRequest& r);
void handle(Exchange& ex, const proto::ListWorkspaceDirectoryRequest& r);
void handle(Exchange& ex, const proto::SetDirectoryHiddenRequest& r);
void handle(Exchange& ex, const proto::SearchUsersRequest& r);
/// Whether `user_id` may join `ws` at once without asking: the workspace is open to all, its rules take
/// every user, or the user's domain (after the last "@") is one of its auto-join domains.
bool joins_without_asking(const WorkspaceRecord& ws, const std::string& user_id);
bool rules_match(const WorkspaceRecord& ws, const std::string& user_id);
// Invite tokens, invitations and join requests (handle_invites.cpp).
void handle(Exchange& ex, const proto::MintInviteRequest& r);
void handle(Exchange& ex, const proto::PreviewInviteRequest& r);
void handle(Exchange& ex, const proto::RedeemInviteRequest& r);
void handle(Exchange& ex, const proto::ListInvitesRequest& r);
void handle(Exchange& ex, const proto::RevokeInviteRequest& r);
void handle(Exchange& ex, const proto::InviteUserToWorkspaceRequest& r);
void handle(Exchange& ex, const proto::RespondToInvitationRequest& r);
void handle(Exchange& ex, const proto::ListMyInvitationsRequest& r);
void handle(Exchange& ex, const proto::ListWorkspaceInvitationsRequest& r);
void handle(Exchange& ex, const proto::RevokeWorkspaceInvitationRequest& r);
void handle(Exchange& ex, const proto::RequestJoinRequest& r);
void handle(Exchange& ex, const proto::ListJoinRequestsRequest& r);
void handle(Exchange& ex, const proto::DecideJoinRequestRequest& r);
// The organisation: admins, devices, one user in detail, settings, the GIF key; custom emoji of the
// workspaces (handle_org.cpp).
/// Whether `user_id` administers the organisation: seeded through RouterOptions::org_admins or granted since.
bool org_admin(const Exchange& ex, const std::string& user_id);
void handle(Exchange& ex, const proto::ListOrgAdminsRequest& r);
void handle(Exchange& ex, const proto::SetOrgAdminRequest& r);
void handle(Exchange& ex, const proto::ListOrgDevicesRequest& r);
void handle(Exchange& ex, const proto::OrgDeviceActionRequest& r);
void handle(Exchange& ex, const proto::PurgeRevokedDevicesRequest& r);
void handle(Exchange& ex, const proto::GetOrgUserRequest& r);
void handle(Exchange& ex, const proto::GetOrgSettingsRequest& r);
void handle(Exchange& ex, const proto::SetOrgSettingsRequest& r);
void handle(Exchange& ex, const proto::SetGiphyKeyRequest& r);
void handle(Exchange& ex, const proto::ListCustomEmojisRequest& r);
void handle(Exchange& ex, const proto::SetCustomEmojiRequest& r);
void handle(Exchange& ex, const proto::DeleteCustomEmojiRequest& r);
// Channel plugin policies, plugin signals and huddle rings (handle_plugins.cpp).
void handle(Exchange& ex, const proto::SetChannelPluginPolicyRequest& r);
void handle(Exchange& ex, const proto::SendPluginSignalRequest& r);
void handle(Exchange& ex, const proto::HuddleRingRequest& r);
// Message backups (handle_backups.cpp).
void handle(Exchange& ex, const proto::MessageBackupPutRequest& r);
void handle(Exchange& ex, const proto::MessageBackupListRequest& r);
void handle(Exchange& ex, const proto::MessageBackupGetRequest& r);
void handle(Exchange& ex, const proto::MessageBackupDeleteRequest& r);
// Schedules (handle_schedules.cpp).
void handle(Exchange& ex, const proto::SchedulePostRequest& r);
void handle(Exchange& ex, const proto::ListScheduledRequest& r);
void handle(Exchange& ex, const proto::CancelScheduledRequest& r);
/// Fires the schedules due at `now_ms` (Router::tick).
void fire_due_schedules(Router::State& state, std::int64_t now_ms);
// Drafts, bookmarks, archives, read cursors and receipts, push registration (handle_sync_state.cpp).
void handle(Exchange& ex, const proto::SaveDraftRequest& r);
void handle(Exchange& ex, const proto::ListDraftsRequest& r);
void handle(Exchange& ex, const proto::SetBookmarkRequest& r);
void handle(Exchange& ex, const proto::ListBookmarksRequest& r);
void handle(Exchange& ex, const proto::SetConversationArchivedRequest& r);
void handle(Exchange& ex, const proto::ListArchivedConversationsRequest& r);
void handle(Exchange& ex, const proto::SetReadCursorRequest& r);
void handle(Exchange& ex, const proto::ListReadCursorsRequest& r);
void handle(Exchange& ex, const proto::ListReadReceiptsRequest& r);
void handle(Exchange& ex, const proto::RegisterPushTokenRequest& r);
void handle(Exchange& ex, const proto::TestPushRequest& r);

/// The requests whose sender awaits no answer (the router serves some of them). A refusal of one it does
/// not serve would be taken by the client's next waiting request as its own, so those are dropped unanswered.
inline constexpr std::array<std::uint32_t, 21> kUnansweredRequests = {3,  5,  6,  7,  8,  10, 13, 14, 18,  19, 20,
                                                                     38, 40, 59, 60, 64, 78, 91, 102, 108, 136};

/// Every request the router has no handler for: refused, unless its sender awaits nothing.
template <class Body>
void handle(Exchange& ex, const Body&) {
  for (std::uint32_t tag : kUnansweredRequests) {
    if (tag == ex.request_tag) return;
  }
  ex.reject("unsupported request " + std::to_string(ex.request_tag));
}

}  // namespace velnor::test_server
