// The local history: listing with the expiry sweep, locating a message, and the disappearing-message
// timer.

#include "core/api/message_history.h"

#include <gtest/gtest.h>

#include <string>

#include "core/content/wire_content.h"
#include "core/tests/op_test_support.h"
#include "testing/core/core_fixture.h"
#include "testing/core/run_op.h"

namespace velnor {
namespace {

using testing::CoreFixture;
using testing::run_op;
namespace messaging = api::messaging;

// The fixed time that expiry is measured against. A row whose expire_at equals it is already
// expired, while one at kHistoryNow + 1 is still alive.
constexpr std::int64_t kHistoryNow = 1'000'000;

struct HistoryFixture : CoreFixture {
  HistoryFixture() {
    state->device_id.set(std::string("me-1"));
    state->clock = [] { return static_cast<std::uint64_t>(kHistoryNow); };
  }
  // Appends straight to the fake store, past the sending path, so no frame goes out and no backup
  // mark is set by the setup. The order of the calls is the stored order.
  void put(const std::string& conv, std::string id, std::string body, std::optional<std::int64_t> expire_at = {},
           std::int64_t sent_at = 0) {
    WireMessage m;
    m.id = std::move(id);
    m.sender = "d";
    m.body = std::move(body);
    m.expire_at = expire_at;
    m.sent_at = sent_at;
    store->messages[conv].push_back(std::move(m));
  }
};

std::vector<std::string> ids(const std::vector<WireMessage>& list) {
  std::vector<std::string> out;
  for (const auto& m : list) out.push_back(m.id);
  return out;
}

using testing::err;

TEST(Messages, SweepsExpiredEverywhereMarksThemForBackupAndListsInStoredOrder) {
  HistoryFixture fx;
  // Sent at 900 but stored before "early", which was sent at 100: the expected list keeps this one
  // first, so a listing sorted by sent_at would fail.
  fx.put("dm:a", "late", "x", std::nullopt, 900);
  fx.put("dm:a", "gone", "x", kHistoryNow);
  fx.put("dm:a", "early", "x", kHistoryNow + 1, 100);
  fx.put("dm:a", "reply-only", "");
  // With an empty body and nothing but a reply target, this row is left out of the listing.
  fx.store->messages["dm:a"].back().reply_to = "late";
  fx.put("dm:b", "gone-too", "x", kHistoryNow - 5);

  // Listing dm:a also sweeps dm:b. Of the four rows in dm:a, "gone" is deleted and "reply-only"
  // merely hidden, which leaves three stored and two listed.
  auto listed = run_op(messaging::messages(*fx.state, "dm:a"));
  ASSERT_TRUE(listed);
  EXPECT_EQ(ids(*listed), (std::vector<std::string>{"late", "early"}));
  EXPECT_EQ(fx.store->messages["dm:b"].size(), 0u);
  EXPECT_EQ(fx.store->messages["dm:a"].size(), 3u);  // the unlisted reply stays stored
  // The sweep marks what it removed, so the server's copy is written again without it.
  EXPECT_EQ(fx.state->backup_state.get().pending_backup, (std::set<std::string>{"dm:a", "dm:b"}));

  // Locating asks whether the row is stored, not whether it is listed, and the id must match in
  // case.
  EXPECT_TRUE(run_op(messaging::locate_local(*fx.state, "dm:a", "reply-only")).value());
  EXPECT_FALSE(run_op(messaging::locate_local(*fx.state, "dm:a", "LATE")).value());
  // The listing above already swept both conversations, so a second sweep has nothing to report.
  EXPECT_TRUE(run_op(messaging::purge_expired(*fx.state))->empty());
  EXPECT_TRUE(run_op(messaging::messages(*fx.state, "dm:none"))->empty());
}

TEST(Messages, DecorationsAreThoseShownAndOnlyInOpenChannels) {
  HistoryFixture fx;
  fx.put("dm:a", "m", "x");
  fx.store->messages["dm:a"][0].decorations = R"([{"kind":"spoiler"}])";
  ConvMeta channel;
  channel.id = "open:1";
  channel.decorations_enabled = {"spoiler"};
  fx.state->conv_meta_cache.with([&](auto& cache) { cache["open:1"] = channel; });
  // The same decorated row is placed in both conversations, so a difference in the result comes
  // from the conversation alone.
  fx.store->messages["open:1"] = fx.store->messages["dm:a"];
  // A reaction is listed as a row of its own, but its decorations are withheld even though the
  // channel allows the kind.
  fx.put("open:1", "r", "👍");
  fx.store->messages["open:1"][1].react_target = "m";
  fx.store->messages["open:1"][1].decorations = R"([{"kind":"spoiler"}])";

  EXPECT_FALSE(run_op(messaging::messages(*fx.state, "dm:a"))->at(0).decorations);
  auto open = run_op(messaging::messages(*fx.state, "open:1"));
  ASSERT_EQ(open->size(), 2u);
  EXPECT_EQ(open->at(0).decorations, R"([{"kind":"spoiler"}])");
  EXPECT_FALSE(open->at(1).decorations);
  // The listing drops decorations from the rows it returns and leaves the store untouched.
  EXPECT_TRUE(fx.store->messages["dm:a"][0].decorations);  // the stored row keeps its own
}

TEST(Messages, StoreErrorsEndTheListing) {
  HistoryFixture fx;
  // The failure stays in place for both calls below, since each of them starts with the sweep.
  fx.store->failures.emplace("sweep_expired", CoreError::storage("locked"));
  EXPECT_EQ(err(run_op(messaging::messages(*fx.state, "dm:a")).error()), "storage error: locked");
  EXPECT_EQ(err(run_op(messaging::purge_expired(*fx.state)).error()), "storage error: locked");
  // The sweep runs before the rows are read, so its error ends the call before list_messages is
  // reached.
  EXPECT_EQ(std::count(fx.store->calls.begin(), fx.store->calls.end(), "list_messages"), 0);
}

TEST(ExpireTimer, AbsentZeroAndNegativeReadAsOff) {
  HistoryFixture fx;
  EXPECT_EQ(run_op(messaging::expire_timer(*fx.state, "dm:a")).value(), 0);
  // Both stored values come back as 0, so callers have a single value to test for "off".
  for (std::int64_t stored : {0, -1}) {
    fx.store->expiry["dm:a"] = stored;
    EXPECT_EQ(run_op(messaging::expire_timer(*fx.state, "dm:a")).value(), 0);
  }
  fx.store->expiry["dm:a"] = 3600000;
  EXPECT_EQ(run_op(messaging::expire_timer(*fx.state, "dm:a")).value(), 3600000);
}

TEST(SetExpireTimer, ServerVisibleFirstThenNegativeThenOneTimerMessage) {
  HistoryFixture fx;
  const auto refused = [&](const char* conv, std::int64_t t) {
    return err(run_op(messaging::set_expire_timer(*fx.state, conv, t)).error());
  };
  // This call breaks both rules, an open channel and a negative timer. The answer names the
  // conversation, which fixes the order of the two checks.
  EXPECT_EQ(refused("open:1", -1), "disappearing messages apply to Secure conversations only");
  EXPECT_EQ(refused("udm:1", 5), "disappearing messages apply to Secure conversations only");
  EXPECT_EQ(refused("dm:1", -1), "disappearing-message timer cannot be negative");
  EXPECT_TRUE(fx.transport->sent_frames().empty());

  fx.state->self_group_id.set(std::string("dm:1"));  // ungated, so no members are needed
  // Zero is a valid setting that turns the timer off: it is stored and announced to the members
  // like any other value.
  auto id = run_op(messaging::set_expire_timer(*fx.state, "dm:1", 0));
  ASSERT_TRUE(id);
  EXPECT_EQ(fx.store->expiry.at("dm:1"), 0);
  // The fake engine records the plaintext it was asked to encrypt, so the content can be read back
  // without decrypting a frame.
  const auto& bytes = fx.engine->plaintexts.at(0).second;
  auto sent = parse_wire_content_json(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  ASSERT_TRUE(sent);
  WireContent want;
  want.id = *id;
  want.expire_timer_ms = 0;
  // Comparing the whole content, not just the timer, also catches a stray text or an expiry on the
  // timer message itself.
  EXPECT_EQ(*sent, want);
}

}  // namespace
}  // namespace velnor
