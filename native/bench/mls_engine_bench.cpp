// The MLS engine on encrypted profile databases against the bare MLS library on the same operations, at
// 2, 128 and 1,024 members: one member encrypts a 1 KiB application message and another decrypts it; one
// member makes a commit with a path and another processes it. The groups are built through the library,
// with the two engines' device keys at the first and the last leaf, and stored into each engine's profile
// database as the engine itself would store them. The files live in temporary folders (bench_folders.h),
// removed when the program ends or a case fails.
//
// Beside each engine case stands its floor: the library's own work on the same operation, plus the
// engine's writes of that operation replayed in one write transaction per side, on copies of the two
// engines' databases. The writes are what the engine's calls changed in its table (each call is one
// transaction), captured over a few rounds of the engine case before the floor runs, and replayed round
// after round: each round writes bytes other than those stored, as the engine does, since SQLite writes
// no page whose content a statement leaves unchanged.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/events/server_push.h"
#include "core/ids.h"
#include "mls/codec.h"
#include "mls/group.h"
#include "mls/key_package.h"
#include "mls/storage.h"
#include "native/bench/bench_folders.h"
#include "native/mls_engine/device_mls_engine.h"
#include "native/mls_engine/mls_config.h"
#include "native/mls_engine/signature_checker.h"
#include "native/sqlcipher/backup.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"

namespace {

using namespace velnor;
using namespace velnor::native;
namespace fs = std::filesystem;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::size_t kMessageSize = 1024;

[[noreturn]] void fail(const char* what) { bench::bench_fail("mls engine bench", what); }

template <class R>
auto must(R r, const char* what) {
  if (!r) fail(what);
  return std::move(*r);
}

mls::KeyPackageBundle key_package(const mls::SigningKey& signer, std::size_t i) {
  mls::KeyPackageOptions options;
  const std::string name = "member-" + std::to_string(i);
  options.credential = mls::Credential::basic(mls::Bytes(name.begin(), name.end()));
  options.capabilities = engine_capabilities();
  options.lifetime = engine_lifetime(mls::system_time_seconds());
  return must(mls::create_key_package(signer, options), "key package");
}

// One device: an encrypted profile database and the engine over it.
struct Device {
  fs::path dir;
  ProfileDbHandle db;
  MlsProviderHandle provider;
  mls::SigningKey key = mls::SigningKey::generate();
  std::unique_ptr<DeviceMlsEngine> engine;

  Device() {
    dir = bench::bench_folder("mls");
    db = must(open_profile_db(dir / "velnor.db", kKey), "open profile database");
    provider = new_mls_provider(db);
    if (!mls::store_signing_key(*provider, key)) fail("store signing key");
    engine = std::make_unique<DeviceMlsEngine>(provider, key, "velnor-desktop", mls::SigningKey::generate());
  }
  ~Device() {
    engine.reset();
    provider.reset();
    db.reset();
    fs::remove_all(dir);
  }
};

// A group of n members in which leaf 0 (the sender) and leaf n - 1 (the receiver) are the two devices;
// `sender` and `receiver` are the library's own states of the same two members.
struct Groups {
  MlsBytes id;
  Device a, b;
  mls::Group sender, receiver;

