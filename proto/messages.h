/*
 * Holds each decoded payload as a value that owns its strings, octets and lists, so it does not
 * depend on the buffer it was read from. Structs marked with a payload tag travel directly in a
 * frame; the untagged ones mostly serve as parts held by value inside them, and some, such as
 * OpenPost, do both. A part is therefore declared before the struct that holds it. The defaulted
 * comparisons cover every field, and list order counts, which is what lets the fuzz target notice
 * a change after a round trip. Structs with identical fields stay separate types, so replies can
 * be told apart by type.
 */
#pragma once
// The messages the server sends inside a StreamFrame, and the messages nested in them. Plain proto3 values:
// an absent scalar reads as its default, a nested message is std::optional and stays empty until its field
// arrives, a repeated field is a list in arrival order. The field tables that drive decoding and encoding
// are in proto/schema.h; keep the two in step when a message changes.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velnor::proto {

/// Raw octets of a `bytes` field (never checked as UTF-8).
using Bytes = std::vector<std::uint8_t>;

// Payload tag 10.
struct ServerHello {
  // 0 is also what an omitted field leaves, so a version of 0 cannot be told from a missing one.
  std::uint32_t protocol_version = 0;
  std::uint32_t min_supported = 0;
  // Starts as false, so a hello without this field reads as not accepted.
  bool accepted = false;
  std::string reason{};
  std::string posture{};
  bool operator==(const ServerHello&) const = default;
};

// Payload tag 11.
struct DeviceRegistered {
  std::string device_id{};
  std::string user_id{};
  // Like the other error fields in this header, this is plain text without a presence flag: an
  // empty error and an omitted one compare equal.
  std::string error{};
  bool first_device = false;
  bool operator==(const DeviceRegistered&) const = default;
};

// One element of MyDeviceList. Nothing ties online and approved to last_seen_ms, so a device that
// is online with a last_seen_ms of 0 is a possible value.
struct DeviceInfo {
  std::string device_id{};
  std::string name{};
  bool current = false;
  // Signed 64-bit, as are the other _ms fields here. The default is 0, so an unset time looks the
  // same as the value 0.
  std::int64_t last_seen_ms = 0;
  bool online = false;
  bool approved = false;
  std::string platform{};
  std::string self_group{};
  // A number of its own: nothing here keeps it equal to the count of listed devices that share
  // self_group.
  std::uint32_t self_group_size = 0;
  bool operator==(const DeviceInfo&) const = default;
};

// Payload tag 41.
struct MyDeviceList {
  // Duplicates are not merged, because a vector does not make device_id unique.
  std::vector<DeviceInfo> devices{};
  // One flag for the whole list rather than one per device; an omitted field reads as not known.
  bool self_groups_known = false;
  bool operator==(const MyDeviceList&) const = default;
};

// Payload tag 59.
struct DeviceApproved {
  // DeviceDeregistered has the same single field. Keep the two as separate structs: an alias would
  // make them one type, and code that picks a branch by type could no longer tell them apart.
  std::string device_id{};
  bool operator==(const DeviceApproved&) const = default;
};

// Payload tag 24.
struct DeviceDeregistered {
  std::string device_id{};
  bool operator==(const DeviceDeregistered&) const = default;
};

// Payload tag 13.
struct ApprovalRequest {
  // ApprovalResolved repeats both request_id and device_id, so a receiver can match a result to
  // its request by either.
  std::string request_id{};
  std::string device_name{};
  std::string near{};
  std::string fingerprint{};
  // Unlike the _ms fields, this one names no unit, so confirm the unit before comparing it with
  // one of them.
  std::int64_t requested_at = 0;
  std::string device_id{};
  bool operator==(const ApprovalRequest&) const = default;
};

// Payload tag 78.
struct ApprovalResolved {
  std::string device_id{};
  std::string request_id{};
  // Both flags start as false and are independent, so the type also allows self_approved without
  // approved.
  bool approved = false;
  bool self_approved = false;
  std::string device_name{};
  bool operator==(const ApprovalResolved&) const = default;
};

// Payload tag 61.
struct IdentityBackup {
  // A string here, whereas the ciphertext of MessageBackup is Bytes, so the two cannot be
  // exchanged without a conversion.
  std::string ciphertext{};
  bool found = false;
  bool operator==(const IdentityBackup&) const = default;
};

// Payload tag 62.
struct SelfApproveResult {
  std::string error{};
  bool operator==(const SelfApproveResult&) const = default;
};

// Held by KeyPackageEntry as an optional. Both fields are raw octets, so zero octets inside them
// are kept and compared. A package with two empty fields still differs from an absent package.
struct KeyPackage {
  Bytes data{};
  Bytes key_ref{};
  bool operator==(const KeyPackage&) const = default;
};

// Shared by KeyPackageEntry and MemberAttestation, so a field added here reaches both the key
// package list and the conversation attestations. This is a plain container: holding one says
// nothing about whether its signature has been verified.
struct DeviceAttestation {
  Bytes identity_key{};
  // MemberAttestation holds a user_id and a device_id of its own, and KeyPackageEntry a device_id.
  // Nothing here keeps the inner and outer ids equal, so code that relies on a match has to
  // compare them.
  std::string user_id{};
  std::string device_id{};
  Bytes leaf_key{};
  Bytes signature{};
  bool operator==(const DeviceAttestation&) const = default;
};

// One element of KeyPackageList. The two optionals are independent, so an entry can name a device
// and carry neither, one or both of them.
struct KeyPackageEntry {
  std::string device_id{};
  // Test this before use: an entry without a package is a valid value, and dereferencing an empty
  // optional is undefined behaviour.
  std::optional<KeyPackage> key_package{};
  std::optional<DeviceAttestation> attestation{};
  bool operator==(const KeyPackageEntry&) const = default;
};

// Payload tag 89.
struct RevokedDevicesPurged {
  // A default-constructed value has a count of 0 and an empty error, so it equals a reply that
  // reports nothing purged.
  std::uint32_t purged_count = 0;
  std::string error{};
  bool operator==(const RevokedDevicesPurged&) const = default;
};

// Payload tag 60.
struct RequestRejected {
  std::string reason{};
  bool operator==(const RequestRejected&) const = default;
};

