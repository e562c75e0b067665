#pragma once
// Workspace membership, channel and invitation records the interface shows.

#include <cstdint>
#include <string>

#include "json/record.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

// The server's records and the core commands' replies, written as they are answered.
using WorkspaceMember = proto::WorkspaceMember;
using WorkspaceChannel = proto::WorkspaceChannel;
using JoinableWorkspace = proto::JoinableWorkspace;
using JoinRequest = proto::JoinRequest;
using WorkspaceInvitation = proto::WorkspaceInvitation;
using Invite = proto::Invite;
using MintedInviteView = commands::InviteToken;
using InvitePreviewView = commands::InvitePreviewView;
using RedeemResult = commands::JoinRequestStatus;

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::WorkspaceMember> {
  using T = velnor::desktop::WorkspaceMember;
  static constexpr std::string_view expecting = "struct WorkspaceMember";
  static constexpr Field<T> fields[] = {
      field<&T::user_id>("userId"),
      field<&T::role>("role"),
      field<&T::joined_at>("joinedAt"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::WorkspaceChannel> {
  using T = velnor::desktop::WorkspaceChannel;
  static constexpr std::string_view expecting = "struct WorkspaceChannel";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::kind>("kind"),
      field<&T::name>("name"),
      field<&T::topic>("topic"),
      field<&T::member_count>("memberCount"),
      field<&T::auto_join>("autoJoin"),
      field<&T::archived>("archived"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::JoinableWorkspace> {
  using T = velnor::desktop::JoinableWorkspace;
  static constexpr std::string_view expecting = "struct JoinableWorkspace";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::slug>("slug"),
      field<&T::name>("name"),
      field<&T::icon>("icon"),
      field<&T::member_count>("memberCount"),
      field<&T::join_policy>("joinPolicy"),
      field<&T::rule_match>("ruleMatch"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::JoinRequest> {
  using T = velnor::desktop::JoinRequest;
  static constexpr std::string_view expecting = "struct JoinRequest";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::user_id>("userId"),
      field<&T::workspace_id>("workspaceId"),
      field<&T::message>("message"),
      field<&T::status>("status"),
      field<&T::requested_at>("requestedAt"),
      field<&T::decided_by>("decidedBy"),
      field<&T::decided_at>("decidedAt"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::WorkspaceInvitation> {
  using T = velnor::desktop::WorkspaceInvitation;
  static constexpr std::string_view expecting = "struct WorkspaceInvitation";
  static constexpr Field<T> fields[] = {
      field<&T::id>("id"),
      field<&T::workspace_id>("workspaceId"),
      field<&T::workspace_name>("workspaceName"),
      field<&T::workspace_icon>("workspaceIcon"),
      field<&T::invitee>("invitee"),
      field<&T::invited_by>("invitedBy"),
      field<&T::role>("role"),
      field<&T::message>("message"),
      field<&T::status>("status"),
      field<&T::invited_at>("invitedAt"),
      field<&T::decided_at>("decidedAt"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::Invite> {
  using T = velnor::desktop::Invite;
  static constexpr std::string_view expecting = "struct Invite";
  static constexpr Field<T> fields[] = {
      field<&T::token>("token"),
      field<&T::workspace_id>("workspaceId"),
      field<&T::created_by>("createdBy"),
      field<&T::expires_at>("expiresAt"),
      field<&T::redeemed>("redeemed"),
      field<&T::revoked>("revoked"),
      field<&T::max_uses>("maxUses"),
      field<&T::uses>("uses"),
      field<&T::admit_mode>("admitMode"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::MintedInviteView> {
  using T = velnor::desktop::MintedInviteView;
  static constexpr std::string_view expecting = "struct MintedInviteView";
  static constexpr Field<T> fields[] = {
      field<&T::token>("token"),
      field<&T::expires_at>("expiresAt"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::InvitePreviewView> {
  using T = velnor::desktop::InvitePreviewView;
  static constexpr std::string_view expecting = "struct InvitePreviewView";
  static constexpr Field<T> fields[] = {
      field<&T::workspace_id>("workspaceId"),
      field<&T::name>("name"),
      field<&T::icon>("icon"),
      field<&T::expires_at>("expiresAt"),
      field<&T::status>("status"),
      field<&T::admit_mode>("admitMode"),
      field<&T::max_uses>("maxUses"),
      field<&T::uses>("uses"),
  };
};

template <>
struct velnor::json::Record<velnor::desktop::RedeemResult> {
  using T = velnor::desktop::RedeemResult;
  static constexpr std::string_view expecting = "struct RedeemResult";
  static constexpr Field<T> fields[] = {
      field<&T::workspace_id>("workspaceId"),
      field<&T::status>("status"),
      field<&T::request_id>("requestId"),
  };
};