  explicit Groups(std::size_t n) {
    const std::string name = "ch:bench-" + std::to_string(n);
    id.assign(name.begin(), name.end());
    std::vector<mls::SigningKey> signers;
    std::vector<mls::KeyPackageBundle> bundles;
    for (std::size_t i = 0; i < n; ++i) {
      signers.push_back(i == 0 ? a.key : i + 1 == n ? b.key : mls::SigningKey::generate());
      bundles.push_back(key_package(signers.back(), i));
    }
    sender = must(mls::Group::create(id, signers[0], bundles[0], engine_group_config()), "create");
    mls::CommitOptions add;
    for (std::size_t i = 1; i < n; ++i) add.proposals.push_back(mls::Proposal{mls::Add{bundles[i].key_package}});
    auto created = must(sender.commit(add, *a.provider, mls::system_time_seconds()), "add members");
    sender = *created.next;
    const auto welcome = std::get<mls::Welcome>(must(mls::decode<mls::MlsMessage>(*created.welcome), "welcome").message);
    receiver = must(mls::Group::join(welcome, bundles[n - 1], signers[n - 1], *b.provider, std::nullopt,
                                     engine_group_config()),
                    "join");
    if (!sender.save(*a.provider) || !receiver.save(*b.provider)) fail("store groups");
  }
};

// Kept to the end of the process and never destroyed: the databases must not close after SQLCipher's and
// OpenSSL's own clean-up at exit.
Groups& groups(std::size_t n) {
  static auto* made = new std::map<std::size_t, std::unique_ptr<Groups>>;
  auto& g = (*made)[n];
  if (!g) g = std::make_unique<Groups>(n);
  return *g;
}

// One row of the engine's table as a call left it: written with `value`, or deleted when it has none.
struct KvWrite {
  std::string key;
  std::optional<mls::SecretBytes> value;
};
using KvRows = std::map<std::string, mls::SecretBytes>;

KvRows kv_rows(ProfileDb& db) {
  return db.with_connection([](sqlite3* c) {
    KvRows rows;
    auto st = must(Statement::prepare(c, "SELECT k, v FROM mls_kv"), "read the table");
    while (must(st.step(), "read a row")) {
      const auto* k = static_cast<const char*>(sqlite3_column_blob(st.handle(), 0));
      const auto* v = static_cast<const std::uint8_t*>(sqlite3_column_blob(st.handle(), 1));
      rows.emplace(std::string(k, static_cast<std::size_t>(sqlite3_column_bytes(st.handle(), 0))),
                   v ? mls::SecretBytes(v, v + sqlite3_column_bytes(st.handle(), 1)) : mls::SecretBytes());
    }
    return rows;
  });
}

/// What one engine call changed in its table.
template <class F>
std::vector<KvWrite> writes_of(ProfileDb& db, F&& call) {
  const KvRows before = kv_rows(db);
  std::forward<F>(call)();
  const KvRows after = kv_rows(db);
  std::vector<KvWrite> out;
  for (const auto& [k, v] : after) {
    auto it = before.find(k);
    if (it == before.end() || it->second != v) out.push_back({k, v});
  }
  for (const auto& [k, v] : before)
    if (!after.contains(k)) out.push_back({k, std::nullopt});
  return out;
}

/// A copy of a device's database, to replay its engine's writes on.
ProfileDbHandle replay_copy(ProfileDb& db) {
  const fs::path dir = bench::bench_folder("mls-floor");
  const fs::path copy = dir / "velnor.db";
  if (!vacuum_into(db, copy)) fail("copy the database");
  return must(open_profile_db(copy, kKey), "open the copy");
}

/// Replays the writes of `calls` (one engine call each, in order) in one write transaction.
void replay(ProfileDb& db, std::initializer_list<const std::vector<KvWrite>*> calls) {
  auto done = db.with_connection([&](sqlite3* c) -> CoreResult<void> {
    auto tx = WriteTransaction::begin(c);
    if (!tx) return unexpected(std::move(tx).error());
    for (const auto* writes : calls) {
      for (const KvWrite& w : *writes) {
        auto st = Statement::prepare(c, w.value ? "INSERT OR REPLACE INTO mls_kv (k, v) VALUES (?1, ?2)"
                                                : "DELETE FROM mls_kv WHERE k = ?1");
        if (!st) return unexpected(std::move(st).error());
        st->bind_blob(1, std::span(reinterpret_cast<const std::uint8_t*>(w.key.data()), w.key.size()));
        if (w.value) st->bind_blob(2, *w.value);
        if (auto r = st->run(); !r) return r;
      }
    }
    return tx->commit();
  });
  if (!done) fail("replay");
}

/// The captured writes of a few rounds of an engine case, per side, and the copies they are replayed on.
struct Floor {
  static constexpr std::size_t kRounds = 4;
  ProfileDbHandle a, b;
  std::vector<std::vector<KvWrite>> a_first, a_second, b_writes;  // per round; a_second may stay empty
  std::size_t next = 0;