// Payload tag 66.
struct PushTokenRegistered {
  std::string error{};
  bool operator==(const PushTokenRegistered&) const = default;
};

// Payload tag 67.
struct TestPushResult {
  // Same shape as PushTokenRegistered but a distinct type, which is what separates the two
  // replies.
  std::string error{};
  bool operator==(const TestPushResult&) const = default;
};

// Payload tag 14.
struct MlsMessage {
  std::string group_id{};
  // Unsigned, so compare epochs rather than subtract them: 3 - 5 wraps to 18446744073709551614.
  std::uint64_t epoch = 0;
  std::string sender_device{};
  // A plain number rather than an enum class, so an unfamiliar value stays representable and a
  // switch on it needs a default branch.
  std::int32_t content_type = 0;
  Bytes payload{};
  // An empty list and an omitted one look the same, here and in added_devices and removed_devices,
  // so emptiness alone does not show whether the field was sent.
  std::vector<std::string> recipient_devices{};
  std::int64_t sent_at = 0;
  std::vector<std::string> added_devices{};
  std::vector<std::string> removed_devices{};
  std::string sender_user{};
  bool ephemeral = false;
  std::string client_tag{};
  bool operator==(const MlsMessage&) const = default;
};

// Payload tag 85.
struct MessageSent {
  std::string conv{};
  // MessageSent and DeliveryReceipt carry no message id; conv and client_tag are the fields they
  // share with which a receiver can find the message.
  std::string client_tag{};
  std::int64_t at_ms = 0;
  bool operator==(const MessageSent&) const = default;
};

// Payload tag 86.
struct DeliveryReceipt {
  std::string conv{};
  std::string client_tag{};
  // Sets apart receipts from different users that share the same conv and client_tag.
  std::string user{};
  std::int64_t at_ms = 0;
  bool operator==(const DeliveryReceipt&) const = default;
};

// Payload tag 15.
struct CommitAccepted {
  std::string group_id{};
  std::uint64_t new_epoch = 0;
  bool operator==(const CommitAccepted&) const = default;
};

// Payload tag 16.
struct CommitRejected {
  std::string group_id{};
  // Travels beside the reason, so the receiver has an epoch number even when the reason is empty.
  std::uint64_t current_epoch = 0;
  std::string reason{};
  bool operator==(const CommitRejected&) const = default;
};

// One element of RekeyProgress::pending_devices. It adds last_seen_ms and is_online to an id,
// where pending_self_devices holds bare strings.
struct RekeyPendingDevice {
  std::string device_id{};
  std::int64_t last_seen_ms = 0;
  bool is_online = false;
  bool operator==(const RekeyPendingDevice&) const = default;
};

// Payload tag 17.
struct RekeyProgress {
  std::string group_id{};
  // Nothing here keeps rekeyed at or below total, and total defaults to 0, so guard the division
  // when computing a ratio. Both are integers, so 3 / 4 gives 0 unless one is converted first.
  std::uint64_t rekeyed = 0;
  std::uint64_t total = 0;
  // Independent of pending_devices: the type does not stop the same device from appearing in both
  // lists, so adding their sizes may count it twice.
  std::vector<std::string> pending_self_devices{};
  std::vector<RekeyPendingDevice> pending_devices{};
  bool operator==(const RekeyProgress&) const = default;
};

// One element of ConversationAttestations. A missing attestation and revoked are separate facts:
// an entry can be revoked with or without an attestation, so check both.
struct MemberAttestation {
  std::string device_id{};
  std::string user_id{};
  std::optional<DeviceAttestation> attestation{};
  bool revoked = false;
  bool operator==(const MemberAttestation&) const = default;
};

// Payload tag 76.
struct ConversationAttestations {
  std::string conv{};
  std::vector<MemberAttestation> entries{};
  bool operator==(const ConversationAttestations&) const = default;
};

// Payload tag 134.
struct MessageBackup {
  std::string conv{};
  Bytes ciphertext{};
  // Read this before ciphertext: an empty ciphertext alone does not tell a missing backup from one
  // that holds no octets.
  bool found = false;
  std::int64_t updated_at_ms = 0;
  bool operator==(const MessageBackup&) const = default;
};

// One element of MessageBackupList. It describes a backup without its ciphertext, which travels in
// MessageBackup; conv is the field the two have in common for matching.
struct MessageBackupEntry {
  std::string conv{};
  // A count, not the Bytes type. Sum entries in 64 bits before comparing with quota_bytes: five
  // backups of 1 GiB make 5368709120, which no longer fits in 32 bits.
  std::uint64_t bytes = 0;
  std::int64_t updated_at_ms = 0;
  bool operator==(const MessageBackupEntry&) const = default;
};

// Payload tag 133.
struct MessageBackupList {
  std::vector<MessageBackupEntry> entries{};
  bool enabled = false;
  // For this limit and max_bytes, 0 is also the result of an omitted field, and the type cannot
  // tell the two cases apart.
  std::uint64_t quota_bytes = 0;
  std::uint64_t max_bytes = 0;
  bool operator==(const MessageBackupList&) const = default;
};

// Payload tag 132.
struct MessageBackupPutResult {
  std::string error{};
  bool operator==(const MessageBackupPutResult&) const = default;
};

// One element of DraftList. The list does not make conversation unique, so code that indexes
// drafts by it has to decide which one wins.
struct Draft {
  std::string conversation{};
  std::string text{};
  std::string reply_to{};
  std::int64_t saved_at_ms = 0;
  bool operator==(const Draft&) const = default;
};

// One element of BookmarkList. It points at a message by conversation and message_id without
// holding its text, so showing the text takes a lookup elsewhere.
struct Bookmark {
  std::string conversation{};
  std::string message_id{};
  std::int64_t saved_at_ms = 0;
  std::string note{};
  bool operator==(const Bookmark&) const = default;
};

// Payload tag 84.
struct ReadCursor {
  // ReadCursor is both a payload of its own and the element of ReadCursorList, so a change affects
  // tags 84 and 42. It names no user, unlike ReadReceipt.
  std::string conversation{};
  std::int64_t last_read_ms = 0;
  bool operator==(const ReadCursor&) const = default;
};

// Payload tag 87.
struct ReadReceipt {
  std::string conversation{};
  std::string user{};
  std::int64_t last_read_ms = 0;
  bool operator==(const ReadReceipt&) const = default;
};

