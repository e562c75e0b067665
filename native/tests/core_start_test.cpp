/*
 * Runs the core's start-up coroutine, and in the last test the whole actor, against a test
 * WebSocket server or a URL where nothing listens, then checks the keys, error texts and
 * diagnostic lines that result. The fixture's start() builds the arguments and seams, drives an
 * io_context until the coroutine hands over its result, and returns what is left in a Started. The
 * database and the engine double's key storage last for the whole test, so a second start finds
 * what the first one wrote. A public key is kept in the meta table and its pair in the key
 * storage, so tests look in both places.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "core/api/core_services_impl.h"
#include "core/state/core_state.h"
#include "mls/crypto.h"
#include "mls/storage.h"
#include "native/commands/request_helpers.h"
#include "proto/client_frame.h"
#include "native/dispatch/spawn_core_actor.h"
#include "native/startup/core_start.h"

#include "proto/codec.h"
#include "native/tests/store_test_support.h"
#include "testing/core/recording_mls_engine.h"
#include "testing/ws/ws_test_server.h"

namespace velnor::native {
namespace {

using namespace std::chrono_literals;
namespace asio = boost::asio;
using ::velnor::testing::ServerMessage;
using ::velnor::testing::WsTestServer;

// The engine seam over one in-memory key storage that outlives the starts of a test, recording what
// start-up handed to the engine's maker.
struct EngineDouble {
  std::shared_ptr<mls::InMemoryStorage> storage = std::make_shared<mls::InMemoryStorage>();
  std::vector<MlsBytes> device_keys;  // the device public key of each engine made
  std::vector<std::string> client_names;

  // The lambdas capture this, so the double must outlive the starts that use its seam. The
  // provider ignores the database handle and returns the same storage on each call, which lets a
  // second start find the pairs of the first.
  MlsEngineSeam seam() {
    return {
        .new_mls_provider = [this](const ProfileDbHandle&) -> std::shared_ptr<mls::Storage> { return storage; },
        .make_engine =
            [this](std::shared_ptr<mls::Storage>, mls::SigningKey device, std::string client_name,
                   mls::SigningKey cross) -> std::unique_ptr<MlsEngine> {
          // Index n belongs to the n-th engine made; a start that fails before this point leaves
          // the vector untouched, which StartUpErrors relies on.
          device_keys.push_back(device.public_key());
          client_names.push_back(std::move(client_name));
          auto engine = std::make_unique<::velnor::testing::RecordingMlsEngine>();
          engine->cross_signing_key = cross.public_key();
          return engine;
        },
    };
  }
};

// Lives on the heap because the line sink and the completion handler in start() hold plain
// pointers into it; moving it would leave them dangling.
struct Started {
  std::unique_ptr<asio::io_context> io = std::make_unique<asio::io_context>();
  // Empty until the coroutine ends, but filled by the time start() returns. Reaching the state
  // takes three dereferences: the optional, the Result, then the unique_ptr.
  std::optional<Result<std::unique_ptr<CoreState>, std::string>> result;
  std::vector<std::string> lines;

  // Left to themselves, members go in reverse order, so lines would go first. The resets end the
  // state and the runtime while a sink can still write to lines.
  ~Started() {
    result.reset();  // the transport goes before its runtime
    io.reset();
  }
};

class CoreStartTest : public testing::SharedDbTest {
 protected:
  // Runs start_core to completion on a runtime of its own.
  std::unique_ptr<Started> start(const std::string& url, transport::WsLinkOptions link = fast_link()) {
    auto s = std::make_unique<Started>();
    CoreStartArgs args{url, "1.0.56", InboundNotify(), shared_db()};
    CoreStartSeams seams{engine.seam(), std::move(link),
                         [out = &s->lines](std::string_view line) { out->emplace_back(line); }};
    Started* raw = s.get();
    asio::co_spawn(*s->io, start_core(std::move(args), std::move(seams)),
                   [raw](std::exception_ptr e, Result<std::unique_ptr<CoreState>, std::string> r) {
                     // Rethrowing carries an exception of the coroutine out of run_for into the
                     // test body, where gtest reports it as a failure.
                     if (e) std::rethrow_exception(e);
                     raw->result.emplace(std::move(r));
                     // Without the stop, run_for could go on for its full five seconds while an
                     // open connection still has work pending.
                     raw->io->stop();
                   });
    s->io->run_for(5s);
    // Turns a timeout into an ordinary error, so that tests can dereference the optional without
    // checking it.
    if (!s->result) s->result.emplace(unexpected(std::string("start-up did not finish")));
    return s;
  }

  static transport::WsLinkOptions fast_link() {
    transport::WsLinkOptions o;
    // Keeps the stalled handshake test short and well inside the five seconds that start() allows.
    o.connect_timeout = 400ms;
    return o;
  }
  static std::string unreachable_url() {
    WsTestServer gone;
    return gone.url();  // nothing listens there once it is gone
  }
  // The aliasing constructor over an empty handle owns nothing: dropping the last copy does not
  // delete the database, and the fixture has to outlive the copies.
  ProfileDbHandle shared_db() {
    // SharedDbTest hands out the database by reference; the store wants a handle that shares it.
    return ProfileDbHandle(ProfileDbHandle{}, &db());
  }
  // A read error fails the test and then looks like an absent key, since both give nullopt.
  std::optional<MlsBytes> meta(std::string_view key) {
    auto got = meta_get(db(), key);
    EXPECT_TRUE(got);
    return got ? *got : std::nullopt;
  }
  bool stored_pair(const MlsBytes& public_key) { return mls::load_signing_key(*engine.storage, public_key).has_value(); }

  EngineDouble engine;
};

TEST_F(CoreStartTest, NewProfileConnectsAndStoresBothKeys) {
  WsTestServer server;
  auto s = start(server.url());
  ASSERT_TRUE(s->result->has_value()) << s->result->error();
  CoreState& state = ***s->result;
  EXPECT_FALSE(state.transport->is_closed());
  EXPECT_TRUE(s->lines.empty());
  // Waits, because the server may count the upgrade slightly after the client has finished
  // connecting.
  EXPECT_TRUE(server.wait_until([&] { return server.upgrades() == 1; }, 3s));
  EXPECT_EQ(state.client_info.get(), (ClientInfo{"1.0.56", "desktop"}));
  EXPECT_NE(dynamic_cast<CoreServicesImpl*>(state.services.get()), nullptr);  // the product's services
  ASSERT_EQ(engine.client_names, std::vector<std::string>{"velnor-desktop"});

  const auto device = meta("identity_key");
  const auto cross = meta("cross_signing_key");
  ASSERT_TRUE(device && cross);
  EXPECT_EQ(device->size(), 32u);
  EXPECT_EQ(*device, engine.device_keys[0]);
  EXPECT_EQ(*cross, state.engine.with([](auto& e) { return e->cross_signing_public_key(); }));
  EXPECT_NE(*device, *cross);
  EXPECT_TRUE(stored_pair(*device));
  EXPECT_TRUE(stored_pair(*cross));
}

TEST_F(CoreStartTest, LaterStartLoadsTheSameKeysAndWritesNothing) {
  const std::string url = unreachable_url();
  auto first = start(url);
  ASSERT_TRUE(first->result->has_value());
  const auto device = meta("identity_key");
  const auto cross = meta("cross_signing_key");
  // Counted after the first start, so any pair generated by the second one would raise the number.
  const std::size_t records = engine.storage->size();

  auto second = start(url);
  ASSERT_TRUE(second->result->has_value()) << second->result->error();
  EXPECT_EQ(meta("identity_key"), device);
  EXPECT_EQ(meta("cross_signing_key"), cross);
  EXPECT_EQ(engine.storage->size(), records) << "no pair generated";
  ASSERT_EQ(engine.device_keys.size(), 2u);
  EXPECT_EQ(engine.device_keys[1], *device);
}

TEST_F(CoreStartTest, MissingCrossSigningKeyIsMadeAndOnlyItIsWritten) {
  mls::SigningKey device = mls::SigningKey::generate();
  // The profile needs both halves: the pair in the key storage and its public key in meta. With
  // one missing, start-up would take another path.
  ASSERT_TRUE(mls::store_signing_key(*engine.storage, device));
  ASSERT_TRUE(meta_put(db(), "identity_key", device.public_key()));
  auto s = start(unreachable_url());
  ASSERT_TRUE(s->result->has_value()) << s->result->error();
  EXPECT_EQ(meta("identity_key"), std::optional<MlsBytes>(device.public_key()));
  EXPECT_EQ(engine.device_keys, std::vector<MlsBytes>{device.public_key()});
  const auto cross = meta("cross_signing_key");
  ASSERT_TRUE(cross);
  EXPECT_TRUE(stored_pair(*cross));
}

TEST_F(CoreStartTest, StartUpErrors) {
  const std::string url = unreachable_url();
  // Has the 32 bytes of a real public key but no pair in storage, so the lookup is what fails.
  const MlsBytes unknown(32, 0x42);
  {
    SCOPED_TRACE("a stored device key without its pair is not regenerated");
    ASSERT_TRUE(meta_put(db(), "identity_key", unknown));
    auto s = start(url);
    ASSERT_FALSE(s->result->has_value());
    EXPECT_EQ(s->result->error(), "crypto error: device key not found in provider storage");
    EXPECT_EQ(meta("identity_key"), std::optional<MlsBytes>(unknown));
    EXPECT_TRUE(engine.device_keys.empty());
  }
  {
    SCOPED_TRACE("the same for the cross-signing key");
    mls::SigningKey device = mls::SigningKey::generate();
    ASSERT_TRUE(mls::store_signing_key(*engine.storage, device));
    // Replaces the unknown key of the block above with one that has its pair, so start-up gets
    // past the device key and reaches the cross-signing key.
    ASSERT_TRUE(meta_put(db(), "identity_key", device.public_key()));
    ASSERT_TRUE(meta_put(db(), "cross_signing_key", unknown));
    auto s = start(url);
    ASSERT_FALSE(s->result->has_value());
    EXPECT_EQ(s->result->error(), "crypto error: cross-signing identity key not found in provider storage");
  }
  {
    SCOPED_TRACE("an unreadable meta table");
    testing::exec_sql(db(), "DROP TABLE meta");
    auto s = start(url);
    ASSERT_FALSE(s->result->has_value());
    // Searching backwards from position 0 can match only at the start, so this is a prefix test;
    // the database's own wording after it is left open.
    EXPECT_EQ(s->result->error().rfind("storage error: ", 0), 0u) << s->result->error();
    testing::exec_sql(db(), "CREATE TABLE meta (k TEXT PRIMARY KEY, v BLOB NOT NULL)");
  }
}

TEST_F(CoreStartTest, OfflineStartWritesOneLineAndGoesOn) {
  {
    auto s = start(unreachable_url());
    ASSERT_TRUE(s->result->has_value());
    EXPECT_TRUE((**s->result)->transport->is_closed());
    ASSERT_EQ(s->lines.size(), 1u);
    EXPECT_EQ(s->lines[0].rfind("velnor: no connection at launch (transport error: IO error: ", 0), 0u)
        << s->lines[0];
    EXPECT_TRUE(s->lines[0].ends_with(") — starting offline, reconnecting")) << s->lines[0];
  }
  {
    WsTestServer server;
    // The handshake gets no answer, so the 400 ms connect timeout ends the attempt and the whole
    // line can be compared.
    server.set_handshake(::velnor::testing::Handshake::stall);
    auto s = start(server.url());
    ASSERT_TRUE(s->result->has_value());
    EXPECT_TRUE((**s->result)->transport->is_closed());
    EXPECT_EQ(s->lines, std::vector<std::string>{"velnor: no connection at launch (transport error: websocket "
                                                 "connect timed out) — starting offline, reconnecting"});
  }
}

// The bytes of a StreamFrame on the control stream carrying an accepting ServerHello.
::velnor::testing::Bytes accepting_hello_frame() {
  proto::ServerHello hello;
  hello.protocol_version = 1;
  hello.min_supported = 1;
  hello.accepted = true;
  const std::vector<std::uint8_t> body = proto::codec::encode(hello);
  ::velnor::testing::Bytes frame{0x0A, 7, 'c', 'o', 'n', 't', 'r', 'o', 'l', 0x10, 1, 0x52};
  // The length takes a single byte, so the body must stay short: a size of 256 would be cast to 0.
  frame.push_back(static_cast<std::uint8_t>(body.size()));
  frame.insert(frame.end(), body.begin(), body.end());
  return frame;
}

// The whole road over the real link: the actor's thread starts offline, answers from its state, and a
// reconnect opens a new connection and greets the server.
TEST_F(CoreStartTest, ActorStartsOfflineThenReconnectGreetsTheServer) {
  WsTestServer server;
  server.set_handshake(::velnor::testing::Handshake::refuse);
  server.set_reply([](const ::velnor::testing::Bytes&) { return std::vector{ServerMessage::binary(accepting_hello_frame())}; });

  std::mutex mutex;
  std::vector<std::string> lines;
  // Serves as both the start-up sink and the actor's diagnostics, called off the test's thread,
  // hence the mutex.
  auto sink = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(line);
  };
  // A handle on the suite's database that tells when the actor has let go of its last copy.
  auto released = std::make_shared<std::atomic<bool>>(false);
  // The deleter frees nothing and just sets the flag. It holds its own reference to the flag,
  // which therefore stays valid however late the actor ends.
  ProfileDbHandle db_handle(&db(), [released](ProfileDb*) { released->store(true); });
  {
    CoreCommandSender tx = spawn_core_actor(CoreStartArgs{server.url(), "1.0.56", InboundNotify(), std::move(db_handle)},
                                            CoreStartSeams{engine.seam(), fast_link(), sink},
                                            CoreActorOptions{.diagnostics = sink})
                               .value();
    // The answer also shows that the launch attempt is over. Accepting handshakes before it could
    // let the first connection succeed.
    EXPECT_EQ(request_command_blocking<commands::ConnectionClosed>(tx).value(), true);
    server.set_handshake(::velnor::testing::Handshake::accept);
    auto reconnected = request_command_blocking<commands::Reconnect>(tx);
    ASSERT_TRUE(reconnected) << reconnected.error();
    EXPECT_EQ(request_command_blocking<commands::ConnectionClosed>(tx).value(), false);
    // One upgrade in total: the refused launch does not count.
    EXPECT_TRUE(server.wait_until([&] { return server.upgrades() == 1; }, 3s));
    // The client hello, then the device steps of the reconnect: five key packages (no device id yet, so
    // no attestation).
    for (int i = 0; i < 2000 && server.received().size() < 2; ++i) std::this_thread::sleep_for(1ms);
    // One snapshot serves both the size check and the indexing; the hello is at 0 and the upload
    // at 1.
    const auto received = server.received();
    ASSERT_EQ(received.size(), 2u);
    auto upload = proto::decode_client_frame(received[1]);
    ASSERT_TRUE(upload);
    const auto* packages = upload->request->get_if<proto::PublishKeyPackagesRequest>();
    ASSERT_NE(packages, nullptr);
    EXPECT_EQ(packages->key_packages.size(), 5u);
    EXPECT_FALSE(packages->attestation);
  }
  // The sender went with the block above and the handle was moved into the actor, so the flag is
  // set once the actor drops its last copy. Waits about two seconds at least before giving up.
  for (int i = 0; i < 2000 && !released->load(); ++i) std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(released->load()) << "the actor ends once its last sender is gone";
  std::lock_guard lock(mutex);
  // Exactly one line, so neither the reconnect nor the shutdown reported anything through the
  // shared sink.
  EXPECT_EQ(lines, std::vector<std::string>{"velnor: no connection at launch (transport error: HTTP error: 403 "
                                            "Forbidden) — starting offline, reconnecting"});
}

}  // namespace
}  // namespace velnor::native
