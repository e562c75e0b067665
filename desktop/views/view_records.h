/*
 * Defines the structs that commands answer with, the helpers that turn such a reply into JSON
 * text, and the key tables that decide how each struct is written. A command fills a struct and
 * gives it up to a result helper, which calls json::write; the Record table of the type then
 * supplies the keys and members, and nested records use their own tables. Message lists and the
 * optional thread root take a hand-written path, because message views have a serialiser of their
 * own. A member without a row in its table does not reach the interface.
 */
#pragma once
// The records that IPC commands answer the interface with. Every key is always written, in table order;
// maps are written in their own iteration order. These records are only written, never read.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/records/message_page_records.h"
#include "core/trust/trust_records.h"
#include "desktop/views/message_view.h"
#include "desktop/views/workspace_views.h"
#include "json/record.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

// Unordered, so equal maps may be written with their keys in different orders. Where the text must
// be stable, use std::map as SyncSnapshot does.
template <class V>
using StringMap = std::unordered_map<std::string, V>;

/// The messages of a page, written as an array of message views.
struct MessageList {
  // The wrapper gives the list a type of its own, by which the `encode` overload for message views
  // is chosen.
  std::vector<MessageView> items;
};

using DeviceTrustView = ::velnor::DeviceTrust;
using UserTrustView = ::velnor::MemberTrust;
using SendGate = ::velnor::SendGateState;
/// Whether a plugin may be used in a conversation and whether the user may create with it there.
using PluginScopeView = ::velnor::commands::ScopeCheck;

/// A user's profile: the server's own record.
using UserProfileView = proto::UserProfile;

// The innermost value of SyncSnapshot's `workspace_profiles`: a display name together with a whole
// profile record.
struct WorkspaceProfileView {
  std::string display_name;
  UserProfileView profile;
};

// conv_meta_view builds this by position, so the member order is part of that code: reordering the
// members here means reordering the values there.
struct PluginPolicyView {
  std::string plugin_id;
  bool enabled = false;
  std::string create_scope;
  std::string edit_scope;
};

// A new member needs three edits: here, in conv_meta_view and in the Record table. Without the
// second its default is written; without the third the key is missing. Neither slip stops the
// build.
struct ConvMetaView {
  std::string id;
  std::string kind;
  std::string name;
  std::string topic;
  std::vector<std::string> member_users;
  std::string workspace_id;
  std::string owner_user_id;
  bool archived = false;
  std::string admission;
  std::vector<std::string> channel_admins;
  std::vector<std::string> moderators;
  bool mods_only = false;
  bool thread_only = false;
  std::uint32_t slow_mode_secs = 0;
  bool meeting_gated = false;
  std::vector<std::string> decorations_enabled;
  std::string decoration_script;
  bool has_public_view = false;
  // One entry for each stored policy, in stored order; conv_meta_view neither sorts them nor drops
  // duplicates.
  std::vector<PluginPolicyView> plugin_policies;
  bool focus_mode = false;
  std::vector<std::string> focus_viewers;
  std::string unsecured_consent;
  std::string unsecured_invitee;
};

/// The view of a stored conversation's metadata; moves every field.
ConvMetaView conv_meta_view(ConvMeta&& meta);

// Close to SyncSnapshot but not interchangeable with it: the display names are in a hash map here,
// so the text of two equal snapshots can differ.
struct ProfileSnapshot {
  std::string device_id;
  // Plain texts, whereas the member of the same name in SyncSnapshot holds full ConvMetaViews.
  // Here those are in `metas`.
  std::vector<std::string> conversations;
  std::string self_user;
  std::vector<ConvMetaView> metas;
  StringMap<std::string> display_names;
  // Written as null when absent; the key itself stays.
  std::optional<WorkspaceList> workspaces;
};

/// The answer of `sync_conversations`. Its maps are written in ascending byte order of their keys, so two
/// calls over the same listing answer the same text.
struct SyncSnapshot {
  std::string self_user;
  // Full metadata records under the key "conversations", not a list of ids.
  std::vector<ConvMetaView> conversations;
  std::map<std::string, std::string> display_names;
  std::map<std::string, UserProfileView> profiles;
  // Two levels of text keys, written as an object of objects,
  // {"a":{"b":{"displayName":...,"profile":{...}}}}. Both levels are sorted.
  std::map<std::string, std::map<std::string, WorkspaceProfileView>> workspace_profiles;
};