  void replay_round() {
    const std::size_t i = next++ % kRounds;
    replay(*a, {&a_first[i], &a_second[i]});
    replay(*b, {&b_writes[i]});
  }
};

Floor& message_floor(Groups& g) {
  static auto* made = new std::map<Groups*, std::unique_ptr<Floor>>;
  auto& f = (*made)[&g];
  if (f) return *f;
  f = std::make_unique<Floor>();
  const MlsBytes plaintext(kMessageSize, 'm');
  for (std::size_t i = 0; i < Floor::kRounds; ++i) {
    MlsBytes sealed;
    f->a_first.push_back(
        writes_of(*g.a.db, [&] { sealed = must(g.a.engine->encrypt(g.id, plaintext), "encrypt"); }));
    f->a_second.emplace_back();
    f->b_writes.push_back(
        writes_of(*g.b.db, [&] { (void)must(g.b.engine->decrypt(g.id, sealed), "decrypt"); }));
  }
  f->a = replay_copy(*g.a.db);
  f->b = replay_copy(*g.b.db);
  return *f;
}

Floor& commit_floor(Groups& g) {
  static auto* made = new std::map<Groups*, std::unique_ptr<Floor>>;
  auto& f = (*made)[&g];
  if (f) return *f;
  f = std::make_unique<Floor>();
  for (std::size_t i = 0; i < Floor::kRounds; ++i) {
    MlsBytes commit;
    f->a_first.push_back(
        writes_of(*g.a.db, [&] { commit = must(g.a.engine->self_update(g.id), "self update"); }));
    f->a_second.push_back(writes_of(*g.a.db, [&] {
      if (!g.a.engine->merge_pending_commit(g.id)) fail("merge");
    }));
    f->b_writes.push_back(writes_of(*g.b.db, [&] {
      if (!g.b.engine->process_commit(g.id, commit)) fail("process commit");
    }));
  }
  f->a = replay_copy(*g.a.db);
  f->b = replay_copy(*g.b.db);
  return *f;
}

/// A store operation's result (they are complete when made).
template <class T>
CoreResult<T> run_store(StoreOp<T> op) {
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(io, std::move(op), boost::asio::use_future);
  io.run();
  return done.get();
}

constexpr int kBacklog = 5000;
// What the catch-up's receiver holds before its first backlog: the messages its room was warmed up with.
constexpr int kReceiverWarmUp = 5;

/// The text of the `n`-th message of a backlog, as the catch-up's sender writes it.
std::string backlog_text(std::int64_t n) {
  return "message " + std::to_string(n) + " of the backlog, a line of ordinary length";
}

/// The floor of a catch-up: the receiver's work on a backlog of kBacklog messages, encrypted beforehand, on
/// the receiver's threads and without the road around it (the link, the polls, the events). The messages go
/// as many to one write batch (one commit, one checkpoint) as the core's batches take
/// (api::kInboundBatchFrames), each decrypted and stored with its stream position as the core stores them;
/// each batch's messages are handed to the engine's check_ahead while the batch before is committed on the
/// database's commit thread, and again before the first is decrypted, as the core's batches do, so that their
/// signatures are checked on the engine's checker threads (signature_check_threads). The profile is of the
/// receiver's size: its conversation holds as many messages as the receiver's does at the same repetition
/// (the room's warm-up, then the backlogs before), each stored under an id of the form senders give (a random
/// 128-bit value, which touches a page of the message id index each, where ids that followed one another
/// would all go to its last page) with a text of the sender's length.
void BM_CatchUpFloor(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  static auto* sequences = new std::map<Groups*, std::int64_t>;
  std::int64_t& seq = (*sequences)[&g];
  const std::string conv = "ch:floor";
  const MlsBytes group_id = g.id;
  const auto store = [&](const MlsBytes& plaintext) {
    WireMessage m;
    ++seq;
    m.id = must(new_random_id("msg:"), "message id");
    m.sender = "dev-a";
    m.sender_user = "alice";
    m.body.assign(plaintext.begin(), plaintext.end());
    m.sent_at = 1'700'000'000'000 + seq;
    if (!run_store(g.b.db->insert_message(conv, m))) fail("store");
    if (!run_store(g.b.db->set_stream_cursor("dev-b", seq))) fail("position");
  };
  while (seq < kReceiverWarmUp) {
    const std::string text = backlog_text(seq);
    store(MlsBytes(text.begin(), text.end()));
  }
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<MlsBytes> backlog;
    for (int i = 0; i < kBacklog; ++i) {
      const std::string text = backlog_text(seq + i);
      backlog.push_back(must(g.a.engine->encrypt(g.id, MlsBytes(text.begin(), text.end())), "encrypt"));
    }
    state.ResumeTiming();
    const auto check_ahead = [&](std::size_t from) {
      std::vector<AheadMessage> ahead;
      for (std::size_t j = from; j < std::min(backlog.size(), from + api::kInboundBatchFrames); ++j)
        ahead.push_back(AheadMessage{group_id, backlog[j]});
      if (!ahead.empty()) g.b.engine->check_ahead(ahead);
    };
    for (std::size_t i = 0; i < backlog.size(); i += api::kInboundBatchFrames) {
      check_ahead(i);
      if (!g.b.db->begin_batch()) fail("begin batch");
      for (std::size_t j = i; j < std::min(backlog.size(), i + api::kInboundBatchFrames); ++j)
        store(must(g.b.engine->decrypt(g.id, backlog[j]), "decrypt").plaintext);
      g.b.db->start_commit();
      check_ahead(i + api::kInboundBatchFrames);
      if (!g.b.db->finish_commit()) fail("commit batch");
    }
  }
  state.counters["msgs_per_s"] = benchmark::Counter(static_cast<double>(kBacklog) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
  state.counters["checkers"] = static_cast<double>(signature_check_threads());
}

void BM_LibraryMessage(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  const mls::Bytes plaintext(kMessageSize, 'm');
  for (auto _ : state) {
    auto sealed = must(g.sender.protect(plaintext), "protect");
    auto message = must(g.receiver.decode_message(sealed), "decode");
    benchmark::DoNotOptimize(must(g.receiver.unprotect(message), "unprotect"));
  }
}

void BM_EngineMessage(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  const MlsBytes plaintext(kMessageSize, 'm');
  for (auto _ : state) {
    auto sealed = must(g.a.engine->encrypt(g.id, plaintext), "encrypt");
    benchmark::DoNotOptimize(must(g.b.engine->decrypt(g.id, sealed), "decrypt"));
  }
}

void BM_LibraryCommit(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  mls::CommitOptions path;
  path.force_path = true;
  for (auto _ : state) {
    auto created = must(g.sender.commit(path, *g.a.provider, mls::system_time_seconds()), "commit");
    auto message = must(g.receiver.decode_message(created.commit_message), "decode");
    g.receiver = must(g.receiver.handle_commit(message, *g.b.provider, mls::system_time_seconds()), "handle commit");
    g.sender = *created.next;
  }
}

void BM_EngineCommit(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto commit = must(g.a.engine->self_update(g.id), "self update");
    if (!g.a.engine->merge_pending_commit(g.id)) fail("merge");
    if (!g.b.engine->process_commit(g.id, commit)) fail("process commit");
  }
}

