/*
 * Builds AppState through its three factories, locked, degraded and normal, and checks what the
 * accessors answer in each case. A second test covers the command sender and the snapshot cache of
 * a normal state, without running a core.
 */
#include <gtest/gtest.h>

#include "desktop/state/app_state.h"
#include "desktop/tests/shell_test_support.h"
#include "native/actor/command_queue.h"

namespace velnor::desktop {
namespace {

using testing::TempDir;

// The last member, the server configuration, is absent, so states built from this report no server
// even though they have addresses.
AppState::Endpoints defaults() { return {"http://localhost:8081", "http://localhost:8080", std::nullopt}; }

TEST(AppState, EachOutcomeAnswersItsAccessors) {
  auto locked = AppState::locked("p", "/d/profiles/p/velnor.db.rk", defaults());
  EXPECT_EQ(locked->core_handle().error(), "profile locked — recover with your recovery phrase first");
  EXPECT_EQ(locked->core_sender().error(), "no server configured — set your server URL first");
  EXPECT_TRUE(locked->db_key_text().empty());
  EXPECT_TRUE(locked->recovery_state());
  EXPECT_EQ(locked->profile_degraded(), std::nullopt);
  EXPECT_EQ(locked->active_profile_id(), "p");
  EXPECT_EQ(locked->recovery_key_path(), "/d/profiles/p/velnor.db.rk");

  // The reason "X" serves twice, as the error of core_handle and as the text of profile_degraded,
  // while recovery_state stays false: a degraded profile does not ask for the recovery phrase.
  auto degraded = AppState::degraded("p", "/s", "X", defaults());
  EXPECT_EQ(degraded->core_handle().error(), "X");
  EXPECT_FALSE(degraded->recovery_state());
  EXPECT_EQ(degraded->profile_degraded(), "X");

  TempDir tmp;
  auto db = native::open_profile_db(tmp.path() / "velnor.db", "key");
  ASSERT_TRUE(db);
  auto normal = AppState::normal("p", "/s", "key", *db, crypto::SecretString("one two"), defaults(), std::nullopt,
                                 InboundNotify());
  ASSERT_TRUE(normal->core_handle());
  EXPECT_EQ(normal->core_handle()->get(), db->get()) << "the same shared database";
  EXPECT_EQ(normal->core_sender().error(), "no server configured — set your server URL first");
  EXPECT_EQ(normal->server_config(), std::nullopt);
  EXPECT_EQ(normal->kc_url_value(), "http://localhost:8081");
  EXPECT_EQ(normal->http_url_value(), "http://localhost:8080");
  EXPECT_EQ(normal->db_key_text(), "key");
  EXPECT_FALSE(normal->recovery_state());
  EXPECT_EQ(normal->take_recovery_code(), crypto::SecretString("one two"));
  EXPECT_EQ(normal->take_recovery_code(), std::nullopt) << "handed out once";
  EXPECT_FALSE(normal->events_started.load());
}

TEST(AppState, TheSenderIsAFurtherSenderOnTheSameQueueAndTheCacheEmpties) {
  // rx is not read, but it holds the receiving end open, which the is_closed check relies on.
  auto [tx, rx] = actor::make_command_queue<CoreCommand>();
  const ServerConfig config{"https://h", "wss://h/ws", "https://id"};
  // A null database is enough here, since only the sender, the configuration and the cache are
  // used.
  auto state = AppState::normal("p", "/s", "k", nullptr, std::nullopt, {"https://id", "https://h", config},
                                std::move(tx), InboundNotify());
  {
    auto sender = state->core_sender();
    ASSERT_TRUE(sender);
    EXPECT_FALSE(sender->is_closed());
  }
  EXPECT_EQ(state->server_config(), config);
  // Dropping the sender alone brings the no-server error back; the configuration passed in above
  // does not prevent it.
  state->server.with([](ServerPart& s) { s.core_tx.reset(); });
  EXPECT_TRUE(state->core_sender().error() == kNoServerError);

  EXPECT_FALSE(state->cached_snapshot().has_value());
  ProfileSnapshot snap;
  snap.device_id = "dev";
  state->store_snapshot(snap);
  ASSERT_TRUE(state->cached_snapshot());
  EXPECT_EQ(state->cached_snapshot()->device_id, "dev");
  state->clear_snapshot();
  EXPECT_FALSE(state->cached_snapshot().has_value());
}

}  // namespace
}  // namespace velnor::desktop
