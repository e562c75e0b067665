/*
 * Gives the organisation records their names in the interface layer and fixes the JSON keys they
 * are written under. The aliases create no new types: the proto and commands records are used
 * directly, and each json::Record specialisation pairs their members with camelCase keys for the
 * generic encoder. Renaming a member breaks the build here, but changing a key's text compiles and
 * silently changes what the interface receives. The specialisations stand outside velnor::desktop
 * because a template has to be specialised in a namespace that encloses it.
 */
#pragma once
// Workspace directory and organisation records the interface shows: directory entries, user search
// matches, the organisation's workspaces, users, devices and statistics, its administrators, and what
// removing a member from a workspace left behind.

#include <cstdint>
#include <string>
#include <vector>

#include "desktop/views/view_records.h"
#include "json/record.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

// The server's own records, answered as they arrive.
using DirectoryEntry = proto::DirectoryEntry;  // "profile" is null when the entry has none
using UserMatch = proto::UserMatch;
using OrgWorkspace = proto::OrgWorkspace;
using OrgDevice = proto::OrgDevice;
using OrgUser = proto::OrgUser;
using OrgUserStats = proto::OrgUserStats;
using OrgUserWorkspace = proto::OrgUserWorkspace;
// Replies of the core commands, written as they are answered.
using DirectoryView = commands::WorkspaceDirectoryView;
using OrgUserView = commands::OrgUserDetailView;
using OrgAdminsView = commands::OrgAdminsView;
using OffboardSummary = commands::OffboardSummary;

}  // namespace velnor::desktop

// Specialised for the proto type, which desktop::DirectoryEntry merely aliases, so a second
// specialisation under that name would be a redefinition. The flags for hidden by an administrator
// and opted out remain two keys and are not merged into one.
template <>
struct velnor::json::Record<velnor::proto::DirectoryEntry> {
  using T = velnor::proto::DirectoryEntry;
  static constexpr std::string_view expecting = "struct DirectoryEntry";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::display_name>("displayName"),
      field<&T::role>("role"),
      field<&T::profile>("profile"),
      field<&T::hidden_by_admin>("hiddenByAdmin"),
      field<&T::opted_out>("optedOut"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::DirectoryView> {
  using T = velnor::desktop::DirectoryView;
  // This text uses the alias; the real type is commands::WorkspaceDirectoryView, so a search for
  // DirectoryView finds no struct of that name here.
  static constexpr std::string_view expecting = "struct DirectoryView";
  static constexpr Field<T> fields[] = {
      field<&T::workspace_id>("workspaceId"),
      field<&T::entries>("entries"),
      field<&T::can_manage>("canManage"),
      field<&T::restricts_opt_out>("restrictsOptOut"),
  };
};

// A match is narrower than a directory entry: it has an avatar key but neither role nor profile,
// so code written for one record cannot read the other unchanged.
template <>
struct velnor::json::Record<velnor::proto::UserMatch> {
  using T = velnor::proto::UserMatch;
  static constexpr std::string_view expecting = "struct UserMatch";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::display_name>("displayName"),
      field<&T::avatar>("avatar"),
  };
};

// The three autoJoin keys and joinPolicy are written side by side as the server sent them. The
// table neither combines them nor checks one against another.
template <>
struct velnor::json::Record<velnor::proto::OrgWorkspace> {
  using T = velnor::proto::OrgWorkspace;
  static constexpr std::string_view expecting = "struct OrgWorkspace";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::slug>("slug"),
      field<&T::name>("name"),
      field<&T::icon>("icon"),
      field<&T::member_count>("memberCount"),
      field<&T::archived>("archived"),
      field<&T::auto_join_all_users>("autoJoinAllUsers"),
      field<&T::auto_join_domains>("autoJoinDomains"),
      field<&T::auto_join_mode>("autoJoinMode"),
      field<&T::join_policy>("joinPolicy"),
  };
};

// list_my_devices answers with DeviceInfoView instead, so a key added here does not appear there.
// approved and revoked are written as separate flags, and neither is worked out from the other.
template <>
struct velnor::json::Record<velnor::proto::OrgDevice> {
  using T = velnor::proto::OrgDevice;
  static constexpr std::string_view expecting = "struct OrgDevice";
  static constexpr Field<T> fields[] = {
      field<&T::device_id>("deviceId"),
      field<&T::name>("name"),
      field<&T::app_version>("appVersion"),
      field<&T::platform>("platform"),
      field<&T::protocol_version>("protocolVersion"),
      field<&T::last_seen_ms>("lastSeenMs"),
      field<&T::online>("online"),
      field<&T::registered_ms>("registeredMs"),
      field<&T::approved>("approved"),
      field<&T::revoked>("revoked"),
  };
};