void BM_EngineMessageFloor(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  Floor& floor = message_floor(g);
  const mls::Bytes plaintext(kMessageSize, 'm');
  for (auto _ : state) {
    auto sealed = must(g.sender.protect(plaintext), "protect");
    auto message = must(g.receiver.decode_message(sealed), "decode");
    benchmark::DoNotOptimize(must(g.receiver.unprotect(message), "unprotect"));
    floor.replay_round();
  }
}

void BM_EngineCommitFloor(benchmark::State& state) {
  Groups& g = groups(static_cast<std::size_t>(state.range(0)));
  Floor& floor = commit_floor(g);
  mls::CommitOptions path;
  path.force_path = true;
  for (auto _ : state) {
    auto created = must(g.sender.commit(path, *g.a.provider, mls::system_time_seconds()), "commit");
    auto message = must(g.receiver.decode_message(created.commit_message), "decode");
    g.receiver =
        must(g.receiver.handle_commit(message, *g.b.provider, mls::system_time_seconds()), "handle commit");
    g.sender = *created.next;
    floor.replay_round();
  }
}

BENCHMARK(BM_LibraryMessage)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMessage)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineMessageFloor)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibraryCommit)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCommit)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CatchUpFloor)->Arg(2)->Arg(8)->Iterations(1)->Repetitions(3)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EngineCommitFloor)->Arg(2)->Arg(128)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
