// The directory commands against the fake core: sync_conversations's two core commands, its snapshot and
// the assistant's directory; the profile commands' payloads.

#include <gtest/gtest.h>

#include <memory>

#include "desktop/assistant/assistant_state.h"
#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop::directory_tests {
namespace {

using namespace testing;
namespace c = commands;
using platform::ReplyOutcome;
using WorkspaceProfiles = c::TextMap<c::TextMap<proto::WorkspaceProfile>>;

// Compared as a whole with the command's answer, so the wording and the dash must match exactly.
constexpr const char* kNoServer = "no server configured — set your server URL first";

ConvMeta meta(std::string id, std::string kind, std::string name) {
  ConvMeta m;
  m.id = std::move(id);
  m.kind = std::move(kind);
  m.name = std::move(name);
  return m;
}

// The lambda returns by value, so the caller gets a copy made inside with() and can compare it
// later without touching the live state.
AssistantDirectory directory_of(AssistantState& assistant) {
  return assistant.with([](const AssistantFields& f) { return f.directory; });
}

// The assistant's state as the setup registered it, its directory seeded with an earlier account's.
std::shared_ptr<AssistantState> assistant_in(FakeCoreShell& s) {
  // Reuses the registered object when there is one, so that the commands and the test look at the
  // same state; a second object would never show what sync_conversations wrote.
  auto assistant = s.app().state.get<AssistantState>();
  if (!assistant) {
    assistant = std::make_shared<AssistantState>(AssistantConfig{});
    s.app().state.manage(assistant);
  }
  // The seed gives both outcomes a visible mark: after a success "before" and dm:old must be gone,
  // after a failure they must still be there.
  assistant->with([](AssistantFields& f) {
    f.directory.self_user_id = "before";
    f.directory.conversation_directory = {{"dm:old", DirectoryEntry{"old", "dm"}}};
  });
  return assistant;
}

TEST(SyncConversations, AnswersAllFiveKeysInOrderWhenEverythingIsEmpty) {
  FakeCoreShell s;
  auto assistant = assistant_in(s);
  // Replies are used up in the order the commands arrive, so the snapshot has to be queued before
  // the workspace profiles.
  s.core().reply(c::SyncSnapshot{.self_user = "me"});
  s.core().reply(WorkspaceProfiles{});
  // The whole body is compared as text, which fixes the order of the keys and requires empty
  // collections to appear as [] or {} instead of being left out.
  EXPECT_EQ(s.invoke("sync_conversations"),
            (ReplyOutcome{true, R"({"selfUser":"me","conversations":[],"displayNames":{},"profiles":{},"workspaceProfiles":{}})"}));
  EXPECT_EQ(s.core().kinds(), (std::vector<CommandKind>{CommandKind::ListConversations, CommandKind::WorkspaceProfiles}))
      << "the listing first: the core fills the workspace profiles while it lists";
  const AssistantDirectory after = directory_of(*assistant);
  EXPECT_EQ(after.self_user_id, "me");
  EXPECT_TRUE(after.conversation_directory.empty()) << "an empty listing empties the directory";
}

TEST(SyncConversations, CopiesTheListingAndTheWorkspaceProfilesFieldForField) {
  FakeCoreShell s;
  auto assistant = assistant_in(s);
  c::SyncSnapshot listing{.self_user = "alice"};
  // open:2 comes before dm:1 on purpose: sorting by id would swap them, so the order check further
  // down can tell a kept order from a sorted one.
  listing.conversations = {meta("open:2", "open", "news"), meta("dm:1", "dm", "")};
  // Inserted as bob, alice but expected as alice, bob, since the map is written in key order. The
  // quotes in Bob's name check that the JSON is escaped.
  listing.display_names = {{"bob", "Bob \"B\""}, {"alice", "Alice"}};
  listing.profiles["bob"] = proto::UserProfile{.status_emoji = "e", .phone = "555", .contact_visible = true};
  WorkspaceProfiles profiles;
  profiles["ws-1"]["bob"] = proto::WorkspaceProfile{.display_name = "Bobby", .profile = std::nullopt};
  // The subscript alone creates ws-2 with no members; the answer must show it as {} and not drop
  // it.
  profiles["ws-2"];
  s.core().reply(std::move(listing));
  s.core().reply(std::move(profiles));
  auto answer = s.invoke("sync_conversations");
  ASSERT_TRUE(answer.ok) << answer.body;
  // All eleven keys of a user profile at their defaults, in the order they are written; the
  // missing profile of Bobby must expand to exactly this.
  const std::string empty_profile =
      R"({"statusEmoji":"","statusText":"","timezone":"","phone":"","contactVisible":false,"avatar":"",)"
      R"("notFindable":false,"hideReadReceipts":false,"notInDirectory":false,"title":"","noUnsecuredDms":false})";
  EXPECT_NE(answer.body.find(R"("displayNames":{"alice":"Alice","bob":"Bob \"B\""})"), std::string::npos) << answer.body;
  EXPECT_NE(answer.body.find(R"("workspaceProfiles":{"ws-1":{"bob":{"displayName":"Bobby","profile":)" + empty_profile +
                             R"(}},"ws-2":{}})"),
            std::string::npos)
      << "a workspace profile without a user profile shows the empty one: " << answer.body;
  EXPECT_NE(answer.body.find(R"("statusEmoji":"e","statusText":"","timezone":"","phone":"555","contactVisible":true)"),
            std::string::npos)
      << answer.body;
  EXPECT_LT(answer.body.find(R"("id":"open:2")"), answer.body.find(R"("id":"dm:1")")) << "listing order kept";
  const AssistantDirectory after = directory_of(*assistant);
  EXPECT_EQ(after.self_user_id, "alice");
  EXPECT_EQ(after.conversation_directory.size(), 2u);
  // The entry holds the name first and the kind second, both taken from the conversation's
  // listing.
  EXPECT_EQ(after.conversation_directory.at("open:2"), (DirectoryEntry{"news", "open"}));
}

// Each row scripts one point of failure and names the error text and the commands the core had
// received by then.
TEST(SyncConversations, AFailureAnswersOneErrorAndLeavesTheAssistantAsItWas) {
  struct Case {
    const char* name;
    std::function<void(FakeCore&)> script;
    const char* error;
    // Shows how far the command got: the listing alone when that fails, both kinds when the second
    // is dropped, and nothing when the core was closed beforehand.
    std::vector<CommandKind> sent;
  } cases[] = {
      {"listing fails", fails("transport error: closed awaiting list conversations"),
       "transport error: closed awaiting list conversations", {CommandKind::ListConversations}},
      {"listing dropped", drops(), "core command timed out or the core actor stopped", {CommandKind::ListConversations}},
      {"snapshot dropped",
       [](FakeCore& core) {
         // The listing succeeds with a new user and a new conversation before the second command
         // is lost. Finding "before" and dm:old afterwards proves that the directory is written
         // only once both answers are in.
         core.reply(c::SyncSnapshot{.self_user = "after", .conversations = {meta("dm:new", "dm", "n")}});
         core.drop();
       },
       "core command timed out or the core actor stopped",
       {CommandKind::ListConversations, CommandKind::WorkspaceProfiles}},
      {"core stopped", closed(), "core actor stopped", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    // A new shell for each row keeps replies and recorded commands of one case out of the next.
    FakeCoreShell s;
    auto assistant = assistant_in(s);
    k.script(s.core());
    EXPECT_EQ(s.invoke("sync_conversations"), (ReplyOutcome{false, k.error}));
    EXPECT_EQ(s.core().kinds(), k.sent);
    const AssistantDirectory after = directory_of(*assistant);
    EXPECT_EQ(after.self_user_id, "before");
    EXPECT_EQ(after.conversation_directory.size(), 1u);
    EXPECT_TRUE(after.conversation_directory.contains("dm:old"));
  }
}

TEST(SyncConversations, WithoutAServerSendsNothing) {
  // Nothing here calls s.core() before the commands are invoked, and both answer with the
  // no-server error.
  FakeCoreShell s;
  EXPECT_EQ(s.invoke("sync_conversations"), (ReplyOutcome{false, kNoServer}));
  EXPECT_EQ(s.invoke("set_display_name", R"({"displayName":"x"})"), (ReplyOutcome{false, kNoServer}));
}

TEST(UserProfileCommands, SendEveryValueUnchanged) {
  // The member pointers choose which values of the sent command are compared, and their order is
  // the order of the expected arrays below.
  const auto name = fields<&c::SetDisplayName::display_name>();
  const auto profile = fields<&c::SetProfile::status_emoji, &c::SetProfile::status_text, &c::SetProfile::timezone,
                              &c::SetProfile::phone, &c::SetProfile::contact_visible, &c::SetProfile::avatar,
                              &c::SetProfile::not_findable, &c::SetProfile::hide_read_receipts,
                              &c::SetProfile::not_in_directory, &c::SetProfile::title, &c::SetProfile::no_unsecured_dms>();
  // Empty strings and false are values like any other: they must reach the core and not be treated
  // as absent.
  const char* all_false =
      R"({"statusEmoji":"","statusText":"","timezone":"","phone":"","contactVisible":false,"avatar":"","notFindable":false,)"
      R"("hideReadReceipts":false,"notInDirectory":false,"title":"","noUnsecuredDms":false})";
  // The spaces around "out" check that text is not trimmed on its way to the core.
  const char* all_set =
      R"({"statusEmoji":"e","statusText":" out ","timezone":"UTC","phone":"+1 5","contactVisible":true,"avatar":"a",)"
      R"("notFindable":true,"hideReadReceipts":true,"notInDirectory":true,"title":"t","noUnsecuredDms":true})";
  // A row gives the command, its arguments, the core's scripted behaviour, the expected answer,
  // and then the fields and values sent. Rows with nullptr fail while the arguments are read, so
  // they expect no command. The first key that cannot be read names the error: with statusEmoji
  // alone, that is statusText.
  const CoreCase cases[] = {
      {"set_display_name", R"({"displayName":""})", succeeds(), {true, "null"}, name, R"([""])"},
      {"set_display_name", R"({"displayName":"Al"})", fails("request refused (set display name)"),
       {false, "request refused (set display name)"}, name, R"(["Al"])"},
      {"set_profile", all_false, succeeds(), {true, "null"}, profile, R"(["","","","",false,"",false,false,false,"",false])"},
      {"set_profile", all_set, fails("request refused (set profile)"), {false, "request refused (set profile)"}, profile,
       R"(["e"," out ","UTC","+1 5",true,"a",true,true,true,"t",true])"},
      {"set_profile", R"({"statusEmoji":"e"})", nullptr, {false, "command set_profile missing required key statusText"}},
      {"set_display_name", R"({"displayName":null})", nullptr,
       {false, "invalid args `displayName` for command `set_display_name`: invalid type: unit value, expected a string"}},
  };
  run_cases(cases);
}

TEST(UserProfileCommands, AWorkspaceProfileIsClearedOrSetWithTheAccountOnlyFlagsFalse) {
  // Left without braces so that each call can append its own "clear"; the two calls then differ in
  // nothing else.
  const char* keys =
      R"("workspaceId":"ws-1","displayName":"Bobby","statusEmoji":"e","statusText":"s","timezone":"tz","phone":"p",)"
      R"("contactVisible":true,"avatar":"a","title":"t")";
  FakeCoreShell s;
  s.core().reply();
  ASSERT_EQ(s.invoke("set_workspace_profile", std::string("{") + keys + R"(,"clear":true})"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(s.core().sent<c::SetWorkspaceProfile>().workspace_id, "ws-1");
  EXPECT_FALSE(s.core().sent<c::SetWorkspaceProfile>().profile) << "clearing sends the workspace id alone";

  // With a new core, the sent command read below can only be the one from the second call.
  FakeCore& core = s.fresh_core();
  core.reply();
  ASSERT_EQ(s.invoke("set_workspace_profile", std::string("{") + keys + R"(,"clear":false})"), (ReplyOutcome{true, "null"}));
  const auto& sent = core.sent<c::SetWorkspaceProfile>();
  ASSERT_TRUE(sent.profile);
  EXPECT_EQ(sent.profile->display_name, "Bobby");
  // Flags not named here take their default, false, so the comparison fails if any of the four
  // account-only ones is set.
  EXPECT_EQ(sent.profile->profile,
            (proto::UserProfile{.status_emoji = "e", .status_text = "s", .timezone = "tz", .phone = "p",
                                .contact_visible = true, .avatar = "a", .title = "t"}))
      << "notFindable, hideReadReceipts, notInDirectory and noUnsecuredDms cannot be set per workspace";

  // Every key is read, even when clearing; nothing is sent on an argument error.
  FakeCore& last = s.fresh_core();
  EXPECT_EQ(s.invoke("set_workspace_profile", R"({"workspaceId":"ws-1","clear":true,"displayName":"x","statusEmoji":"e",)"
                                              R"("statusText":"s","timezone":"tz","phone":"p","contactVisible":true,"avatar":"a"})"),
            (ReplyOutcome{false, "command set_workspace_profile missing required key title"}));
  // displayName and others are missing as well, yet the error is about clear, so clear is read
  // before them.
  EXPECT_EQ(s.invoke("set_workspace_profile", R"({"workspaceId":"ws-1","clear":null})"),
            (ReplyOutcome{false, "invalid args `clear` for command `set_workspace_profile`: invalid type: unit value, "
                                 "expected a boolean"}));
  // Covers both failed calls above, since they share this core.
  EXPECT_EQ(last.count(), 0u);
}

}  // namespace
}  // namespace velnor::desktop::directory_tests