// Only the key `devices` is set here; the keys inside each device come from the element type's own
// Record.
template <>
struct velnor::json::Record<velnor::proto::OrgUser> {
  using T = velnor::proto::OrgUser;
  static constexpr std::string_view expecting = "struct OrgUser";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::devices>("devices"),
  };
};

// The figures go out as supplied, and nothing here adds them up: a total of 5 beside 3 active, 1
// pending and 1 revoked is simply four numbers passed on. The organisation and environment
// administrator flags are likewise two independent keys.
template <>
struct velnor::json::Record<velnor::proto::OrgUserStats> {
  using T = velnor::proto::OrgUserStats;
  static constexpr std::string_view expecting = "struct OrgUserStats";
  static constexpr Field<T> fields[] = {
      field<&T::first_registered_ms>("firstRegisteredMs"),
      field<&T::last_seen_ms>("lastSeenMs"),
      field<&T::online>("online"),
      field<&T::devices_total>("devicesTotal"),
      field<&T::devices_active>("devicesActive"),
      field<&T::devices_pending>("devicesPending"),
      field<&T::devices_revoked>("devicesRevoked"),
      field<&T::oldest_pending_ms>("oldestPendingMs"),
      field<&T::workspaces>("workspaces"),
      field<&T::workspaces_admin_of>("workspacesAdminOf"),
      field<&T::open_channels>("openChannels"),
      field<&T::secure_conversations>("secureConversations"),
      field<&T::channels_owned>("channelsOwned"),
      field<&T::open_posts>("openPosts"),
      field<&T::last_post_ms>("lastPostMs"),
      field<&T::api_credentials>("apiCredentials"),
      field<&T::pending_invitations>("pendingInvitations"),
      field<&T::is_org_admin>("isOrgAdmin"),
      field<&T::is_env_admin>("isEnvAdmin"),
  };
};

// The workspace's id is written as workspaceId here but as id in OrgWorkspace, so the interface
// cannot treat the two records as interchangeable.
template <>
struct velnor::json::Record<velnor::proto::OrgUserWorkspace> {
  using T = velnor::proto::OrgUserWorkspace;
  static constexpr std::string_view expecting = "struct OrgUserWorkspace";
  static constexpr Field<T> fields[] = {
      field<&T::workspace_id>("workspaceId"),
      field<&T::slug>("slug"),
      field<&T::name>("name"),
      field<&T::icon>("icon"),
      field<&T::role>("role"),
      field<&T::archived>("archived"),
      field<&T::channel_count>("channelCount"),
      field<&T::secure_count>("secureCount"),
      field<&T::owned_count>("ownedCount"),
  };
};

// The alias stands for commands::OrgUserDetailView. OrgUserStats also has a key named workspaces,
// a different entry from the one in this table, so take care which of the two is meant when
// renaming.
template <>
struct velnor::json::Record<velnor::desktop::OrgUserView> {
  using T = velnor::desktop::OrgUserView;
  static constexpr std::string_view expecting = "struct OrgUserView";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::display_name>("displayName"),
      field<&T::stats>("stats"),
      field<&T::devices>("devices"),
      field<&T::workspaces>("workspaces"),
  };
};

// The two lists are written separately and are not compared, so an id that is in both appears in
// both.
template <>
struct velnor::json::Record<velnor::desktop::OrgAdminsView> {
  using T = velnor::desktop::OrgAdminsView;
  static constexpr std::string_view expecting = "struct OrgAdminsView";
  static constexpr Field<T> fields[] = {
      field<&T::user_ids>("userIds"),
      field<&T::env_seeded_user_ids>("envSeededUserIds"),
  };
};

// channelsOwned is also a key of OrgUserStats, but the tables are independent: changing the key in
// one leaves the other as it was.
template <>
struct velnor::json::Record<velnor::desktop::OffboardSummary> {
  using T = velnor::desktop::OffboardSummary;
  static constexpr std::string_view expecting = "struct OffboardSummary";
  static constexpr Field<T> fields[] = {
      field<&T::channels_left>("channelsLeft"),
      field<&T::secure_pending>("securePending"),
      field<&T::channels_owned>("channelsOwned"),
  };
};
