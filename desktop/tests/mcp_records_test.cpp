/*
 * Checks how stored messages become MCP output: folding a timeline, building the JSON objects,
 * parsing and making cursors, and sorting conversation kinds by encryption. Small helpers build
 * the messages, and results are compared with exact expected values. No shell or server is
 * started.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_records.h"
#include "json/writer.h"

namespace velnor::desktop {
namespace {

WireMessage msg(std::string id, std::string body, std::int64_t at = 0) {
  WireMessage m;
  m.id = std::move(id);
  m.sender = "dev-1";
  m.sender_user = "alice";
  m.body = std::move(body);
  m.sent_at = at;
  return m;
}

template <class F>
WireMessage with(WireMessage m, F change) {
  change(m);
  return m;
}

std::vector<std::string> ids_and_bodies(const std::vector<WireMessage>& v) {
  std::vector<std::string> out;
  for (const auto& m : v) out.push_back(m.id + "=" + m.body);
  return out;
}

TEST(McpRecords, FoldingKeepsOnlyWhatIsShown) {
  // The edits of b arrive in order and the later one wins, giving "b=fixed again". c is deleted by
  // d1, and e3, which comes afterwards, must not bring it back. The reaction, system and timer
  // messages yield no entry of their own.
  const std::vector<WireMessage> timeline = {
      msg("a", "first"),
      msg("b", "typo"),
      with(msg("r", "👍"), [](auto& m) { m.react_target = "a"; }),
      with(msg("e1", "fixed"), [](auto& m) { m.edit_target = "b"; }),
      msg("c", "gone"),
      with(msg("d1", ""), [](auto& m) { m.delete_target = "c"; }),
      with(msg("e2", "fixed again"), [](auto& m) { m.edit_target = "b"; }),
      with(msg("s", "joined"), [](auto& m) { m.system_action = "member_added"; }),
      with(msg("t", ""), [](auto& m) { m.expire_timer_ms = 60000; }),
      with(msg("e3", "edit of a deleted one"), [](auto& m) { m.edit_target = "c"; }),
      msg("d", "last"),
  };
  EXPECT_EQ(ids_and_bodies(fold_timeline("dm:x", timeline)),
            (std::vector<std::string>{"a=first", "b=fixed again", "d=last"}));
}

TEST(McpRecords, MessageObject) {
  WireMessage m = msg("m1", "hi", -5);
  m.reply_to = "m0";
  m.attachment = R"({"blob_id":"x"})";
  m.link_preview = "{}";
  // The sender shown is sender_user, not the device id dev-1. The attachment's text is reduced to
  // has_attachment, and link_preview leaves no trace.
  EXPECT_EQ(json::to_json(mcp_message_json(m)),
            R"({"body":"hi","has_attachment":true,"has_meeting":false,"id":"m1","is_action":false,)"
            R"("reply_to":"m0","sender":"alice","sent_at_ms":-5,"unverified":false})");
  EXPECT_EQ(json::to_json(mcp_search_hit_json("dm:x", msg("m2", "", 1))),
            R"({"body":"","conversation_id":"dm:x","has_attachment":false,"has_meeting":false,"id":"m2",)"
            R"("is_action":false,"reply_to":null,"sender":"alice","sent_at_ms":1,"unverified":false})");
}

TEST(McpRecords, Cursors) {
  // An empty optional marks text that must be rejected. One plus sign is accepted but two are not,
  // and the largest 64-bit value passes while one more overflows into an error.
  const std::pair<std::string_view, std::optional<std::uint64_t>> local[] = {
      {"local:0", 0},  {"local:+3", 3},   {"local:18446744073709551615", UINT64_MAX},
      {"local: 3", {}}, {"local:-3", {}}, {"local:", {}}, {"local:3x", {}}, {"open:3", {}}, {"local", {}},
      {"local:18446744073709551616", {}}, {"local:++3", {}}, {"Local:3", {}}, {"localx:3", {}},
  };
  for (const auto& [text, n] : local) {
    const auto parsed = parse_cursor(text, kLocalCursor);
    EXPECT_EQ(parsed ? std::optional<std::uint64_t>(*parsed) : std::nullopt, n) << text;
    if (!parsed) {
      EXPECT_EQ(parsed.error(), kInvalidCursor);
    }
  }
  EXPECT_FALSE(parse_cursor("local:3", kOpenCursor));
  EXPECT_EQ(*parse_cursor("open:42", kOpenCursor), 42u);
  EXPECT_EQ(make_cursor(kLocalCursor, 7), "local:7");
}

TEST(McpRecords, EncryptedKinds) {
  EXPECT_FALSE(is_encrypted_kind("open"));
  EXPECT_FALSE(is_encrypted_kind("unsecured_dm"));
  EXPECT_TRUE(is_encrypted_kind("dm"));
  // Matching is exact, so an empty or differently cased kind falls on the encrypted side.
  EXPECT_TRUE(is_encrypted_kind(""));
  EXPECT_TRUE(is_encrypted_kind("Open"));
}

}  // namespace
}  // namespace velnor::desktop