struct DeviceInfoView {
  std::string device_id;
  std::string name;
  bool current = false;
  std::int64_t last_seen_ms = 0;
  bool online = false;
  bool approved = false;
  std::string platform;
  std::string self_group;
  std::uint32_t self_group_size = 0;
  // Starts false. The group and its size are written whatever this says, so an empty `self_group`
  // with size 0 may be nothing more than the defaults.
  bool self_groups_known = false;
};

// Overlaps with DeviceInfoView but spells its flags differently: the online flag is "isOnline"
// here and "online" there, so a reader of one record does not fit the other.
struct MemberDeviceView {
  std::string device_id;
  std::string user_id;
  bool is_attested = false;
  bool is_self = false;
  std::int64_t last_seen_ms = 0;
  bool is_online = false;
};

struct RekeyProgressView {
  std::uint64_t rekeyed = 0;
  std::uint64_t total = 0;
  // Plain texts, while `pending_devices` holds whole records, so the two arrays need different
  // handling.
  std::vector<std::string> pending_self_devices;
  std::vector<MemberDeviceView> pending_devices;
};

struct PresenceView {
  std::string state;
  bool snoozed = false;
};

// Replies of the core commands and records of the server, written as they are answered.
using PresenceSettingsView = proto::PresenceSettings;
using Reachability = commands::Reachability;
using OrgSettingsView = commands::OrgSettingsView;
using CustomEmojiView = proto::CustomEmoji;

struct HistoryPage {
  MessageList messages;
  // This page reports both of its ends as sequence numbers, where MessagePageView gives a single
  // position to continue from.
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more = false;
  std::vector<MessageMarks> marks;  // one per message of a folded page, as in MessagePageView
};

/// The answer of `message_page`: a page of a stored conversation's visible messages, oldest first, each
/// with its marks at the same place in `marks`.
struct MessagePageView {
  MessageList messages;
  // marks[i] belongs to messages.items[i], and nothing here checks that the lengths agree. Whoever
  // drops a message must drop its marks too: removing the second of three messages means removing
  // marks[1].
  std::vector<MessageMarks> marks;
  bool has_more = false;
  std::uint64_t oldest_position = 0;  // the `before` of the next older page; 0 when there is none
};

/// The answer of `open_thread`: the root (none when deleted), its marks, and the replies with theirs.
struct ThreadPageView {
  std::optional<MessageView> root;
  // Not optional, so "rootMarks" is written as an object even when "root" is null.
  MessageMarks root_marks;
  MessageList replies;
  // Pairs with `replies` only: marks[0] belongs to the first reply, never to the root.
  std::vector<MessageMarks> marks;
};

/// The answer of `message_window`: the visible messages around one of a stored conversation, oldest first,
/// each with its marks at the same place in `marks`.
struct MessageWindowView {
  MessageList messages;
  std::vector<MessageMarks> marks;
  // A window can be open at both ends, hence two flags, but only the older side comes with a
  // position to continue from.
  bool has_more_before = false;
  bool has_more_after = false;
  std::uint64_t oldest_position = 0;  // the `before` of the page older than the window; 0 when there is none
};

// Open at both ends like MessageWindowView, but it carries an anchor id and a sequence number for
// each end in place of the one position.
struct ContextPage {
  MessageList messages;
  std::string anchor_id;
  std::uint64_t oldest_seq = 0;
  std::uint64_t newest_seq = 0;
  bool has_more_before = false;
  bool has_more_after = false;
  std::vector<MessageMarks> marks;
};

// Replies of the core commands, written as they are answered.
using MessageBackupStatus = commands::BackupStatus;
using BackupUsage = commands::BackupUsage;
using CoreMetrics = commands::CoreMetrics;

/// The initial capacity of the buffer a command result is written into.
inline constexpr std::size_t kResultReserve = 128;

/// A command's record as the JSON body of its response.
template <class T>
std::string record_result(T&& value) {
  // The text is returned by value, so it does not depend on the reply, which is destroyed when
  // this function ends.
  std::string out;
  // Only a starting size: a longer result makes the string grow.
  out.reserve(kResultReserve);
  // Callers must give the reply up. For an rvalue T is the plain type and the reply is moved in
  // here; for a non-const lvalue T becomes a reference that cannot bind to the moved value, and
  // the call does not compile.
  const T taken = std::move(value);
  json::write(out, taken);
  return out;
}

