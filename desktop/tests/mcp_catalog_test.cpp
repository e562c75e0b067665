/*
 * Checks the tool catalog that agents are given, both as the JSON list from `mcp_tool_list` and
 * through the lookup by name, `find_mcp_tool`. The first test walks the whole list and holds each
 * entry to a common shape, while the others compare chosen descriptions and complete entries word
 * for word. A change to a tool's name, arguments or wording may therefore need a matching change
 * here. The tests need no core or server, and none depends on another.
 */
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_catalog.h"
#include "json/writer.h"

namespace velnor::desktop {
namespace {

TEST(McpCatalog, TwentyTwoToolsInOrderWithTheirSchemas) {
  const json::Value& list = mcp_tool_list();
  ASSERT_TRUE(list.is_array());
  const auto& tools = list.as_array();
  ASSERT_EQ(tools.size(), 22u);
  EXPECT_EQ(tools.front().find("name")->as_string(), "list_conversations");
  EXPECT_EQ(tools.back().find("name")->as_string(), "join_open");

  std::set<std::string> names;
  // These tools take no arguments at all, so their schemas must have empty properties. A new tool
  // without arguments has to be added here.
  const std::set<std::string> without_args = {"list_conversations", "list_workspaces", "list_open_channels",
                                              "list_bookmarks", "list_scheduled_messages"};
  for (const json::Value& tool : tools) {
    ASSERT_EQ(tool.as_object().size(), 3u) << json::to_json(tool);  // no title, annotations or outputSchema
    const std::string name = tool.find("name")->as_string();
    names.insert(name);
    // Each listed name must also be found by the lookup, or an agent would see a tool that cannot
    // be called.
    EXPECT_NE(find_mcp_tool(name), nullptr) << name;
    const json::Value& schema = *tool.find("inputSchema");
    EXPECT_EQ(schema.find("type")->as_string(), "object") << name;
    EXPECT_EQ(*schema.find("additionalProperties"), json::Value(false)) << name;
    const bool none = without_args.contains(name);
    EXPECT_EQ(schema.find("properties")->as_object().empty(), none) << name;
    // `read_unreads` has arguments but requires none. When nothing is required the key is left out
    // altogether, not written as an empty array.
    const bool optional_only = none || name == "read_unreads";
    EXPECT_EQ(schema.find("required") == nullptr, optional_only) << name;
  }
  // A set drops duplicates, so 22 names from 22 entries means that no name occurs twice.
  EXPECT_EQ(names.size(), 22u);
  // The lookup is exact: a different case or an empty name finds nothing.
  EXPECT_EQ(find_mcp_tool("List_conversations"), nullptr);
  EXPECT_EQ(find_mcp_tool(""), nullptr);
}

// Every message row carries "unverified"; an agent that is not told what it means reads the server's
// word for a sender as the truth.
TEST(McpCatalog, AgentsAreToldWhatUnverifiedMeans) {
  for (const std::string_view name : {"read_messages", "read_unreads", "search_messages", "list_pinned"}) {
    const McpToolSpec* tool = find_mcp_tool(name);
    ASSERT_NE(tool, nullptr) << name;
    EXPECT_NE(tool->description.find(R"("unverified": true came from a device with no attested owner: its )"
                                      R"(sender is only the server's word for who wrote it.)"),
              std::string_view::npos)
        << name;
  }
}

TEST(McpCatalog, EntriesAsWritten) {
  const auto& tools = mcp_tool_list().as_array();
  // Returns the whole entry as text, or an empty string for an unlisted name, which then fails the
  // comparisons with a full entry.
  const auto tool = [&](std::string_view name) {
    for (const auto& t : tools)
      if (t.find("name")->as_string() == name) return json::to_json(t);
    return std::string();
  };
  // Object keys are written in alphabetical order, so `emoji` comes before `message_id` among the
  // properties. The `required` array keeps its own order, with `emoji` last.
  EXPECT_EQ(tool("react"),
            R"({"description":"Add (or remove) an emoji reaction on a message, as the user.","inputSchema":)"
            R"({"additionalProperties":false,"properties":{"conversation_id":{"type":"string"},)"
            R"("emoji":{"description":"The emoji itself, e.g. \"👍\".","type":"string"},)"
            R"("message_id":{"type":"string"},"remove":{"description":"true removes the reaction (default false).",)"
            R"("type":"boolean"}},"required":["conversation_id","message_id","emoji"],"type":"object"},"name":"react"})");
  // The minimum of two peers is stated in the description alone; the schema itself sets no lower
  // bound on the array.
  EXPECT_EQ(tool("open_group_dm"),
            R"({"description":"Start an end-to-end encrypted group DM with two or more other people, as the user. )"
            R"(Returns the conversation id.","inputSchema":{"additionalProperties":false,"properties":{"peers":)"
            R"({"description":"At least 2 other user ids (for one person use open_dm).","items":{"type":"string"},)"
            R"("type":"array"},"workspace_id":{"description":"Workspace context (default: the active workspace).",)"
            R"("type":"string"}},"required":["peers"],"type":"object"},"name":"open_group_dm"})");
  // Without arguments, `properties` is still written, as an empty object, while `required` is
  // absent.
  EXPECT_EQ(tool("list_bookmarks"),
            R"({"description":"The user's bookmarked (saved) messages across all conversations.","inputSchema":)"
            R"({"additionalProperties":false,"properties":{},"type":"object"},"name":"list_bookmarks"})");
  EXPECT_EQ(tool("read_unreads").find(R"("required")"), std::string::npos);
}

}  // namespace
}  // namespace velnor::desktop