// Payload tag 88.
struct ReadReceiptList {
  // Each ReadReceipt in the list also has a conversation; nothing here forces the inner values to
  // equal this one.
  std::string conversation{};
  std::vector<ReadReceipt> receipts{};
  bool operator==(const ReadReceiptList&) const = default;
};

// Payload tag 20.
struct OpenPost {
  // Posts travel alone and inside ScheduledPost, OpenHistory, OpenContext, PinnedMessages and
  // OpenSearchResults, so a field added to this struct reaches those replies too.
  std::string conv{};
  std::string id{};
  std::string sender_user{};
  std::string sender_device{};
  std::string text{};
  std::string reply_to{};
  // No single field states the kind of a post. This target, edit_target and delete_target are
  // separate strings that default to empty, and the type allows several to be filled, so the order
  // in which a reader tests them matters.
  std::string react_target{};
  bool react_remove = false;
  std::string edit_target{};
  std::string delete_target{};
  std::int64_t sent_at = 0;
  // Kept beside sent_at, so two posts with the same time can still differ here.
  std::uint64_t seq = 0;
  // This and the other _json fields are plain strings to this header. Nothing here parses them, so
  // code that reads one has to cope with empty or malformed text.
  std::string attachment_json{};
  std::string meeting_json{};
  std::string link_preview_json{};
  std::string system_action{};
  std::string system_actor{};
  bool is_action = false;
  std::string forwarded_from{};
  std::string decorations_json{};
  std::string poll_json{};
  std::string reroute_json{};
  std::string focus_json{};
  std::string note_json{};
  std::string import_json{};
  std::string artifact_json{};
  bool operator==(const OpenPost&) const = default;
};

// One element of ScheduledPostList. The times can be filled while post is empty, so test post
// before reading its text or id.
struct ScheduledPost {
  std::optional<OpenPost> post{};
  std::int64_t send_at_ms = 0;
  std::int64_t created_at_ms = 0;
  bool operator==(const ScheduledPost&) const = default;
};

// Payload tag 95.
struct ScheduleResult {
  std::string id{};
  std::string error{};
  bool operator==(const ScheduleResult&) const = default;
};

// Payload tag 96.
struct ScheduledFired {
  // ScheduleResult has no conv; here it is included, so the conversation is known without looking
  // up the id.
  std::string id{};
  std::string conv{};
  std::string error{};
  bool operator==(const ScheduledFired&) const = default;
};

// Payload tag 63.
struct TypingNotice {
  std::string conv{};
  std::string user{};
  std::int64_t at_ms = 0;
  bool operator==(const TypingNotice&) const = default;
};

// One element of UserPresenceList. The state is text rather than an enum, so a reader needs a
// fallback for a word it does not know; snoozed is stored apart from it.
struct UserPresence {
  std::string user{};
  std::string state{};
  bool snoozed = false;
  bool operator==(const UserPresence&) const = default;
};

// Payload tag 81.
struct PresenceSettings {
  std::string mode{};
  // Minutes, while most times here are milliseconds. Widen to 64 bits before converting: 71583
  // minutes are 4294980000 ms, just past the 32-bit limit of 4294967295.
  std::uint32_t away_after_minutes = 0;
  bool operator==(const PresenceSettings&) const = default;
};

// Payload tag 125.
struct UserReachability {
  std::string user_id{};
  bool has_secure_device = false;
  bool accepts_unsecured = false;
  // Test this before the two flags above. They start as false, so a user who is not known and a
  // known user with neither property differ in this field alone.
  bool is_known = false;
  std::string error{};
  bool operator==(const UserReachability&) const = default;
};

// Payload tag 137.
struct HuddleInviteNotice {
  std::string conv{};
  std::string from_user{};
  std::int64_t at_ms = 0;
  bool operator==(const HuddleInviteNotice&) const = default;
};

// Payload tag 101.
struct PluginSignalNotice {
  std::string conv{};
  std::string plugin_id{};
  std::string from_user{};
  // A string, unlike the Bytes field of the same name in MlsMessage.
  std::string payload{};
  std::int64_t at_ms = 0;
  bool operator==(const PluginSignalNotice&) const = default;
};

// Payload tag 100.
struct MessageDecorationsSet {
  std::string conv{};
  std::string message_id{};
  std::string decorations_json{};
  std::string actor{};
  std::string error{};
  bool operator==(const MessageDecorationsSet&) const = default;
};

// An optional part of WorkspaceProfile and DirectoryEntry, and the map value in
// ConversationList::profiles. It holds no user id, so the owner has to come from the map key or
// the enclosing entry; keep that with it when passing a profile on.
struct UserProfile {
  std::string status_emoji{};
  std::string status_text{};
  std::string timezone{};
  std::string phone{};
  bool contact_visible = false;
  std::string avatar{};
  // Mind the polarity. This flag, hide_read_receipts, not_in_directory and no_unsecured_dms are
  // negative, so a default profile opts out of nothing, while contact_visible is positive and
  // defaults to not visible.
  bool not_findable = false;
  bool hide_read_receipts = false;
  bool not_in_directory = false;
  std::string title{};
  bool no_unsecured_dms = false;
  bool operator==(const UserProfile&) const = default;
};

// Payload tag 55.
struct ProfileSet {
  std::string error{};
  bool operator==(const ProfileSet&) const = default;
};

// Payload tag 50.
struct DisplayNameSet {
  std::string error{};
  bool operator==(const DisplayNameSet&) const = default;
};

// One element of UserSearchResult, with just a name and avatar beside the id rather than a whole
// UserProfile.
struct UserMatch {
  std::string user_id{};
  std::string display_name{};
  std::string avatar{};
  bool operator==(const UserMatch&) const = default;
};

// Payload tag 65.
struct UserSearchResult {
  std::vector<UserMatch> matches{};
  std::string error{};
  bool operator==(const UserSearchResult&) const = default;
};

// Listed in ConversationMeta and returned by ChannelPluginPolicySet. Both scopes are text, and an
// empty scope cannot be told from an omitted one.
struct PluginPolicy {
  std::string plugin_id{};
  bool enabled = false;
  std::string create_scope{};
  std::string edit_scope{};
  bool operator==(const PluginPolicy&) const = default;
};

