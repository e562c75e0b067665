// JSON documents the profile database keeps: conversation metadata, the workspace list, display names.
#include <gtest/gtest.h>

#include "core/conv_meta.h"
#include "core/records/display_names.h"
#include "core/records/workspace_info.h"

namespace velnor {
namespace {

// The five raw literals join without white space into one line, which the test compares byte for
// byte. Key order is therefore part of the written form: a field added, dropped or moved in the
// writer needs the same change here. Empty lists and false flags are written out, not skipped.
constexpr std::string_view kDefaultConvMeta =
    R"({"id":"","kind":"","name":"","topic":"","member_users":[],"workspace_id":"","owner_user_id":"",)"
    R"("archived":false,"admission":"","channel_admins":[],"moderators":[],"mods_only":false,"thread_only":false,)"
    R"("slow_mode_secs":0,"meeting_gated":false,"decorations_enabled":[],"decoration_script":"",)"
    R"("has_public_view":false,"plugin_policies":[],"focus_mode":false,"focus_viewers":[],)"
    R"("unsecured_consent":"","unsecured_invitee":""})";

TEST(ConvMetaJson, WritesEveryKeyInOrderAndReadsItBack) {
  EXPECT_EQ(conv_meta_to_json(ConvMeta{}), kDefaultConvMeta);
  EXPECT_EQ(*conv_meta_from_json(kDefaultConvMeta), ConvMeta{});

  ConvMeta full;
  full.id = "c:1";
  full.name = "quote\" back\\ tab\t ctl\x01 /é";
  full.member_users = {"u:1", "u:2"};
  full.archived = true;
  // The largest 32-bit unsigned value, 2^32 - 1; the next test refuses one more.
  full.slow_mode_secs = 4294967295u;
  full.plugin_policies = {PluginPolicy{"polls", true, "mods", "everyone"}};
  full.unsecured_invitee = "u:3";
  const std::string doc = conv_meta_to_json(full);
  EXPECT_NE(doc.find(R"("name":"quote\" back\\ tab\t ctl\u0001 /é")"), std::string::npos) << doc;
  EXPECT_EQ(*conv_meta_from_json(doc), full);
  EXPECT_EQ(*conv_meta_from_json(doc + " \t\r\n"), full);
}

TEST(ConvMetaJson, ReadsLenientlyButRefusesWrongKinds) {
  ConvMeta two;
  two.id = "c:1";
  two.kind = "group";
  // An array is read by position in key order, so element 0 is id and element 1 is kind; the
  // positions left out keep their defaults.
  EXPECT_EQ(*conv_meta_from_json(R"(["c:1","group"])"), two);
  EXPECT_EQ(*conv_meta_from_json("{}"), ConvMeta{});
  EXPECT_EQ(*conv_meta_from_json("[]"), ConvMeta{});
  EXPECT_EQ(*conv_meta_from_json(R"({"id":"c:1","kind":"group","extra":{"deep":[1,null]}})"), two);
  EXPECT_EQ(conv_meta_from_json(R"({"slow_mode_secs":4294967295})")->slow_mode_secs, 4294967295u);

  const struct {
    const char* doc;
    const char* error_start;  // empty: any error
  } refused[] = {
      {R"({"name":"a","name":"b"})", "duplicate field `name`"},
      {R"({"plugin_policies":[{"plugin_id":"p","enabled":true,"create_scope":"mods"}]})", "missing field `edit_scope`"},
      {R"({"plugin_policies":[["p",true,"mods"]]})", "invalid length 3, expected struct PluginPolicy with 4 elements"},
      {R"({"name":null})", ""},
      {R"({"archived":1})", ""},
      {R"({"slow_mode_secs":"5"})", ""},
      {R"({"slow_mode_secs":4294967296})", ""},
      {R"({"slow_mode_secs":-1})", ""},
      {R"({"slow_mode_secs":2.5})", ""},
      {R"({"slow_mode_secs":1e2})", ""},
      {R"({"member_users":null})", ""},
      {R"({"id":"c:1"} x)", ""},
      {R"({"id":"c:1"}{})", ""},
      {"\"c:1\"", "invalid type: string \"c:1\", expected struct ConvMeta"},
      {"not json", ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.doc);
    Result<ConvMeta, std::string> r = conv_meta_from_json(c.doc);
    ASSERT_FALSE(r);
    // rfind with position 0 can match only at the start, so it works as a prefix test; an empty
    // error_start matches at 0 whatever the message.
    EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
  }
  std::string twenty_four = "[";
  // Builds 24 empty strings, one more than the 23 keys of kDefaultConvMeta; the ternary puts a
  // comma before each element but the first.
  for (int i = 0; i < 24; ++i) twenty_four += i ? ",\"\"" : "\"\"";
  EXPECT_FALSE(conv_meta_from_json(twenty_four + "]"));

  // A policy inside the record must have exactly four elements: three were refused above and five
  // are refused below, unlike the record itself, which may stop early.
  EXPECT_TRUE(conv_meta_from_json(R"({"plugin_policies":[["p",true,"mods","all"]]})"));
  EXPECT_FALSE(conv_meta_from_json(R"({"plugin_policies":[["p",true,"mods","all","x"]]})"));
}

TEST(ConvMetaJson, ParseKeepsOnlyTheRecordsThatRead) {
  // The second record has text after its object and the third is empty; both are dropped without
  // an error, and the rest keep their order.
  const std::vector<ConvMeta> got = parse_conv_metas({R"({"id":"a"})", R"({"id":"b"} [])", "", R"(["c"])"});
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].id, "a");
  EXPECT_EQ(got[1].id, "c");
}

TEST(WorkspacesJson, TwoElementArrayOfRecordsAndActiveId) {
  EXPECT_EQ(workspaces_to_json({}, ""), R"([[],""])");
  EXPECT_EQ(*workspaces_from_json(R"([[],""])"), WorkspaceList{});

  WorkspaceInfo ws;
  ws.id = "ws:1";
  ws.restrict_invite_guest = true;
  ws.auto_join_domains = {"example.org"};
  const std::string doc = workspaces_to_json({ws, WorkspaceInfo{}}, "ws:1");
  // Only the start of the text is pinned; restrict_invite_guest and auto_join_domains are checked
  // by the round trip below.
  EXPECT_EQ(doc.rfind(R"([[{"id":"ws:1","slug":"","name":"","icon":"","restrict_create_public":false,)", 0), 0u)
      << doc;
  EXPECT_EQ(*workspaces_from_json(doc), (WorkspaceList{{ws, WorkspaceInfo{}}, "ws:1"}));
  // Objects and positional arrays may be mixed in one list, with white space between the tokens.
  EXPECT_EQ(*workspaces_from_json(R"( [ [ {} , ["ws:2"] ] , "ws:2" ] )"),
            (WorkspaceList{{WorkspaceInfo{}, [] {
                              WorkspaceInfo w;
                              w.id = "ws:2";
                              return w;
                            }()},
                            "ws:2"}));

  const struct {
    const char* doc;
    const char* error_start;
  } refused[] = {
      {R"([[]])", "invalid length 1, expected a tuple of size 2"},
      {R"([])", "invalid length 0, expected a tuple of size 2"},
      {R"([[],"a","b"])", ""},
      {R"({"workspaces":[],"active_id":""})", "invalid type: map, expected a tuple of size 2"},
      {R"(["a","b"])", "invalid type: string \"a\", expected a sequence"},
      {R"([[],1])", ""},
      {R"([[{"id":1}],""])", ""},
      {R"([[],""] x)", ""},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.doc);
    Result<WorkspaceList, std::string> r = workspaces_from_json(c.doc);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().rfind(c.error_start, 0), 0u) << r.error();
  }
}

TEST(DisplayNamesJson, ObjectOfStringsLaterKeyWins) {
  EXPECT_EQ(display_names_to_json({}), "{}");
  EXPECT_TRUE(display_names_from_json("{}")->empty());
  // The pairs are listed with u:2 first, yet the text comes out in key order.
  const DisplayNames names = {{"u:2", "Bø \"B\""}, {"u:1", "Ann"}};
  EXPECT_EQ(display_names_to_json(names), R"({"u:1":"Ann","u:2":"Bø \"B\""})");
  EXPECT_EQ(*display_names_from_json(display_names_to_json(names)), names);
  // A repeated key replaces the earlier value here, while a repeated field in ConvMeta is an
  // error.
  EXPECT_EQ(*display_names_from_json(R"({"u:1":"old","u:1":"new"})"), (DisplayNames{{"u:1", "new"}}));
  EXPECT_FALSE(display_names_from_json(R"({"u:1":1})"));
  EXPECT_FALSE(display_names_from_json(R"(["u:1"])"));
  EXPECT_FALSE(display_names_from_json(R"({"u:1":"a"} x)"));
}

}  // namespace
}  // namespace velnor
