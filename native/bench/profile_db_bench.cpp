// The profile database under load: storing a long conversation one message at a time, encrypted and on
// a plain file of the same schema, and listing the newest page of a short and of a long conversation.
// The files live in temporary folders (bench_folders.h), removed when the program ends or a case fails.
#include <benchmark/benchmark.h>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <filesystem>
#include <optional>
#include <string>

#include "native/bench/bench_folders.h"
#include "native/sqlcipher/profile_db.h"
#include "native/sqlcipher/statement.h"

namespace {

using namespace velnor;
using namespace velnor::native;
namespace fs = std::filesystem;

constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
constexpr std::uint32_t kPage = 50;

// Drives store operations outside a core actor; one context for the whole run.
boost::asio::io_context& context() {
  static boost::asio::io_context ctx;
  return ctx;
}

template <class T>
CoreResult<T> run(StoreOp<T> op) {
  std::optional<CoreResult<T>> out;
  boost::asio::co_spawn(context(), std::move(op), [&](std::exception_ptr, CoreResult<T> r) { out.emplace(std::move(r)); });
  context().restart();
  context().run();
  return std::move(*out);
}

WireMessage message(std::int64_t i) {
  WireMessage m;
  m.id = "m:" + std::to_string(i);
  m.sender = "dev:0123456789abcdef";
  m.sender_user = "u:0123456789abcdef";
  m.body = "a message of a typical length, a sentence or two that someone wrote in a busy channel #" +
           std::to_string(i);
  m.sent_at = 1'700'000'000'000 + i;
  return m;
}

struct TempProfile {
  fs::path dir;
  ProfileDbHandle db;

  explicit TempProfile(bool encrypted) {
    dir = bench::bench_folder("db");
    auto opened = encrypted ? open_profile_db(dir / "velnor.db", kKey) : open_database(dir / "velnor.db", std::nullopt);
    if (!opened) bench::bench_fail("profile database bench", opened.error().text);
    db = std::move(*opened);
  }
  ~TempProfile() {
    db.reset();
    fs::remove_all(dir);
  }
};

// One message per iteration, each its own transaction, as the core stores them.
void BM_StoreMessages(benchmark::State& state) {
  TempProfile p(state.range(0) != 0);
  std::int64_t i = 0;
  for (auto _ : state) {
    if (!run(p.db->insert_message("c:bench", message(i++)))) state.SkipWithError("insert failed");
  }
  state.SetItemsProcessed(i);
  state.SetLabel(state.range(0) ? "encrypted" : "plain");
}
BENCHMARK(BM_StoreMessages)->Arg(1)->Arg(0)->Iterations(100'000)->Unit(benchmark::kMicrosecond);

// The newest page of a conversation holding range(0) messages.
void BM_ListNewestPage(benchmark::State& state) {
  TempProfile p(true);
  const std::int64_t stored = state.range(0);
  auto batch = [&](const char* sql) {
    (void)p.db->with_connection([&](sqlite3* c) { return exec_batch(c, sql); });
  };
  batch("BEGIN");
  for (std::int64_t i = 0; i < stored; ++i) (void)run(p.db->insert_message("c:bench", message(i)));
  batch("COMMIT");
  for (auto _ : state) {
    auto page = run(p.db->list_messages("c:bench", kPage));
    if (!page || page->size() != kPage) state.SkipWithError("listing failed");
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ListNewestPage)->Arg(1'000)->Arg(100'000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