// Payload tag 19.
struct ConversationMeta {
  // ConversationMeta is a payload of its own and the element of both ConversationList and
  // OpenChannelList. It holds many strings and lists by value, so a copy duplicates them all;
  // prefer a reference when only reading.
  std::string id{};
  std::string kind{};
  std::string name{};
  std::string topic{};
  std::vector<std::string> member_users{};
  std::string workspace_id{};
  std::string owner_user_id{};
  bool archived = false;
  std::string admission{};
  std::vector<std::string> channel_admins{};
  std::vector<std::string> moderators{};
  bool mods_only = false;
  bool thread_only = false;
  std::uint32_t slow_mode_secs = 0;
  bool meeting_gated = false;
  std::vector<std::string> decorations_enabled{};
  std::string decoration_script{};
  bool has_public_view = false;
  // A vector, not a map: finding a policy means scanning for its plugin_id, and the type does not
  // rule out two entries for one plugin.
  std::vector<PluginPolicy> plugin_policies{};
  bool focus_mode = false;
  std::vector<std::string> focus_viewers{};
  std::vector<std::string> missing_member_devices{};
  std::string unsecured_consent{};
  std::string unsecured_invitee{};
  std::vector<std::string> evicted_member_devices{};
  bool operator==(const ConversationMeta&) const = default;
};

// Pairs a display name with an optional UserProfile inside WorkspaceProfileEntry, so a name can
// arrive without a profile.
struct WorkspaceProfile {
  std::string display_name{};
  std::optional<UserProfile> profile{};
  bool operator==(const WorkspaceProfile&) const = default;
};

// One element of ConversationList::workspace_profiles, on the longest nesting chain in this
// header: ConversationList, this entry, WorkspaceProfile, UserProfile. Two of those steps are
// optional, so reading a status text takes two checks.
struct WorkspaceProfileEntry {
  std::string workspace_id{};
  std::string user_id{};
  std::optional<WorkspaceProfile> profile{};
  bool operator==(const WorkspaceProfileEntry&) const = default;
};

// Payload tag 18.
struct ConversationList {
  std::string self_user{};
  std::vector<ConversationMeta> conversations{};
  std::string self_role{};
  // A map keeps one value per key and iterates in key order, so arrival order is lost here, unlike
  // in the lists. Use find for lookups: operator[] would insert an empty name for an unknown key
  // and change how the message compares.
  std::map<std::string, std::string> display_names{};
  // Independent of display_names: a key in one map may be missing from the other.
  std::map<std::string, UserProfile> profiles{};
  std::vector<std::string> workspace_ids{};
  std::vector<WorkspaceProfileEntry> workspace_profiles{};
  bool operator==(const ConversationList&) const = default;
};

// Payload tag 75.
struct ConversationDeleted {
  std::string conversation_id{};
  std::string error{};
  bool operator==(const ConversationDeleted&) const = default;
};

// Payload tag 108.
struct ArchivedConversation {
  std::string conversation{};
  bool archived = false;
  std::int64_t archived_at_ms = 0;
  bool operator==(const ArchivedConversation&) const = default;
};

// Payload tag 126.
struct UnsecuredDmConsent {
  std::string conversation_id{};
  std::string consent{};
  std::string invitee{};
  std::string error{};
  bool operator==(const UnsecuredDmConsent&) const = default;
};

// Payload tag 127.
struct UnsecuredDmConsentChanged {
  // Carries the same three fields as UnsecuredDmConsent but no error, so it has no way to report a
  // failure.
  std::string conversation_id{};
  std::string consent{};
  std::string invitee{};
  bool operator==(const UnsecuredDmConsentChanged&) const = default;
};

// Payload tag 69.
struct OpenPostRejected {
  std::string conv{};
  std::string reason{};
  bool operator==(const OpenPostRejected&) const = default;
};

// Payload tag 22.
struct OpenHistory {
  std::string conv{};
  std::vector<OpenPost> posts{};
  // An omitted field reads as false, so a paging loop that tests it ends instead of asking again.
  bool has_more = false;
  bool operator==(const OpenHistory&) const = default;
};

// The page of posts that answers an attachments request: the same message as OpenHistory, carried on
// its own payload tag, so that the two replies stay distinct alternatives.
struct OpenAttachments : OpenHistory {
  // Adds no fields, so this comparison covers the inherited ones. Designated initialisers cannot
  // name members of a base, so fill conv and posts through nested braces or after construction.
  // Passing a value as an OpenHistory by value slices it and loses the distinction between the
  // replies.
  bool operator==(const OpenAttachments&) const = default;
};

// Payload tag 79.
struct OpenContext {
  std::string conv{};
  std::vector<OpenPost> posts{};
  // An id rather than an index, so its place in posts has to be searched for, and the search may
  // find nothing.
  std::string anchor_id{};
  // One flag for each direction, where OpenHistory has a single has_more.
  bool has_more_before = false;
  bool has_more_after = false;
  bool operator==(const OpenContext&) const = default;
};

// Payload tag 73.
struct MessagePinned {
  std::string conv{};
  std::string message_id{};
  bool pinned = false;
  std::string error{};
  bool operator==(const MessagePinned&) const = default;
};

// Payload tag 74.
struct PinnedMessages {
  std::string conv{};
  std::vector<OpenPost> posts{};
  std::string error{};
  bool operator==(const PinnedMessages&) const = default;
};

// Payload tag 106.
struct MessagesRerouted {
  std::string conv{};
  std::string to_conv{};
  std::vector<std::string> moved_ids{};
  // Sent apart from moved_ids. Nothing here keeps it equal to moved_ids.size(), so use the list's
  // own size when looping over it.
  std::uint32_t moved = 0;
  std::string error{};
  std::string root_id{};
  bool operator==(const MessagesRerouted&) const = default;
};

// Payload tag 109.
struct ThreadConsolidated {
  std::string conv{};
  std::string root_id{};
  std::vector<std::string> folded_ids{};
  // As with moved in MessagesRerouted, this count is independent of the size of the id list above
  // it.
  std::uint32_t folded = 0;
  std::string error{};
  bool operator==(const ThreadConsolidated&) const = default;
};

// Payload tag 110.
struct FocusModeSet {
  std::string conv{};
  bool focus_mode = false;
  std::string error{};
  bool operator==(const FocusModeSet&) const = default;
};