/// An optional record: its object, or null when absent.
template <class T>
std::string optional_record_result(std::optional<T>&& value) {
  // Inside this function `value` has a name and so is an lvalue; without the move record_result
  // would not compile. The same holds for the two helpers below.
  return record_result(std::move(value));
}

/// A list of records as a JSON array.
template <class T>
std::string list_result(std::vector<T>&& value) {
  // With the vector spelled out in the signature, passing a single record by mistake is a compile
  // error.
  return record_result(std::move(value));
}

/// A map from a text key to a record as a JSON object.
template <class T>
std::string map_result(StringMap<T>&& value) {
  // Accepts the unordered StringMap only; a std::map does not convert to it.
  return record_result(std::move(value));
}

}  // namespace velnor::desktop

namespace velnor::json {
// Both declarations must stay above the tables: the lambdas there are ordinary code, so the
// functions they call have to be declared first.
void encode(Writer& w, const desktop::MessageList& list);
/// A message view's object, or null.
void encode_optional_message(Writer& w, const std::optional<desktop::MessageView>& message);
}  // namespace velnor::json

// The alias makes no new type, so this is the Record of ::velnor::DeviceTrust itself, and the
// program can hold only one. It is distinct from desktop::DeviceTrust, which stands for
// commands::MemberDevice and has its own table.
template <>
struct velnor::json::Record<velnor::desktop::DeviceTrustView> {
  using T = velnor::desktop::DeviceTrustView;
  // The label follows the alias and not the underlying type's name. Nothing in this header reads
  // it.
  static constexpr std::string_view expecting = "struct DeviceTrustView";
  // Each row ties a member to its JSON key, and rows are written from top to bottom. The interface
  // depends on the key text: renaming a member means changing only the pointer here, while
  // renaming a key breaks its readers.
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::leaf_fp>("leafFp"),
      field<&T::is_distrusted>("isDistrusted"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::UserTrustView> {
  using T = velnor::desktop::UserTrustView;
  static constexpr std::string_view expecting = "struct UserTrustView";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::identity_fp>("identityFp"),
      field<&T::attribution_verified>("attributionVerified"),
      field<&T::status>("status"),
      field<&T::acknowledged>("acknowledged"),
      field<&T::is_self>("isSelf"),
      field<&T::gates_send>("gatesSend"),
      field<&T::devices>("devices"),
  };
};

// Both flags are sent as the core answered them; the table does not combine them into one verdict.
template <>
struct velnor::json::Record<velnor::desktop::PluginScopeView> {
  using T = velnor::desktop::PluginScopeView;
  static constexpr std::string_view expecting = "struct PluginScopeView";
  static constexpr Field<T> fields[] = {
      field<&T::enabled>("enabled"),
      field<&T::allowed>("allowed"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::SendGate> {
  using T = velnor::desktop::SendGate;
  static constexpr std::string_view expecting = "struct SendGate";
  static constexpr Field<T> fields[] = {
      field<&T::clear>("clear"),
      field<&T::attention>("attention"),
  };
};

// The struct belongs to the server protocol, so a member added there stays out of the JSON until
// it gets a row here. Several flags are worded as refusals ("notFindable", "notInDirectory",
// "noUnsecuredDms") while "contactVisible" is worded as a permission, so a reader must not treat
// them alike.
template <>
struct velnor::json::Record<velnor::desktop::UserProfileView> {
  using T = velnor::desktop::UserProfileView;
  static constexpr std::string_view expecting = "struct UserProfileView";
  static constexpr Field<T> fields[] = {
      field<&T::status_emoji>("statusEmoji"),
      field<&T::status_text>("statusText"),
      field<&T::timezone>("timezone"),
      field<&T::phone>("phone"),
      field<&T::contact_visible>("contactVisible"),
      field<&T::avatar>("avatar"),
      field<&T::not_findable>("notFindable"),
      field<&T::hide_read_receipts>("hideReadReceipts"),
      field<&T::not_in_directory>("notInDirectory"),
      field<&T::title>("title"),
      field<&T::no_unsecured_dms>("noUnsecuredDms"),
  };
};

// The profile goes under "profile" as an object of its own, by the table above, and is not
// flattened beside the display name.
template <>
struct velnor::json::Record<velnor::desktop::WorkspaceProfileView> {
  using T = velnor::desktop::WorkspaceProfileView;
  static constexpr std::string_view expecting = "struct WorkspaceProfileView";
  static constexpr Field<T> fields[] = {
      field<&T::display_name>("displayName"),
      field<&T::profile>("profile"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::PluginPolicyView> {
  using T = velnor::desktop::PluginPolicyView;
  static constexpr std::string_view expecting = "struct PluginPolicyView";
  static constexpr Field<T> fields[] = {
      field<&T::plugin_id>("pluginId"),
      field<&T::enabled>("enabled"),
      field<&T::create_scope>("createScope"),
      field<&T::edit_scope>("editScope"),
  };
};

// Empty values are written like any others: a conversation with no topic still has its "topic"
// key, holding an empty text, so a reader need not test for missing keys.
template <>
struct velnor::json::Record<velnor::desktop::ConvMetaView> {
  using T = velnor::desktop::ConvMetaView;
  static constexpr std::string_view expecting = "struct ConvMetaView";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::kind>("kind"),
      field<&T::name>("name"),
      field<&T::topic>("topic"),
      field<&T::member_users>("memberUsers"),
      field<&T::workspace_id>("workspaceId"),
      field<&T::owner_user_id>("ownerUserId"),
      field<&T::archived>("archived"),
      field<&T::admission>("admission"),
      field<&T::channel_admins>("channelAdmins"),
      field<&T::moderators>("moderators"),
      field<&T::mods_only>("modsOnly"),
      field<&T::thread_only>("threadOnly"),
      field<&T::slow_mode_secs>("slowModeSecs"),
      field<&T::meeting_gated>("meetingGated"),
      field<&T::decorations_enabled>("decorationsEnabled"),
      field<&T::decoration_script>("decorationScript"),
      field<&T::has_public_view>("hasPublicView"),
      field<&T::plugin_policies>("pluginPolicies"),
      field<&T::focus_mode>("focusMode"),
      field<&T::focus_viewers>("focusViewers"),
      field<&T::unsecured_consent>("unsecuredConsent"),
      field<&T::unsecured_invitee>("unsecuredInvitee"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::ProfileSnapshot> {
  using T = velnor::desktop::ProfileSnapshot;
  static constexpr std::string_view expecting = "struct ProfileSnapshot";
  // The "displayNames" row spells out its Field, giving just a key and a write function, which is
  // enough for a record that is never read. The same form is used below for the other maps and for
  // message lists.
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::conversations>("conversations"),
      field<&T::self_user>("selfUser"),
      field<&T::metas>("metas"),
      Field<T>{"displayNames", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.display_names); }},
      field<&T::workspaces>("workspaces"),
  };
};

// Key order comes from the std::map members, not from this table. Names under "adam" and "Zed" are
// written with "Zed" first, because the byte of 'Z' (90) is below that of 'a' (97).
template <>
struct velnor::json::Record<velnor::desktop::SyncSnapshot> {
  using T = velnor::desktop::SyncSnapshot;
  static constexpr std::string_view expecting = "struct SyncSnapshot";
  static constexpr Field<T> fields[] = {
      field<&T::self_user>("selfUser"),
      field<&T::conversations>("conversations"),
      Field<T>{"displayNames", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.display_names); }},
      Field<T>{"profiles", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.profiles); }},
      Field<T>{"workspaceProfiles", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.workspace_profiles); }},
  };
};

