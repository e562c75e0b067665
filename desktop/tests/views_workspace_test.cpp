/*
 * Compares the JSON written for workspace lists, members, invites, join requests and redeem
 * results with fixed texts, row by row, so a renamed, moved or dropped key fails.
 */
#include "desktop/views/workspace_member_views.h"
#include "desktop/views/workspace_views.h"

#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

TEST(WorkspaceViews, KeysInOrder) {
  // Ids of 2^64 - 1 must keep all their digits: a signed type would print -1. The negative
  // joinedAt and requestedAt show that times are signed. Blank members still write their keys, as
  // "", 0, false or [].
  const std::pair<std::string, std::string_view> cases[] = {
      {json::to_text(WorkspaceList{{Workspace{}}, "w"}),
       R"({"workspaces":[{"id":"","slug":"","name":"","icon":"","restrictCreatePublic":false,)"
       R"("restrictCreatePrivate":false,"restrictInviteMember":false,"restrictInviteGuest":false,"yourRole":"",)"
       R"("directoryEnabled":false,"restrictDirectoryOptOut":false,"enabledPlugins":[],"autoJoinAllUsers":false,)"
       R"("autoJoinDomains":[],"autoJoinMode":"","joinPolicy":""}],"activeId":"w"})"},
      {json::to_text(WorkspaceMember{"u", "admin", -1}), R"({"userId":"u","role":"admin","joinedAt":-1})"},
      {json::to_text(Invite{}),
       R"({"token":"","workspaceId":"","createdBy":"","expiresAt":0,"redeemed":false,"revoked":false,)"
       R"("maxUses":0,"uses":0,"admitMode":""})"},
      {json::to_text(JoinRequest{18446744073709551615u, "u", "w", "let me in", "", -5, "", 0}),
       R"({"id":18446744073709551615,"userId":"u","workspaceId":"w","message":"let me in","status":"",)"
       R"("requestedAt":-5,"decidedBy":"","decidedAt":0})"},
      {json::to_text(RedeemResult{"w", "pending", 18446744073709551615u}),
       R"({"workspaceId":"w","status":"pending","requestId":18446744073709551615})"},
  };
  // A mismatch does not end the loop, so later rows are still compared.
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace velnor::desktop