// Payload tag 112.
struct FocusModeChanged {
  std::string conv{};
  bool focus_mode = false;
  // Takes the place of the error in FocusModeSet; the other two fields are the same.
  std::string actor{};
  bool operator==(const FocusModeChanged&) const = default;
};

// Payload tag 111.
struct FocusThreadReleased {
  std::string conv{};
  std::string root_id{};
  std::uint32_t released = 0;
  std::string error{};
  bool operator==(const FocusThreadReleased&) const = default;
};

// Payload tag 99.
struct PublicViewState {
  std::string conv{};
  bool enabled = false;
  // Independent of enabled: the type allows a token while enabled is false, so test the flag
  // rather than whether the token is empty.
  std::string token{};
  std::string error{};
  bool operator==(const PublicViewState&) const = default;
};

// Payload tag 123.
struct ChannelsMerged {
  std::string conv{};
  std::string to_conv{};
  std::string name{};
  std::uint32_t moved = 0;
  std::uint32_t members_added = 0;
  std::string error{};
  bool operator==(const ChannelsMerged&) const = default;
};

// Payload tag 70.
struct MemberMuted {
  std::string conv{};
  std::string user_id{};
  bool muted = false;
  // With muted true, 0 is still possible, as it is the default. A bare comparison with the present
  // time would treat that mute as long expired.
  std::int64_t until_ms = 0;
  std::string reason{};
  std::string error{};
  bool operator==(const MemberMuted&) const = default;
};

// Payload tag 71.
struct ChannelModeSet {
  std::string conv{};
  // None of these three flags records whether it was sent, so an omitted one reads as switched off
  // and not as unchanged.
  bool mods_only = false;
  bool thread_only = false;
  bool meeting_gated = false;
  std::string error{};
  bool operator==(const ChannelModeSet&) const = default;
};

// Payload tag 72.
struct ChannelSlowModeSet {
  std::string conv{};
  std::uint32_t slow_mode_secs = 0;
  std::string error{};
  bool operator==(const ChannelSlowModeSet&) const = default;
};

// Payload tag 68.
struct ChannelRoleSet {
  std::string conv{};
  std::string user_id{};
  std::string role{};
  std::string error{};
  bool operator==(const ChannelRoleSet&) const = default;
};

// Payload tag 124.
struct ChannelRenamed {
  std::string conv{};
  std::string name{};
  std::string error{};
  bool operator==(const ChannelRenamed&) const = default;
};

// Payload tag 92.
struct ChannelDecorationsSet {
  std::string conv{};
  std::vector<std::string> enabled_kinds{};
  std::string error{};
  bool operator==(const ChannelDecorationsSet&) const = default;
};

// Payload tag 93.
struct ChannelDecorationScriptSet {
  std::string conv{};
  std::string script_json{};
  std::string error{};
  bool operator==(const ChannelDecorationScriptSet&) const = default;
};

// Payload tag 105.
struct ChannelPluginPolicySet {
  std::string conv{};
  // Empty when the reply carried no policy, which differs from a policy whose fields all have
  // their defaults.
  std::optional<PluginPolicy> policy{};
  std::string error{};
  bool operator==(const ChannelPluginPolicySet&) const = default;
};

// Payload tag 121.
struct ChannelOwnershipTransferred {
  std::string conv{};
  std::string user_id{};
  std::string previous_owner{};
  std::string retained_role{};
  std::string error{};
  bool operator==(const ChannelOwnershipTransferred&) const = default;
};

// Payload tag 51.
struct OpenMemberAdded {
  std::string conv{};
  std::string user_id{};
  std::string error{};
  bool operator==(const OpenMemberAdded&) const = default;
};

// Payload tag 53.
struct OpenMemberBlocked {
  std::string conv{};
  std::string user_id{};
  bool blocked = false;
  std::string error{};
  bool operator==(const OpenMemberBlocked&) const = default;
};

// Payload tag 48.
struct OpenMemberRemoved {
  // The same three fields as OpenMemberAdded, so the type is what separates an addition from a
  // removal.
  std::string conv{};
  std::string user_id{};
  std::string error{};
  bool operator==(const OpenMemberRemoved&) const = default;
};

// Payload tag 58.
struct OpenMembershipChange {
  std::string conv{};
  std::string user_id{};
  std::string actor_user{};
  // Text rather than an enum, so a reader needs a fallback for an action it does not recognise.
  std::string action{};
  std::int64_t at_ms = 0;
  bool operator==(const OpenMembershipChange&) const = default;
};

// Payload tag 54.
struct BlockedOpenMembers {
  std::string conv{};
  std::vector<std::string> user_ids{};
  std::string error{};
  bool operator==(const BlockedOpenMembers&) const = default;
};

// Payload tag 49.
struct OpenChannelArchivedSet {
  std::string conv{};
  bool archived = false;
  std::string error{};
  bool operator==(const OpenChannelArchivedSet&) const = default;
};

// Payload tag 64.
struct OpenChannelAutoJoinSet {
  std::string conv{};
  bool auto_join = false;
  std::string error{};
  bool operator==(const OpenChannelAutoJoinSet&) const = default;
};

// Payload tag 90.
struct OpenChannelTransferred {
  std::string conv{};
  std::string workspace_id{};
  std::vector<std::string> dropped{};
  std::vector<std::string> invited{};
  std::string error{};
  bool operator==(const OpenChannelTransferred&) const = default;
};

// Payload tag 52.
struct OpenChannelAdmissionSet {
  std::string conv{};
  std::string admission{};
  std::string error{};
  bool operator==(const OpenChannelAdmissionSet&) const = default;
};

// One element of WorkspaceList, and the fuller description of a workspace: JoinableWorkspace and
// OrgWorkspace share its id, slug, name, icon and join_policy but have no restrict_ flags.
struct Workspace {
  std::string id{};
  std::string slug{};
  std::string name{};
  std::string icon{};
  // The restrict_ flags default to false, so an omitted one reads as no restriction.
  bool restrict_create_public = false;
  bool restrict_create_private = false;
  bool restrict_invite_member = false;
  bool restrict_invite_guest = false;
  std::string your_role{};
  std::vector<std::string> auto_join_domains{};
  std::string auto_join_mode{};
  bool directory_enabled = false;
  bool restrict_directory_opt_out = false;
  std::vector<std::string> enabled_plugins{};
  std::string join_policy{};
  bool auto_join_all_users = false;
  bool operator==(const Workspace&) const = default;
};