template <>
struct velnor::json::Record<velnor::desktop::DeviceInfoView> {
  using T = velnor::desktop::DeviceInfoView;
  static constexpr std::string_view expecting = "struct DeviceInfoView";
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::name>("name"),
      field<&T::current>("current"),
      field<&T::last_seen_ms>("lastSeenMs"),
      field<&T::online>("online"),
      field<&T::approved>("approved"),
      field<&T::platform>("platform"),
      field<&T::self_group>("selfGroup"),
      field<&T::self_group_size>("selfGroupSize"),
      field<&T::self_groups_known>("selfGroupsKnown"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::MemberDeviceView> {
  using T = velnor::desktop::MemberDeviceView;
  static constexpr std::string_view expecting = "struct MemberDeviceView";
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::user_id>("userId"),
      field<&T::is_attested>("isAttested"),
      field<&T::is_self>("isSelf"),
      field<&T::last_seen_ms>("lastSeenMs"),
      field<&T::is_online>("isOnline"),
  };
};

// No percentage is sent. A reader that works one out from "rekeyed" and "total" must allow for a
// total of 0, which is also the default.
template <>
struct velnor::json::Record<velnor::desktop::RekeyProgressView> {
  using T = velnor::desktop::RekeyProgressView;
  static constexpr std::string_view expecting = "struct RekeyProgressView";
  static constexpr Field<T> fields[] = {
      field<&T::rekeyed>("rekeyed"),
      field<&T::total>("total"),
      field<&T::pending_self_devices>("pendingSelfDevices"),
      field<&T::pending_devices>("pendingDevices"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::PresenceView> {
  using T = velnor::desktop::PresenceView;
  static constexpr std::string_view expecting = "struct PresenceView";
  static constexpr Field<T> fields[] = {
      field<&T::state>("state"),
      field<&T::snoozed>("snoozed"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::PresenceSettingsView> {
  using T = velnor::desktop::PresenceSettingsView;
  static constexpr std::string_view expecting = "struct PresenceSettingsView";
  static constexpr Field<T> fields[] = {
      field<&T::mode>("mode"),
      field<&T::away_after_minutes>("awayAfterMinutes"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::Reachability> {
  using T = velnor::desktop::Reachability;
  static constexpr std::string_view expecting = "struct Reachability";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::has_secure_device>("hasSecureDevice"),
      field<&T::accepts_unsecured>("acceptsUnsecured"),
      field<&T::is_known>("isKnown"),
  };
};

// This table serves two paths: the settings as a command's reply, and the same record under
// "settings" in the organisation settings event. A changed key shows in both.
template <>
struct velnor::json::Record<velnor::desktop::OrgSettingsView> {
  using T = velnor::desktop::OrgSettingsView;
  static constexpr std::string_view expecting = "struct OrgSettingsView";
  static constexpr Field<T> fields[] = {
      field<&T::giphy_enabled>("giphyEnabled"),
      field<&T::reporting_enabled>("reportingEnabled"),
      field<&T::link_previews_enabled>("linkPreviewsEnabled"),
      field<&T::giphy_keyed>("giphyKeyed"),
      field<&T::blob_retention_days>("blobRetentionDays"),
      field<&T::private_presence_enabled>("privatePresenceEnabled"),
      field<&T::read_receipts_enabled>("readReceiptsEnabled"),
      field<&T::typing_indicators_enabled>("typingIndicatorsEnabled"),
      field<&T::is_read_only>("isReadOnly"),
      field<&T::read_only_reason>("readOnlyReason"),
      field<&T::message_backup_enabled>("messageBackupEnabled"),
  };
};

// Unlike the "lastSeenMs" keys, "createdAt" names no unit. The table converts nothing, so the
// value goes out just as the server's record holds it.
template <>
struct velnor::json::Record<velnor::desktop::CustomEmojiView> {
  using T = velnor::desktop::CustomEmojiView;
  static constexpr std::string_view expecting = "struct CustomEmojiView";
  static constexpr Field<T> fields[] = {
      field<&T::name>("name"),
      field<&T::image>("image"),
      field<&T::created_by>("createdBy"),
      field<&T::created_at>("createdAt"),
      field<&T::workspace_id>("workspaceId"),
  };
};

template <>
struct velnor::json::Record<velnor::ReactionCount> {
  using T = velnor::ReactionCount;
  static constexpr std::string_view expecting = "struct ReactionCount";
  static constexpr Field<T> fields[] = {
      field<&T::emoji>("emoji"),
      field<&T::count>("count"),
      field<&T::mine>("mine"),
  };
};

// Shared by the window, page, history, thread and context records below, so a row added here
// appears in every one of them.
template <>
struct velnor::json::Record<velnor::MessageMarks> {
  using T = velnor::MessageMarks;
  static constexpr std::string_view expecting = "struct MessageMarks";
  static constexpr Field<T> fields[] = {
      field<&T::edited>("edited"),
      field<&T::reactions>("reactions"),
      field<&T::replies>("replies"),
  };
};

// The "messages" row calls the MessageList overload of `encode`, which puts an array directly
// under the key; the wrapper's `items` never shows in the JSON.
template <>
struct velnor::json::Record<velnor::desktop::MessageWindowView> {
  using T = velnor::desktop::MessageWindowView;
  static constexpr std::string_view expecting = "struct MessageWindowView";
  static constexpr Field<T> fields[] = {
      Field<T>{"messages", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.messages); }},
      field<&T::marks>("marks"),
      field<&T::has_more_before>("hasMoreBefore"),
      field<&T::has_more_after>("hasMoreAfter"),
      field<&T::oldest_position>("oldestPosition"),
  };
};

// To walk back through a conversation, a reader passes "oldestPosition" on as the next `before`:
// an answer with 120 is followed by a request with `before` 120, and an answer with 0 ends the
// walk.
template <>
struct velnor::json::Record<velnor::desktop::MessagePageView> {
  using T = velnor::desktop::MessagePageView;
  static constexpr std::string_view expecting = "struct MessagePageView";
  static constexpr Field<T> fields[] = {
      Field<T>{"messages", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.messages); }},
      field<&T::marks>("marks"),
      field<&T::has_more>("hasMore"),
      field<&T::oldest_position>("oldestPosition"),
  };
};

// The marks are one per message only on a folded page, so a reader should pair the two arrays by
// place only there.
template <>
struct velnor::json::Record<velnor::desktop::HistoryPage> {
  using T = velnor::desktop::HistoryPage;
  static constexpr std::string_view expecting = "struct HistoryPage";
  static constexpr Field<T> fields[] = {
      Field<T>{"messages", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.messages); }},
      field<&T::oldest_seq>("oldestSeq"),
      field<&T::newest_seq>("newestSeq"),
      field<&T::has_more>("hasMore"),
      field<&T::marks>("marks"),
  };
};

// With the root deleted the answer reads
// {"root":null,"rootMarks":{...},"replies":[...],"marks":[...]}: the four keys stay, and the
// replies are still listed.
template <>
struct velnor::json::Record<velnor::desktop::ThreadPageView> {
  using T = velnor::desktop::ThreadPageView;
  static constexpr std::string_view expecting = "struct ThreadPageView";
  static constexpr Field<T> fields[] = {
      Field<T>{"root", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode_optional_message(w, v.root); }},
      field<&T::root_marks>("rootMarks"),
      Field<T>{"replies", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.replies); }},
      field<&T::marks>("marks"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::ContextPage> {
  using T = velnor::desktop::ContextPage;
  static constexpr std::string_view expecting = "struct ContextPage";
  static constexpr Field<T> fields[] = {
      Field<T>{"messages", false, nullptr, nullptr, +[](Writer& w, const T& v) { encode(w, v.messages); }},
      field<&T::anchor_id>("anchorId"),
      field<&T::oldest_seq>("oldestSeq"),
      field<&T::newest_seq>("newestSeq"),
      field<&T::has_more_before>("hasMoreBefore"),
      field<&T::has_more_after>("hasMoreAfter"),
      field<&T::marks>("marks"),
  };
};

// The keys are in snake_case here, unlike the camelCase of the tables around it, so a reader must
// ask for "quota_bytes" and not "quotaBytes". Changing the style breaks every reader of this
// reply.
template <>
struct velnor::json::Record<velnor::desktop::MessageBackupStatus> {
  using T = velnor::desktop::MessageBackupStatus;
  static constexpr std::string_view expecting = "struct MessageBackupStatus";
  static constexpr Field<T> fields[] = {
      field<&T::is_enabled>("is_enabled"),
      field<&T::is_org_allowed>("is_org_allowed"),
      field<&T::conversations>("conversations"),
      field<&T::bytes>("bytes"),
      field<&T::last_uploaded_ms>("last_uploaded_ms"),
      field<&T::quota_bytes>("quota_bytes"),
      field<&T::last_error>("last_error"),
      field<&T::pending>("pending"),
  };
};

// Shares the keys "conversations" and "bytes" with the backup status but is a separate record, so
// a change to one table does not carry over to the other.
template <>
struct velnor::json::Record<velnor::desktop::BackupUsage> {
  using T = velnor::desktop::BackupUsage;
  static constexpr std::string_view expecting = "struct BackupUsage";
  static constexpr Field<T> fields[] = {
      field<&T::conversations>("conversations"),
      field<&T::bytes>("bytes"),
  };
};

// The members are written just as the core filled them in: the record is read as const, so writing
// it neither computes nor resets anything.
template <>
struct velnor::json::Record<velnor::desktop::CoreMetrics> {
  using T = velnor::desktop::CoreMetrics;
  static constexpr std::string_view expecting = "struct CoreMetrics";
  static constexpr Field<T> fields[] = {
      field<&T::messages_processed>("messagesProcessed"),
      field<&T::undecryptable>("undecryptable"),
      field<&T::welcome_failed>("welcomeFailed"),
      field<&T::unsupported>("unsupported"),
  };
};
