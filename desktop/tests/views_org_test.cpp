/*
 * Pins the exact JSON text that json::to_text gives for the organisation, directory, invitation
 * and workspace list views. The first test walks a table that pairs a written value with its
 * expected text, so key names, key order and the form of empty and extreme values are compared in
 * one string. The second fills a stored workspace list field by field, converts it with
 * workspace_list_view and compares the text of the result. The tests share no state, so either can
 * run alone.
 */
#include "desktop/views/org_views.h"
#include "desktop/views/workspace_member_views.h"
#include "desktop/views/workspace_views.h"

#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

TEST(OrgViews, KeysInOrder) {
  // The fourth initializer puts a default profile into the optional, which is what lets the next
  // line write through profile->. With std::nullopt there, as in the "u1" entry below, that write
  // would be undefined behaviour.
  DirectoryEntry with_profile{"u2", "Bea", "member", proto::UserProfile{}, true, false};
  with_profile.profile->title = "Dr";
  OrgUserView user;
  user.user_id = "u";
  // One blank workspace makes the nested row write its keys; an empty vector would show just []
  // and leave them unchecked.
  user.workspaces = {OrgUserWorkspace{}};
  WorkspaceInvitation invitation;
  // This is 2^53 + 1, the first whole number a double cannot hold. A writer that went through
  // double would print 9007199254740992.
  invitation.id = 9007199254740993u;
  InvitePreviewView preview;
  // Both counts are negative, so a conversion to an unsigned type on the way out would change the
  // text.
  preview.max_uses = -1;
  preview.uses = -2;
  // The invitation row compares a prefix: {"id": takes 6 characters and the number 16, hence
  // substr(0, 22). In the device row, protocolVersion 4294967295 beside lastSeenMs -1 shows that
  // the first is written unsigned and the second signed.
  const std::pair<std::string, std::string_view> cases[] = {
      {json::to_text(DirectoryView{"w", {DirectoryEntry{"u1", "Al", "admin", std::nullopt, false, true}, with_profile},
                                   true, false}),
       R"({"workspaceId":"w","entries":[)"
       R"({"userId":"u1","displayName":"Al","role":"admin","profile":null,"hiddenByAdmin":false,"optedOut":true},)"
       R"({"userId":"u2","displayName":"Bea","role":"member","profile":{"statusEmoji":"","statusText":"",)"
       R"("timezone":"","phone":"","contactVisible":false,"avatar":"","notFindable":false,"hideReadReceipts":false,)"
       R"("notInDirectory":false,"title":"Dr","noUnsecuredDms":false},"hiddenByAdmin":true,"optedOut":false}],)"
       R"("canManage":true,"restrictsOptOut":false})"},
      {json::to_text(UserMatch{"u", "Name", "a.png"}), R"({"userId":"u","displayName":"Name","avatar":"a.png"})"},
      {json::to_text(OrgWorkspace{}),
       R"({"id":"","slug":"","name":"","icon":"","memberCount":0,"archived":false,"autoJoinAllUsers":false,)"
       R"("autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""})"},
      {json::to_text(OrgUser{"u", {OrgDevice{"d", "n", "1.2", "linux", 4294967295u, -1, true, 2, true, false}}}),
       R"({"userId":"u","devices":[{"deviceId":"d","name":"n","appVersion":"1.2","platform":"linux",)"
       R"("protocolVersion":4294967295,"lastSeenMs":-1,"online":true,"registeredMs":2,"approved":true,"revoked":false}]})"},
      {json::to_text(user),
       R"({"userId":"u","displayName":"","stats":{"firstRegisteredMs":0,"lastSeenMs":0,"online":false,)"
       R"("devicesTotal":0,"devicesActive":0,"devicesPending":0,"devicesRevoked":0,"oldestPendingMs":0,)"
       R"("workspaces":0,"workspacesAdminOf":0,"openChannels":0,"secureConversations":0,"channelsOwned":0,)"
       R"("openPosts":0,"lastPostMs":0,"apiCredentials":0,"pendingInvitations":0,"isOrgAdmin":false,)"
       R"("isEnvAdmin":false},"devices":[],"workspaces":[{"workspaceId":"","slug":"","name":"","icon":"",)"
       R"("role":"","archived":false,"channelCount":0,"secureCount":0,"ownedCount":0}]})"},
      {json::to_text(OrgAdminsView{{"a", "b"}, {}}), R"({"userIds":["a","b"],"envSeededUserIds":[]})"},
      {json::to_text(OffboardSummary{1, 2, 3}), R"({"channelsLeft":1,"securePending":2,"channelsOwned":3})"},
      {json::to_text(invitation).substr(0, 22), R"({"id":9007199254740993)"},
      {json::to_text(preview),
       R"({"workspaceId":"","name":"","icon":"","expiresAt":0,"status":"","admitMode":"","maxUses":-1,"uses":-2})"},
  };
  // EXPECT_EQ goes on after a mismatch, so one run reports every row that differs.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(OrgViews, StoredWorkspaceListWritesUnderCamelCaseKeys) {
  velnor::WorkspaceList stored;
  WorkspaceInfo w;
  w.id = "ws:1";
  w.slug = "eng";
  w.name = "Engineering";
  // The one restrict flag set to true: if the conversion mixed it up with a neighbouring flag, the
  // true would appear under another key.
  w.restrict_invite_guest = true;
  w.your_role = "owner";
  w.enabled_plugins = {"polls"};
  w.auto_join_domains = {"example.org"};
  w.join_policy = "open";
  stored.workspaces = {w};
  stored.active_id = "ws:1";
  // The list is handed over as an rvalue, so stored must not be read after this call.
  EXPECT_EQ(json::to_text(workspace_list_view(std::move(stored))),
            R"({"workspaces":[{"id":"ws:1","slug":"eng","name":"Engineering","icon":"","restrictCreatePublic":false,)"
            R"("restrictCreatePrivate":false,"restrictInviteMember":false,"restrictInviteGuest":true,)"
            R"("yourRole":"owner","directoryEnabled":false,"restrictDirectoryOptOut":false,"enabledPlugins":["polls"],)"
            R"("autoJoinAllUsers":false,"autoJoinDomains":["example.org"],"autoJoinMode":"","joinPolicy":"open"}],)"
            R"("activeId":"ws:1"})");
}

}  // namespace
}  // namespace velnor::desktop