// Payload tag 25.
struct WorkspaceList {
  std::vector<Workspace> workspaces{};
  // Refers to a workspace by id. Nothing here ensures that the list contains it, so handle a
  // failed lookup.
  std::string active_id{};
  bool operator==(const WorkspaceList&) const = default;
};

// Payload tag 26.
struct WorkspaceCreated {
  std::string id{};
  std::string error{};
  bool operator==(const WorkspaceCreated&) const = default;
};

// One element of WorkspaceMemberList. Neither the element nor the list names the workspace, so the
// receiver has to know which request the reply answers.
struct WorkspaceMember {
  std::string user_id{};
  std::string role{};
  std::int64_t joined_at = 0;
  bool operator==(const WorkspaceMember&) const = default;
};

// Payload tag 130.
struct WorkspaceMemberAdded {
  std::string error{};
  bool operator==(const WorkspaceMemberAdded&) const = default;
};

// Payload tag 36.
struct WorkspaceRoleSet {
  // The reply names neither workspace nor user, so a receiver that needs them has to remember its
  // request.
  std::string error{};
  bool operator==(const WorkspaceRoleSet&) const = default;
};

// Payload tag 38.
struct WorkspaceSettingsSet {
  std::string error{};
  bool operator==(const WorkspaceSettingsSet&) const = default;
};

// Payload tag 40.
struct WorkspaceArchivedSet {
  std::string error{};
  bool operator==(const WorkspaceArchivedSet&) const = default;
};

// Payload tag 114.
struct WorkspaceJoinRulesSet {
  std::string error{};
  bool operator==(const WorkspaceJoinRulesSet&) const = default;
};

// Payload tag 136.
struct WorkspaceProfileSet {
  std::string error{};
  bool operator==(const WorkspaceProfileSet&) const = default;
};

// Payload tag 35.
struct WorkspaceMemberRemoved {
  std::string error{};
  std::uint32_t channels_left = 0;
  std::uint32_t secure_pending = 0;
  std::uint32_t channels_owned = 0;
  bool operator==(const WorkspaceMemberRemoved&) const = default;
};

// Payload tag 131.
struct WorkspaceMembershipChanged {
  std::string workspace_id{};
  bool is_member = false;
  // Independent of is_member, so test that flag before acting on a role.
  std::string role{};
  bool operator==(const WorkspaceMembershipChanged&) const = default;
};

// One element of WorkspaceChannelList. It is lighter than ConversationMeta, giving a member_count
// where that struct lists the members.
struct WorkspaceChannel {
  std::string id{};
  std::string kind{};
  std::string name{};
  std::string topic{};
  std::uint32_t member_count = 0;
  bool auto_join = false;
  bool archived = false;
  bool operator==(const WorkspaceChannel&) const = default;
};

// Payload tag 104.
struct WorkspacePluginSet {
  std::string workspace_id{};
  std::string plugin_id{};
  bool enabled = false;
  std::string error{};
  bool operator==(const WorkspacePluginSet&) const = default;
};

// One element of CustomEmojiList. The type does not make name unique; CustomEmojiSet also carries
// both name and workspace_id, so the pair is available as a key.
struct CustomEmoji {
  std::string name{};
  std::string image{};
  std::string created_by{};
  std::int64_t created_at = 0;
  std::string workspace_id{};
  bool operator==(const CustomEmoji&) const = default;
};

// Payload tag 83.
struct CustomEmojiSet {
  std::string name{};
  std::string error{};
  std::string workspace_id{};
  bool operator==(const CustomEmojiSet&) const = default;
};

// One element of InviteList. Its state is spread over expires_at, redeemed, revoked and the two
// use counts. None is derived from another here, so a check of whether an invite still works has
// to look at each.
struct Invite {
  std::string token{};
  std::string workspace_id{};
  std::string created_by{};
  std::int64_t expires_at = 0;
  bool redeemed = false;
  bool revoked = false;
  // Both counts default to 0, and then uses < max_uses is false, so an invite with an omitted
  // limit would look used up under that test alone.
  std::int32_t max_uses = 0;
  std::int32_t uses = 0;
  std::string admit_mode{};
  bool operator==(const Invite&) const = default;
};

// Payload tag 27.
struct InviteMinted {
  std::string token{};
  std::int64_t expires_at = 0;
  std::string error{};
  std::int32_t max_uses = 0;
  std::string admit_mode{};
  bool operator==(const InviteMinted&) const = default;
};

// Payload tag 30.
struct InviteRevoked {
  std::string error{};
  bool operator==(const InviteRevoked&) const = default;
};

// Payload tag 113.
struct InvitePreview {
  std::string workspace_id{};
  std::string workspace_name{};
  std::string workspace_icon{};
  std::int64_t expires_at = 0;
  std::string status{};
  std::string error{};
  std::string admit_mode{};
  std::int32_t max_uses = 0;
  std::int32_t uses = 0;
  bool operator==(const InvitePreview&) const = default;
};

// Payload tag 29.
struct InviteRedeemed {
  std::string workspace_id{};
  std::string error{};
  std::string status{};
  // A 64-bit number like the request ids of the join requests, not a string as in ApprovalRequest.
  // 0 is also what an omitted id reads as.
  std::uint64_t request_id = 0;
  bool operator==(const InviteRedeemed&) const = default;
};

// Shared by MyInvitationList and WorkspaceInvitationList. It holds the invitee as well as the
// workspace's name and icon, so either list can be shown without a second lookup for those.
struct WorkspaceInvitation {
  std::uint64_t id = 0;
  std::string workspace_id{};
  std::string workspace_name{};
  std::string workspace_icon{};
  std::string invitee{};
  std::string invited_by{};
  std::string role{};
  std::string message{};
  std::string status{};
  std::int64_t invited_at = 0;
  // 0 is the default, so read this time together with status rather than taking it as a real
  // moment.
  std::int64_t decided_at = 0;
  bool operator==(const WorkspaceInvitation&) const = default;
};

