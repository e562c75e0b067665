/*
 * Pins the records behind the assistant panel: their JSON text, the length limits on their
 * strings, their time stamps and the capped lists that hold them. The panel tests copy an
 * AssistantState into an AssistantPanel and serialize it, while the record tests serialize or
 * construct single entries directly. The state tests append past the caps and read the result back
 * through with(), which gives a callback access to the shared fields. The last test replaces the
 * conversation directory held in the same state.
 */
#include "desktop/assistant/assistant_records.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/tests/support/repeat.h"
#include "desktop/assistant/assistant_state.h"
#include "desktop/assistant/event_kinds.h"
#include "desktop/views/assistant_views.h"
#include "desktop/views/view_records.h"
#include "json/writer.h"

namespace velnor::desktop {
namespace {

using namespace std::chrono_literals;

using velnor::testing::repeat;

// Held as a std::string so that expected texts can be built by joining it with +.
const std::string kCut(kCutMark);

// Takes the expected list from the serializer itself, so the panel test checks where the kinds
// appear and does not have to change when a kind is added.
std::string kinds_text() {
  std::string out;
  json::Writer w(out);
  serialize_event_kind(w);
  return out;
}

TEST(AssistantPanel, TextRightAfterStartUp) {
  // The exact text fixes the key order and the default settings together. Costs and budgets keep a
  // decimal point even when whole, as in 5.0 and 0.0.
  const auto state = init_assistant_state(AssistantConfig{});
  EXPECT_EQ(
      assistant_panel_serialize(copy_assistant_panel(*state)),
      R"({"config":{"isEnabled":false,"startsOnLaunch":false,"cliPath":"","model":"","prompts":[],)"
      R"("includesMessageBodies":true,"forwardsOwnMessages":false,"rateLimitPerMin":20,"maxBudgetUsd":5.0,)"
      R"("allowedTools":[],"builtinTools":[],"inheritsUserMcp":true,"mcpConfigJson":"","permissionMode":"",)"
      R"("persistsTranscript":false},)"
      R"("status":{"isEnabled":false,"isRunning":false,"cliPath":"","cliVersion":"","sessionId":"","model":"",)"
      R"("mcpServers":[],"tools":[],"startedAt":0,"forwarded":0,"dropped":0,"actions":0,"turns":0,"noops":0,)"
      R"("costUsd":0.0,"hasLocalVelnorMcp":false,"pendingChat":0,"lastError":""},)"
      R"("log":[],"chat":[],"kinds":)" +
          kinds_text() + "}");

  // The status takes only `isEnabled` from the loaded settings; the settings are kept whole.
  AssistantConfig loaded;
  loaded.is_enabled = true;
  loaded.model = "m";
  loaded.prompts.emplace_back().prompt = "p";
  const AssistantPanel panel = copy_assistant_panel(*init_assistant_state(loaded));
  EXPECT_EQ(panel.config, loaded);
  // Comparing against a default Status with one field changed catches any other setting that leaks
  // in: the loaded model "m" must not show up as the status model.
  Status enabled;
  enabled.is_enabled = true;
  EXPECT_EQ(panel.status, enabled);
  EXPECT_TRUE(panel.log.empty());
  EXPECT_TRUE(panel.chat.empty());
}

// Entries are appended with rising stamps and must appear in that order in the text. The search
// string runs from the end of the status to the start of the kinds, so it also fixes the order of
// the two lists.
TEST(AssistantPanel, ListsOldestFirst) {
  AssistantState state{AssistantConfig{}};
  state.append_log(LogEntry{1, "info", "started", ""});
  state.append_log(LogEntry{2, "error", "failed", "why"});
  state.append_chat(ChatMessage{3, "you", "hi", ""});
  const std::string text = assistant_panel_serialize(copy_assistant_panel(state));
  EXPECT_NE(text.find(R"("lastError":""},"log":[{"at":1,"kind":"info","summary":"started","detail":""},)"
                      R"({"at":2,"kind":"error","summary":"failed","detail":"why"}],)"
                      R"("chat":[{"at":3,"role":"you","text":"hi","detail":""}],"kinds":[)"),
            std::string::npos)
      << text;
}

TEST(AssistantRecords, KeysInOrder) {
  // The fields are filled by position, so adding or moving one in Status shifts the values after
  // it. The counters have different values, 1 to 5, so two swapped keys would show in the text.
  const Status full{true,
                    true,
                    "/opt/cli",
                    "1.2",
                    "s-1",
                    "m",
                    {{"velnor", "connected"}, {"x", "failed"}},
                    {"Read", "Bash"},
                    -3,
                    1,
                    2,
                    3,
                    4,
                    5,
                    0.25,
                    true,
                    7,
                    "boom \"x\""};
  const std::pair<std::string, std::string_view> cases[] = {
      {json::to_text(full),
       R"({"isEnabled":true,"isRunning":true,"cliPath":"/opt/cli","cliVersion":"1.2","sessionId":"s-1","model":"m",)"
       R"("mcpServers":[{"name":"velnor","status":"connected"},{"name":"x","status":"failed"}],"tools":["Read","Bash"],)"
       R"("startedAt":-3,"forwarded":1,"dropped":2,"actions":3,"turns":4,"noops":5,"costUsd":0.25,)"
       R"("hasLocalVelnorMcp":true,"pendingChat":7,"lastError":"boom \"x\""})"},
      {json::to_text(LogEntry{5, "tool_result", "s", "d\n"}),
       R"({"at":5,"kind":"tool_result","summary":"s","detail":"d\n"})"},
      {json::to_text(ChatMessage{1700000000123, "assistant", "t", ""}),
       R"({"at":1700000000123,"role":"assistant","text":"t","detail":""})"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);

  // JSON cannot express NaN or infinity, so those costs become null. A whole number keeps its
  // ".0", and 0.1 + 0.2 is written with all the digits needed to read the same double back.
  const std::pair<double, std::string_view> costs[] = {
      {std::numeric_limits<double>::quiet_NaN(), "null"},
      {HUGE_VAL, "null"},
      {-HUGE_VAL, "null"},
      {2.0, "2.0"},
      {0.1 + 0.2, "0.30000000000000004"},
  };
  for (const auto& [cost, written] : costs) {
    Status status;
    status.cost_usd = cost;
    const std::string text = json::to_text(status);
    // The neighbouring keys are part of the search, so the number has to match in full and not
    // merely as the start of a longer one.
    EXPECT_NE(text.find(R"("noops":0,"costUsd":)" + std::string(written) + R"(,"hasLocalVelnorMcp")"),
              std::string::npos)
        << text;
  }
}

TEST(AssistantRecords, CutTextCountsCharacters) {
  // The limit counts code points and not bytes: 600 characters of four bytes each fit a limit of
  // 600. The mark comes on top of the limit, so a cut text is one mark longer than the characters
  // kept.
  struct Case {
    std::string text;
    std::size_t limit;
    std::string want;
  };
  // Texts exactly at the limit stay whole, and one character more brings the mark. Three ellipses
  // at limit 2 come back looking unchanged because two are kept and the mark takes the place of
  // the third. At limit 0 a non-empty text shrinks to the mark alone, while an empty one stays
  // empty.
  const Case cases[] = {
      {repeat("a", 600), 600, repeat("a", 600)},
      {repeat("a", 601), 600, repeat("a", 600) + kCut},
      {repeat("\u00e9", 600), 600, repeat("\u00e9", 600)},  // two bytes each
      {repeat("\u6f22", 600), 600, repeat("\u6f22", 600)},  // three bytes each
      {repeat("\u6f22", 601), 600, repeat("\u6f22", 600) + kCut},
      {repeat("\U0001F600", 601), 600, repeat("\U0001F600", 600) + kCut},  // four bytes each
      {"a\u00e9\u6f22\U0001F600b", 4, "a\u00e9\u6f22\U0001F600" + kCut},
      {repeat("\u2026", 3), 2, repeat("\u2026", 3)},
      {repeat("\u2026", 3), 3, repeat("\u2026", 3)},
      {"", 0, ""},
      {"ab", 0, kCut},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(cut_text(c.text, c.limit), c.want) << c.text.substr(0, 40) << " / " << c.limit;
  }
}

TEST(AssistantRecords, ConstructorsCutTextsAndKeepKindsAndRoles) {
  // At 700 characters the kind is longer than the 600 allowed for summary and detail, which shows
  // that kinds are never shortened.
  const std::string long_kind = repeat("k", 700);
  const LogEntry e = new_log_entry(long_kind, repeat("s", 601), repeat("\u00e9", 601));
  EXPECT_EQ(e.kind, long_kind);
  EXPECT_EQ(e.summary, repeat("s", 600) + kCut);
  EXPECT_EQ(e.detail, repeat("\u00e9", 600) + kCut);

  // Chat text has a larger limit than its detail, 8000 against 600. Both are exceeded by one
  // character here, and the two lines at the end check that exact lengths pass without a mark.
  const ChatMessage m = new_chat_message("you", repeat("t", 8001), repeat("d", 601));
  EXPECT_EQ(m.role, "you");
  EXPECT_EQ(m.text, repeat("t", 8000) + kCut);
  EXPECT_EQ(m.detail, repeat("d", 600) + kCut);
  EXPECT_EQ(new_chat_message("you", repeat("t", 8000), repeat("d", 600)).text, repeat("t", 8000));
  EXPECT_EQ(new_chat_message("you", repeat("t", 8000), repeat("d", 600)).detail, repeat("d", 600));
}

TEST(AssistantRecords, StampsAreWholeMillisecondsAndZeroBeforeTheEpoch) {
  // Times before the epoch become 0 instead of a negative stamp, even when they are a single
  // nanosecond early. Later times are rounded down: 1999 microseconds give 1.
  const std::pair<WallTime, std::int64_t> cases[] = {
      {WallTime{} - 1ns, 0},
      {WallTime{} - 1ms, 0},
      {WallTime{} - 24h * 365, 0},
      {WallTime{}, 0},
      {WallTime{} + 999us, 0},
      {WallTime{} + 1999us, 1},
      {WallTime{} + 1700000000123ms + 999us, 1700000000123},
  };
  for (const auto& [now, at] : cases) {
    EXPECT_EQ(new_log_entry("info", "", "", now).at, at);
    EXPECT_EQ(new_chat_message("you", "", "", now).at, at);
  }
  EXPECT_GT(new_log_entry("info", "", "").at, 1577836800000);  // stamped now, after 2020
}

TEST(AssistantState, LogAndChatDropTheirOldestAtTheCap) {
  AssistantState state{AssistantConfig{}};
  // Each entry's stamp is its index, so the first and last stamps reveal which entries are left.
  // The loops stop exactly at the cap, where nothing may have been dropped yet.
  for (std::size_t i = 0; i < kAssistantLogCap; ++i)
    state.append_log(LogEntry{std::int64_t(i), "info", "", ""});
  for (std::size_t i = 0; i < kAssistantChatCap; ++i)
    state.append_chat(ChatMessage{std::int64_t(i), "you", "", ""});
  // Size, oldest and newest stamp of the log and of the chat.
  const auto ends = [&state] {
    // front() and back() need a non-empty list, so ends() may be called only after the loops have
    // filled both.
    const auto of = [](const auto& list) {
      return std::vector<std::int64_t>{std::int64_t(list.size()), list.front().at, list.back().at};
    };
    // The callback returns newly built vectors, so no reference to the guarded fields outlives the
    // call.
    return state.with([&](const AssistantFields& f) { return std::pair(of(f.log), of(f.chat)); });
  };
  using Ends = std::vector<std::int64_t>;
  EXPECT_EQ(ends(), std::pair(Ends{200, 0, 199}, Ends{400, 0, 399}));

  // The appends return a status, and a pending count set beforehand shows that it reflects the
  // state's current values and not defaults.
  state.with([](AssistantFields& f) { f.status.pending_chat = 2; });
  EXPECT_EQ(state.append_log(LogEntry{200, "info", "", ""}).pending_chat, 2u);
  EXPECT_EQ(state.append_chat(ChatMessage{400, "you", "", ""}).pending_chat, 2u);
  // One entry past the cap removes just the entry stamped 0. The sizes stay at 200 and 400, and
  // the newest stamps are the ones just appended.
  EXPECT_EQ(ends(), std::pair(Ends{200, 1, 200}, Ends{400, 1, 400}));
}

ConvMetaView conv(std::string id, std::string name, std::string kind) {
  ConvMetaView c;
  c.id = std::move(id);
  c.name = std::move(name);
  c.kind = std::move(kind);
  return c;
}

TEST(AssistantDirectory, ReplacedWholeWithTheLaterOfTwoEntries) {
  AssistantState state{AssistantConfig{}};
  // std::pair deduces value types here, so the id and the map are copied out of the state before
  // with() returns.
  const auto directory = [&state] {
    return state.with([](const AssistantFields& f) {
      return std::pair(f.directory.self_user_id, f.directory.conversation_directory);
    });
  };
  using Map = std::unordered_map<std::string, DirectoryEntry>;

  // c1 is listed twice, and the later entry, "renamed", replaces "general". A conversation without
  // a name is still entered, with the name left empty.
  update_assistant_directory(
      &state, "u1",
      {conv("c1", "general", "channel"), conv("dm1", "", "dm"), conv("c1", "renamed", "private")});
  EXPECT_EQ(directory(),
            std::pair(std::string("u1"), Map{{"c1", {"renamed", "private"}}, {"dm1", {"", "dm"}}}));

  // The new list is not merged with the old one: c1 and dm1 disappear because only c9 is given.
  update_assistant_directory(&state, "u2", {conv("c9", "nine", "channel")});
  EXPECT_EQ(directory(), std::pair(std::string("u2"), Map{{"c9", {"nine", "channel"}}}));

  update_assistant_directory(nullptr, "u3", {conv("c1", "x", "y")});  // no assistant on this run
  EXPECT_EQ(directory(), std::pair(std::string("u2"), Map{{"c9", {"nine", "channel"}}}));

  // An empty id and list are an ordinary replacement and clear whatever was known.
  update_assistant_directory(&state, "", {});
  EXPECT_EQ(directory(), std::pair(std::string(), Map{}));
}

}  // namespace
}  // namespace velnor::desktop
