/*
 * Checks the JSON written for the records in view_records.h, and the helpers that turn records,
 * lists, maps and optionals into a command's result text. Default-constructed records come first
 * and fix every key with its empty form. Filled records follow, for escaping, number limits and
 * nesting. The last test covers the result helpers, where an absent record, an empty list and an
 * empty map each have their own text.
 */
#include "desktop/views/view_records.h"

#include <gtest/gtest.h>

namespace velnor::desktop {
namespace {

// Default construction shows how each kind of member looks when empty: strings as "", numbers as
// 0, lists as [], maps as {}. In ProfileSnapshot the workspaces member is optional and is written
// as null, with its key kept. A member added to one of these records changes the text and must be
// added here at its place in the order.
TEST(ViewRecords, EmptyRecordsWriteEveryKeyInOrder) {
  // Key style is not uniform: MessageBackupStatus writes snake_case keys such as "is_enabled" and
  // "last_uploaded_ms", while multi-word keys in the other rows are camelCase. A blanket change to
  // one style would break a row here.
  const std::pair<std::string, std::string_view> cases[] = {
      {json::to_text(ConvMetaView{}),
       R"({"id":"","kind":"","name":"","topic":"","memberUsers":[],"workspaceId":"","ownerUserId":"",)"
       R"("archived":false,"admission":"","channelAdmins":[],"moderators":[],"modsOnly":false,)"
       R"("threadOnly":false,"slowModeSecs":0,"meetingGated":false,"decorationsEnabled":[],)"
       R"("decorationScript":"","hasPublicView":false,"pluginPolicies":[],"focusMode":false,)"
       R"("focusViewers":[],"unsecuredConsent":"","unsecuredInvitee":""})"},
      {json::to_text(ProfileSnapshot{}),
       R"({"deviceId":"","conversations":[],"selfUser":"","metas":[],"displayNames":{},"workspaces":null})"},
      {json::to_text(SyncSnapshot{}),
       R"({"selfUser":"","conversations":[],"displayNames":{},"profiles":{},"workspaceProfiles":{}})"},
      {json::to_text(UserTrustView{}),
       R"({"userId":"","identityFp":"","attributionVerified":false,"status":"","acknowledged":false,)"
       R"("isSelf":false,"gatesSend":false,"devices":[]})"},
      {json::to_text(SendGate{}), R"({"clear":false,"attention":[]})"},
      {json::to_text(UserProfileView{}),
       R"({"statusEmoji":"","statusText":"","timezone":"","phone":"","contactVisible":false,"avatar":"",)"
       R"("notFindable":false,"hideReadReceipts":false,"notInDirectory":false,"title":"","noUnsecuredDms":false})"},
      {json::to_text(DeviceInfoView{}),
       R"({"deviceId":"","name":"","current":false,"lastSeenMs":0,"online":false,"approved":false,)"
       R"("platform":"","selfGroup":"","selfGroupSize":0,"selfGroupsKnown":false})"},
      {json::to_text(RekeyProgressView{}),
       R"({"rekeyed":0,"total":0,"pendingSelfDevices":[],"pendingDevices":[]})"},
      {json::to_text(MemberDeviceView{}),
       R"({"deviceId":"","userId":"","isAttested":false,"isSelf":false,"lastSeenMs":0,"isOnline":false})"},
      {json::to_text(PresenceView{}), R"({"state":"","snoozed":false})"},
      {json::to_text(PresenceSettingsView{}), R"({"mode":"","awayAfterMinutes":0})"},
      {json::to_text(Reachability{}),
       R"({"userId":"","hasSecureDevice":false,"acceptsUnsecured":false,"isKnown":false})"},
      {json::to_text(OrgSettingsView{}),
       R"({"giphyEnabled":false,"reportingEnabled":false,"linkPreviewsEnabled":false,"giphyKeyed":false,)"
       R"("blobRetentionDays":0,"privatePresenceEnabled":false,"readReceiptsEnabled":false,)"
       R"("typingIndicatorsEnabled":false,"isReadOnly":false,"readOnlyReason":"","messageBackupEnabled":false})"},
      {json::to_text(CustomEmojiView{}),
       R"({"name":"","image":"","createdBy":"","createdAt":0,"workspaceId":""})"},
      {json::to_text(HistoryPage{}), R"({"messages":[],"oldestSeq":0,"newestSeq":0,"hasMore":false,"marks":[]})"},
      {json::to_text(ContextPage{}),
       R"({"messages":[],"anchorId":"","oldestSeq":0,"newestSeq":0,"hasMoreBefore":false,"hasMoreAfter":false,)"
       R"("marks":[]})"},
      {json::to_text(MessageBackupStatus{}),
       R"({"is_enabled":false,"is_org_allowed":false,"conversations":0,"bytes":0,"last_uploaded_ms":0,)"
       R"("quota_bytes":0,"last_error":"","pending":0})"},
      {json::to_text(BackupUsage{}), R"({"conversations":0,"bytes":0})"},
      {json::to_text(CoreMetrics{}),
       R"({"messagesProcessed":0,"undecryptable":0,"welcomeFailed":0,"unsupported":0})"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

TEST(ViewRecords, NestedValuesAndExtremes) {
  CustomEmojiView e{"a\"b\\c\nd", "é", "u", -3, "w"};
  EXPECT_EQ(json::to_text(e), R"({"name":"a\"b\\c\nd","image":"é","createdBy":"u","createdAt":-3,"workspaceId":"w"})");
  // The byte count is 2^64 - 1. Passing it through a signed 64-bit integer would print -1, and a
  // double would round it up to 18446744073709551616.
  BackupUsage u{1, 18446744073709551615u};
  EXPECT_EQ(json::to_text(u), R"({"conversations":1,"bytes":18446744073709551615})");

  HistoryPage page;
  // The messages sit in an inner items vector, but the page writes them straight under "messages",
  // with no "items" key between.
  page.messages.items.resize(1);
  page.messages.items[0].id = "m";
  page.has_more = true;
  const std::string text = json::to_text(page);
  // The first 20 characters run up to the opening quote of the id value, so this proves that the
  // array follows its key directly and that id is the message's first key.
  EXPECT_EQ(text.substr(0, 20), R"({"messages":[{"id":")");
  // The searched piece spans the end of the single message and the rest of the page. It therefore
  // also shows that the array closes after one message and that has_more comes out as true.
  EXPECT_NE(text.find(R"("sentAt":0,"unverified":false}],"oldestSeq":0,"newestSeq":0,"hasMore":true,"marks":[]})"), std::string::npos);

  ProfileSnapshot snap;
  // With the optional filled, the key holds an object instead of null. The inner "workspaces" is
  // the list's own key, so the name appears twice in a row in the text below.
  snap.workspaces = WorkspaceList{{Workspace{}}, "w1"};
  snap.display_names["u1"] = "Ann";
  EXPECT_NE(json::to_text(snap).find(R"("displayNames":{"u1":"Ann"},"workspaces":{"workspaces":[{"id":"",)"),
            std::string::npos);
}

TEST(ViewRecords, CommandResultShapes) {
  EXPECT_EQ(optional_record_result(std::optional<RekeyProgressView>{}), "null");
  EXPECT_EQ(list_result(std::vector<CustomEmojiView>{}), "[]");
  EXPECT_EQ(map_result(StringMap<PresenceView>{}), "{}");
  // The user id "u" comes from the map's key, since PresenceView itself writes just state and
  // snoozed.
  EXPECT_EQ(map_result(StringMap<PresenceView>{{"u", PresenceView{"away", true}}}),
            R"({"u":{"state":"away","snoozed":true}})");
  EXPECT_EQ(record_result(PresenceSettingsView{"auto", 5}), R"({"mode":"auto","awayAfterMinutes":5})");
}

}  // namespace
}  // namespace velnor::desktop