// Payload tag 116.
struct WorkspaceInvitationSent {
  std::uint64_t invitation_id = 0;
  std::string error{};
  bool operator==(const WorkspaceInvitationSent&) const = default;
};

// Payload tag 118.
struct InvitationResponded {
  std::string workspace_id{};
  std::string error{};
  bool operator==(const InvitationResponded&) const = default;
};

// Payload tag 120.
struct WorkspaceInvitationRevoked {
  std::string error{};
  bool operator==(const WorkspaceInvitationRevoked&) const = default;
};

// One element of JoinRequestList. The decision is held in status, decided_by and decided_at, which
// are set independently, so an empty decided_by does not by itself prove that a request is open.
struct JoinRequest {
  std::uint64_t id = 0;
  std::string user_id{};
  std::string workspace_id{};
  std::string message{};
  std::string status{};
  std::int64_t requested_at = 0;
  std::string decided_by{};
  std::int64_t decided_at = 0;
  bool operator==(const JoinRequest&) const = default;
};

// Payload tag 31.
struct JoinRequestQueued {
  std::uint64_t request_id = 0;
  std::string error{};
  bool operator==(const JoinRequestQueued&) const = default;
};

// Payload tag 33.
struct JoinRequestDecided {
  std::uint64_t request_id = 0;
  std::string error{};
  bool operator==(const JoinRequestDecided&) const = default;
};

// One element of JoinableWorkspaceList. Beside the fields it shares with Workspace it has
// member_count and rule_match, and it has no role for the reader.
struct JoinableWorkspace {
  std::string id{};
  std::string slug{};
  std::string name{};
  std::string icon{};
  std::uint32_t member_count = 0;
  std::string join_policy{};
  bool rule_match = false;
  bool operator==(const JoinableWorkspace&) const = default;
};

// One element of WorkspaceDirectory. The profile is optional and display_name sits outside it, so
// an entry can be shown by name even when no profile came with it.
struct DirectoryEntry {
  std::string user_id{};
  std::string display_name{};
  std::string role{};
  std::optional<UserProfile> profile{};
  // Stored apart from opted_out, so both can be set at once and clearing one leaves the other in
  // force.
  bool hidden_by_admin = false;
  bool opted_out = false;
  bool operator==(const DirectoryEntry&) const = default;
};

// Payload tag 102.
struct WorkspaceDirectory {
  std::string workspace_id{};
  std::vector<DirectoryEntry> entries{};
  bool can_manage = false;
  bool restrict_opt_out = false;
  std::string error{};
  bool operator==(const WorkspaceDirectory&) const = default;
};

// Payload tag 103.
struct DirectoryHiddenSet {
  std::string error{};
  bool operator==(const DirectoryHiddenSet&) const = default;
};

// Shared by OrgSettingsResult and OrgSettingsUpdate. It is a set of plain values, not a patch: an
// omitted flag reads as false, and a receiver cannot tell that from a setting that was switched
// off.
struct OrgSettings {
  bool giphy_enabled = false;
  bool reporting_enabled = false;
  bool giphy_keyed = false;
  // Days, so convert in 64 bits: 50 days are 4320000000 ms, more than 32 bits can hold.
  std::uint32_t blob_retention_days = 0;
  bool link_previews_enabled = false;
  bool private_presence_enabled = false;
  bool read_receipts_enabled = false;
  bool typing_indicators_enabled = false;
  bool read_only_enabled = false;
  std::string read_only_reason{};
  bool message_backup_enabled = false;
  bool operator==(const OrgSettings&) const = default;
};

// Payload tag 56.
struct OrgSettingsResult {
  std::optional<OrgSettings> settings{};
  std::string error{};
  bool operator==(const OrgSettingsResult&) const = default;
};

// Payload tag 122.
struct OrgSettingsUpdate {
  // An empty optional means that no settings came with the update. Treating it as a default
  // OrgSettings would read as every switch being off.
  std::optional<OrgSettings> settings{};
  bool operator==(const OrgSettingsUpdate&) const = default;
};

// Payload tag 46.
struct OrgAdminSet {
  std::string error{};
  bool operator==(const OrgAdminSet&) const = default;
};

// Payload tag 47.
struct OrgAdminList {
  std::vector<std::string> user_ids{};
  std::string error{};
  // Nothing here says whether these ids also appear in user_ids, so remove duplicates when joining
  // the two lists.
  std::vector<std::string> env_seeded_user_ids{};
  bool operator==(const OrgAdminList&) const = default;
};

// Used in OrgUser and in OrgUserDetail. It has no user id, so the owner is known just from the
// struct around it; keep the two together when flattening a list.
struct OrgDevice {
  std::string device_id{};
  std::string name{};
  std::string app_version{};
  std::string platform{};
  std::uint32_t protocol_version = 0;
  std::int64_t last_seen_ms = 0;
  bool online = false;
  std::int64_t registered_ms = 0;
  bool approved = false;
  bool revoked = false;
  bool operator==(const OrgDevice&) const = default;
};

// One element of OrgDeviceList, grouping the devices under their user. The device list may be
// empty, so do not assume a first element.
struct OrgUser {
  std::string user_id{};
  std::vector<OrgDevice> devices{};
  bool operator==(const OrgUser&) const = default;
};

// Payload tag 77.
struct OrgDeviceList {
  std::vector<OrgUser> users{};
  std::string error{};
  bool operator==(const OrgDeviceList&) const = default;
};

// Payload tag 129.
struct OrgDeviceActionDone {
  std::string device_id{};
  std::string action{};
  std::string error{};
  bool operator==(const OrgDeviceActionDone&) const = default;
};

// One element of OrgWorkspaceList. Compared with Workspace it adds member_count and archived, and
// leaves out your_role and the plugin list.
struct OrgWorkspace {
  std::string id{};
  std::string slug{};
  std::string name{};
  std::string icon{};
  std::uint32_t member_count = 0;
  bool archived = false;
  bool auto_join_all_users = false;
  std::vector<std::string> auto_join_domains{};
  std::string auto_join_mode{};
  std::string join_policy{};
  bool operator==(const OrgWorkspace&) const = default;
};

// Payload tag 39.
struct OrgWorkspaceList {
  std::vector<OrgWorkspace> workspaces{};
  std::string error{};
  bool operator==(const OrgWorkspaceList&) const = default;
};

// An optional part of OrgUserDetail, made of flags, times and counts. The detail also lists
// devices and workspaces, but nothing here keeps the counts equal to the sizes of those lists.
struct OrgUserStats {
  std::int64_t first_registered_ms = 0;
  std::int64_t last_seen_ms = 0;
  bool online = false;
  // The three narrower device counts are not checked against this total: 5 in total with 2 active,
  // 1 pending and 1 revoked is a possible value, so do not work out one from the others.
  std::uint32_t devices_total = 0;
  std::uint32_t devices_active = 0;
  std::uint32_t devices_pending = 0;
  std::uint32_t devices_revoked = 0;
  // 0 is also the default; check devices_pending before showing this as a time.
  std::int64_t oldest_pending_ms = 0;
  std::uint32_t workspaces = 0;
  std::uint32_t workspaces_admin_of = 0;
  std::uint32_t open_channels = 0;
  std::uint32_t secure_conversations = 0;
  std::uint32_t channels_owned = 0;
  std::uint32_t open_posts = 0;
  std::int64_t last_post_ms = 0;
  std::uint32_t api_credentials = 0;
  std::uint32_t pending_invitations = 0;
  bool is_org_admin = false;
  bool is_env_admin = false;
  bool operator==(const OrgUserStats&) const = default;
};

// One element of OrgUserDetail::workspaces. It holds the user's role and channel counts beside the
// workspace's own name and icon, while the user is named by the enclosing detail.
struct OrgUserWorkspace {
  std::string workspace_id{};
  std::string slug{};
  std::string name{};
  std::string icon{};
  std::string role{};
  bool archived = false;
  std::uint32_t channel_count = 0;
  std::uint32_t secure_count = 0;
  std::uint32_t owned_count = 0;
  bool operator==(const OrgUserWorkspace&) const = default;
};

// Payload tag 128.
struct OrgUserDetail {
  std::string user_id{};
  std::string display_name{};
  std::optional<OrgUserStats> stats{};
  std::vector<OrgDevice> devices{};
  std::vector<OrgUserWorkspace> workspaces{};
  std::string error{};
  bool operator==(const OrgUserDetail&) const = default;
};

// Payload tag 12.
struct KeyPackageList {
  std::vector<KeyPackageEntry> entries{};
  bool operator==(const KeyPackageList&) const = default;
};

// Payload tag 21.
struct OpenChannelList {
  std::vector<ConversationMeta> channels{};
  bool operator==(const OpenChannelList&) const = default;
};

// Payload tag 23.
struct OpenSearchResults {
  // Each post has its own conv, so the results can span several conversations.
  std::vector<OpenPost> results{};
  bool operator==(const OpenSearchResults&) const = default;
};

// Payload tag 28.
struct InviteList {
  std::vector<Invite> invites{};
  bool operator==(const InviteList&) const = default;
};

// Payload tag 32.
struct JoinRequestList {
  std::vector<JoinRequest> requests{};
  bool operator==(const JoinRequestList&) const = default;
};

// Payload tag 34.
struct WorkspaceMemberList {
  std::vector<WorkspaceMember> members{};
  bool operator==(const WorkspaceMemberList&) const = default;
};

// Payload tag 37.
struct WorkspaceChannelList {
  std::vector<WorkspaceChannel> channels{};
  bool operator==(const WorkspaceChannelList&) const = default;
};

// Payload tag 42.
struct ReadCursorList {
  std::vector<ReadCursor> cursors{};
  bool operator==(const ReadCursorList&) const = default;
};

// Payload tag 43.
struct DraftList {
  std::vector<Draft> drafts{};
  bool operator==(const DraftList&) const = default;
};

// Payload tag 80.
struct UserPresenceList {
  std::vector<UserPresence> entries{};
  bool operator==(const UserPresenceList&) const = default;
};

// Payload tag 82.
struct CustomEmojiList {
  std::vector<CustomEmoji> emojis{};
  bool operator==(const CustomEmojiList&) const = default;
};

// Payload tag 91.
struct BookmarkList {
  std::vector<Bookmark> bookmarks{};
  bool operator==(const BookmarkList&) const = default;
};

// Payload tag 94.
struct ScheduledPostList {
  std::vector<ScheduledPost> scheduled{};
  bool operator==(const ScheduledPostList&) const = default;
};

// Payload tag 107.
struct ArchivedConversationList {
  std::vector<ArchivedConversation> conversations{};
  bool operator==(const ArchivedConversationList&) const = default;
};

// Payload tag 115.
struct JoinableWorkspaceList {
  std::vector<JoinableWorkspace> workspaces{};
  bool operator==(const JoinableWorkspaceList&) const = default;
};

// Payload tag 117.
struct MyInvitationList {
  std::vector<WorkspaceInvitation> invitations{};
  bool operator==(const MyInvitationList&) const = default;
};

// Payload tag 119.
struct WorkspaceInvitationList {
  std::vector<WorkspaceInvitation> invitations{};
  bool operator==(const WorkspaceInvitationList&) const = default;
};

// Payload tag 44.
struct PresenceList {
  // Plain strings, whereas UserPresenceList holds a state and a snoozed flag for each user.
  std::vector<std::string> online_users{};
  bool operator==(const PresenceList&) const = default;
};

// Payload tag 57.
struct SelfPresenceResult {
  bool other_active = false;
  bool operator==(const SelfPresenceResult&) const = default;
};

// Payload tag 135.
struct MessageBackupDeleted {
  std::uint32_t removed = 0;
  bool operator==(const MessageBackupDeleted&) const = default;
};

// Payload tag 97.
struct ScheduledChanged {
  // With no fields, the arrival of this message is all it tells, and two values always compare
  // equal. EmptyPayload below is an alias of this same type, so an overload or a visitor branch
  // cannot treat the two differently.
  bool operator==(const ScheduledChanged&) const = default;
};

// A position made of a stream id and a number. Both take part in the comparison, so seq 7 in one
// stream does not equal seq 7 in another; compare seq values just within the same stream_id.
struct StreamCursor {
  std::string stream_id{};
  std::uint64_t seq = 0;
  bool operator==(const StreamCursor&) const = default;
};

/// The field-less payload some parts of the protocol call EmptyPayload.
using EmptyPayload = ScheduledChanged;

}  // namespace velnor::proto
