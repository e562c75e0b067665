// The MCP server's reading and sending tools against histories of every length: what reading a page
// (the newest and one from the middle), sending a message, the core's whole listing and the local search
// cost at one history length against another, so that what must not grow with the history shows that it
// does not. Each figure is the tool (or the core command) called as the MCP server calls it, through the
// program's own state, against a real core on an encrypted profile database; the server is the protocol
// test server over loopback.
//
// The worlds (server, clients, histories) are made once, outside every timed region; a history is given
// to a profile as a long-used one holds it, appended in one transaction. The search corpora are 100
// conversations of 100 or of 1,000 messages each, in profiles of their own; BM_SearchStored is the core's
// part of the search alone. The "by listing" cases are the earlier readings, the whole listing read and
// folded on every call, for comparison. What the server sends meanwhile is taken between the timed calls,
// as the program's event forwarder takes it.
//
// Times are wall times (the tools and the core run on threads of their own), medians of the repetitions;
// run with --benchmark_enable_random_interleaving=true to interleave the lengths.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <sqlite3.h>

#include "decorations/text_match.h"
#include "desktop/mcp/mcp_records.h"
#include "desktop/mcp/mcp_tools.h"
#include "desktop/tests/setup_test_support.h"
#include "json/reader.h"
#include "testing/core/run_op.h"
#include "testing/e2e/e2e_client.h"
#include "testing/e2e/e2e_server.h"

namespace {

using namespace velnor;
using namespace velnor::e2e;
using Clock = std::chrono::steady_clock;

constexpr int kSearchConversations = 100;
constexpr std::uint32_t kPage = 50;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "mcp bench: %s\n", what.c_str());
  std::abort();
}

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Words of ordinary messages; the search's rare word is none of them.
const char* const kWords[] = {
    "the",     "meeting", "tomorrow", "lunch",  "review", "deploy", "server", "please",  "thanks",  "could",
    "you",     "check",   "build",    "release", "notes", "today",  "customer", "issue", "fixed",   "branch",
    "merge",   "test",    "failing",  "again",  "looks",  "good",   "ship",   "it",      "coffee",  "later",
    "call",    "agenda",  "budget",   "design", "draft",  "update", "weekly", "report",  "ticket",  "urgent",
    "maybe",   "friday",  "monday",   "office", "remote", "plan",   "idea",   "question", "answer", "docs"};
constexpr const char* kRareWord = "quokka";

/// Gives `conv` in `client`'s profile `count` more messages, each with an id of its own and a body of
/// ten to twenty ordinary words and its number; the `rare` ones (by number) hold the rare word besides.
void append_history(E2eClient& client, const std::string& conv, int count, const std::vector<int>& rare = {}) {
  auto db = client.database();
  if (!db) fail("the database is closed");
  std::mt19937 rng(static_cast<unsigned>(std::hash<std::string>{}(conv)));
  const int rc = db->with_connection([&](sqlite3* c) {
    sqlite3_exec(c, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    int r = sqlite3_prepare_v2(c,
                               "INSERT INTO message (conv, idx, sender, body, id, sent_at, sender_user) VALUES "
                               "(?1, (SELECT COALESCE(MAX(idx), -1) + 1 FROM message WHERE conv = ?1), "
                               "'device-earlier', ?2, 'msg:' || lower(hex(randomblob(16))), ?3, 'someone')",
                               -1, &st, nullptr);
    for (int i = 0; r == SQLITE_OK && i < count; ++i) {
      std::string body;
      const int words = 10 + static_cast<int>(rng() % 11);
      for (int w = 0; w < words; ++w) body += std::string(kWords[rng() % std::size(kWords)]) + " ";
      if (std::find(rare.begin(), rare.end(), i) != rare.end()) body += std::string(kRareWord) + " ";
      body += std::to_string(i);
      sqlite3_bind_text(st, 1, conv.data(), static_cast<int>(conv.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 2, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(st, 3, 1'700'000'000'000 + i);
      r = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : SQLITE_ERROR;
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(c, r == SQLITE_OK ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
    return r;
  });
  if (rc != SQLITE_OK) fail("filling a history");
}

/// The program's shell over the fake platform whose state talks to `client`'s core, as the MCP server
/// of a program with that core does.
struct McpProgram {
  explicit McpProgram(E2eClient& client) {
    auto o = setup.options();
    o.keys.db_key = crypto::SecretString("mcp bench key");
    if (!setup.run(std::move(o))) fail("setup failed");
    auto state = setup.state();
    if (!state || !client.sender()) fail("no state or no core");
    state->replace_core(*client.sender(), InboundNotify());
  }

  /// Calls tool `name` with the JSON text `args`; fails the program unless it answers a JSON object.
  json::Value call(const std::string& name, const std::string& args) {
    auto value = json::parse(args);
    if (!value) fail("arguments: " + args);
    desktop::ToolOutcome outcome =
        velnor::testing::run_op(desktop::call_mcp_tool(setup.shell.app(), name, std::move(*value)));
    if (const auto* j = std::get_if<desktop::ToolOutcome::Json>(&outcome.value)) return j->value;
    if (const auto* e = std::get_if<desktop::ToolOutcome::Error>(&outcome.value)) fail(name + ": " + e->text);
    fail(name + ": no JSON answer");
  }

  desktop::testing::SetupShell setup;
};

/// A user with a DM to a peer whose own client takes what arrives, the DM holding a history.
struct DmWorld {
  E2eServer server;
  std::unique_ptr<E2eClient> alice, bob;
  std::unique_ptr<McpProgram> program;
  std::string dm;
  std::atomic<bool> stop{false};
  std::thread drainer;

  explicit DmWorld(int history) {
    alice = std::make_unique<E2eClient>(server.url());
    bob = std::make_unique<E2eClient>(server.url());
    alice->register_as("alice", "desk");
    bob->register_as("bob", "desk");
    auto dm_id = alice->call<commands::OpenDm>(std::string("bob"), std::string());
    if (!dm_id) fail("open dm: " + dm_id.error());
    dm = *dm_id;
    if (std::string why; !alice->open_send_gate(dm, &why, std::chrono::seconds(120)))
      fail("the send gate stayed closed: " + why);
    append_history(*alice, dm, history);
    drainer = std::thread([this] {
      while (!stop.load()) {
        auto polled = bob->call<commands::PollEvents>();
        if (!polled || !*polled) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    });
    program = std::make_unique<McpProgram>(*alice);
  }
  ~DmWorld() {
    stop.store(true);
    if (drainer.joinable()) drainer.join();
  }

  /// The frames the server sent alice meanwhile (the acknowledgements of her sends), taken.
  void drain_alice() {
    for (;;) {
      auto polled = alice->call<commands::PollEvents>();
      if (!polled || !*polled) return;
    }
  }
};

/// A user with kSearchConversations conversations of `per_conversation` messages each; a few hold the
/// rare word.
struct SearchWorld {
  E2eServer server;
  std::unique_ptr<E2eClient> alice;
  std::unique_ptr<McpProgram> program;
  std::vector<std::string> convs;

  explicit SearchWorld(int per_conversation) {
    alice = std::make_unique<E2eClient>(server.url());
    alice->register_as("alice", "desk");
    auto db = alice->database();
    for (int i = 0; i < kSearchConversations; ++i) {
      ConvMeta meta;
      meta.id = "ch:" + std::to_string(i);
      meta.kind = "channel";
      meta.name = "channel " + std::to_string(i);
      if (!velnor::testing::run_op(db->put_conv_meta(meta))) fail("conversation metadata");
      std::vector<int> rare;
      if (i == 30 || i == 60 || i == 90) rare.push_back(per_conversation / 2);
      append_history(*alice, meta.id, per_conversation, rare);
      convs.push_back(meta.id);
    }
    db.reset();
    if (auto resumed = alice->call<commands::Resume>(); !resumed) fail("resume: " + resumed.error());
    program = std::make_unique<McpProgram>(*alice);
  }

  /// The frames the server sent meanwhile (the answers to the searches of the open channels), taken, as
  /// the program's event forwarder takes them.
  void drain() {
    for (;;) {
      auto polled = alice->call<commands::PollEvents>();
      if (!polled || !*polled) return;
    }
  }
};

std::map<int, std::unique_ptr<DmWorld>> g_dms;
std::map<int, std::unique_ptr<SearchWorld>> g_searches;

DmWorld& dm_world(int history) {
  auto& w = g_dms[history];
  if (!w) w = std::make_unique<DmWorld>(history);
  return *w;
}

SearchWorld& search_world(int per_conversation) {
  auto& w = g_searches[per_conversation];
  if (!w) w = std::make_unique<SearchWorld>(per_conversation);
  return *w;
}

/// Runs `call` once per iteration, timing it alone.
template <class F>
void timed(benchmark::State& state, F&& call) {
  for (auto _ : state) {
    const auto start = Clock::now();
    call();
    state.SetIterationTime(seconds(Clock::now() - start));
  }
}

std::string read_args(const std::string& conv, const std::string& before = {}) {
  std::string args = R"({"conversation_id":")" + conv + R"(","limit":)" + std::to_string(kPage);
  if (!before.empty()) args += R"(,"before":")" + before + "\"";
  return args + "}";
}

/// The cursor of the page that ends halfway through a history of `history` stored messages: a cursor
/// names the stored position of the oldest message a page gave.
std::string middle_cursor(int history) { return "local:" + std::to_string(history / 2); }

void BM_ReadNewestPage(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  timed(state, [&] { benchmark::DoNotOptimize(w.program->call("read_messages", read_args(w.dm))); });
}

void BM_ReadMiddlePage(benchmark::State& state) {
  const int history = static_cast<int>(state.range(0));
  DmWorld& w = dm_world(history);
  const std::string cursor = middle_cursor(history);
  timed(state, [&] { benchmark::DoNotOptimize(w.program->call("read_messages", read_args(w.dm, cursor))); });
}

void BM_SendMessage(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  int n = 0;
  for (auto _ : state) {
    const std::string args =
        R"({"conversation_id":")" + w.dm + R"(","body":"a message sent through MCP, number )" + std::to_string(n++) + "\"}";
    const auto start = Clock::now();
    benchmark::DoNotOptimize(w.program->call("send_message", args));
    state.SetIterationTime(seconds(Clock::now() - start));
    w.drain_alice();
  }
}

/// Rows the profile's connection has written so far.
std::int64_t rows_written(E2eClient& client) {
  auto db = client.database();
  if (!db) fail("the database is closed");
  return db->with_connection([](sqlite3* c) { return static_cast<std::int64_t>(sqlite3_total_changes64(c)); });
}

/// The conversations as an agent lists them, and the rows each call writes into the profile (a read
/// writes none, so it pays no commit, no sync and no checkpoint).
void BM_ListConversations(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  (void)w.program->call("list_conversations", "{}");  // what a first listing stores is stored
  const std::int64_t before = rows_written(*w.alice);
  timed(state, [&] { benchmark::DoNotOptimize(w.program->call("list_conversations", "{}")); });
  state.counters["rows_per_call"] =
      static_cast<double>(rows_written(*w.alice) - before) / static_cast<double>(state.iterations());
}

/// Ten agents listing the conversations at once, as ten MCP callers do: each of kListCallers threads makes
/// kCallsPerLister calls back to back; the time is the wall time until the last has its answers.
constexpr int kListCallers = 10;
constexpr int kCallsPerLister = 20;

void BM_ListConversationsTenCallers(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  (void)w.program->call("list_conversations", "{}");  // what a first listing stores is stored
  for (auto _ : state) {
    std::vector<std::thread> callers;
    const auto start = Clock::now();
    for (int i = 0; i < kListCallers; ++i)
      callers.emplace_back([&] {
        for (int n = 0; n < kCallsPerLister; ++n) benchmark::DoNotOptimize(w.program->call("list_conversations", "{}"));
      });
    for (auto& t : callers) t.join();
    const double whole = seconds(Clock::now() - start);
    state.SetIterationTime(whole);
    state.counters["calls_per_s"] = kListCallers * kCallsPerLister / whole;
  }
}

/// The core's whole listing of the DM, as the window's "messages" asks for it.
void BM_Listing(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  timed(state, [&] {
    auto listed = w.alice->call<commands::ListMessages>(w.dm);
    if (!listed) fail("listing: " + listed.error());
    benchmark::DoNotOptimize(listed);
  });
}

/// The earlier reading of the newest page: the whole listing, folded, its last page taken.
void BM_ReadNewestPageByListing(benchmark::State& state) {
  DmWorld& w = dm_world(static_cast<int>(state.range(0)));
  timed(state, [&] {
    auto listed = w.alice->call<commands::ListMessages>(w.dm);
    if (!listed) fail("listing: " + listed.error());
    const std::vector<WireMessage> visible = velnor::fold_timeline(w.dm, std::move(*listed));
    const std::size_t from = visible.size() > kPage ? visible.size() - kPage : 0;
    benchmark::DoNotOptimize(desktop::mcp_message_list_json({visible.begin() + static_cast<std::ptrdiff_t>(from), visible.end()}));
  });
}

const char* const kQueries[] = {kRareWord, "zebrafish", "meeting"};

void BM_Search(benchmark::State& state) {
  SearchWorld& w = search_world(static_cast<int>(state.range(0)));
  const std::string args = std::string(R"({"query":")") + kQueries[state.range(1)] + "\"}";
  (void)w.program->call("search_messages", args);  // every conversation's entries made, as after a first search
  for (auto _ : state) {
    w.drain();
    const auto start = Clock::now();
    benchmark::DoNotOptimize(w.program->call("search_messages", args));
    state.SetIterationTime(seconds(Clock::now() - start));
  }
  state.SetLabel(kQueries[state.range(1)]);
}

/// The core's part of the search alone: the stored conversations searched through the index, as
/// search_messages asks for them, without the server's search of the open channels and the snapshot.
void BM_SearchStored(benchmark::State& state) {
  SearchWorld& w = search_world(static_cast<int>(state.range(0)));
  const std::string query = kQueries[state.range(1)];
  if (!w.alice->call<commands::SearchStored>(w.convs, query, std::uint32_t{50})) fail("search");
  timed(state, [&] {
    auto hits = w.alice->call<commands::SearchStored>(w.convs, query, std::uint32_t{50});
    if (!hits) fail("search: " + hits.error());
    benchmark::DoNotOptimize(hits);
  });
  state.SetLabel(kQueries[state.range(1)]);
}

/// The earlier local search: every conversation listed, folded and lower-cased on every call.
void BM_SearchByListing(benchmark::State& state) {
  SearchWorld& w = search_world(static_cast<int>(state.range(0)));
  const std::string needle = kQueries[state.range(1)];
  timed(state, [&] {
    std::size_t hits = 0;
    for (const std::string& conv : w.convs) {
      if (hits >= 50) break;
      auto listed = w.alice->call<commands::ListMessages>(conv);
      if (!listed) fail("listing: " + listed.error());
      for (const WireMessage& m : velnor::fold_timeline(conv, std::move(*listed))) {
        if (find_text(unicode_lower(m.body).value_or(m.body), needle) == std::string_view::npos) continue;
        if (++hits >= 50) break;
      }
    }
    benchmark::DoNotOptimize(hits);
  });
  state.SetLabel(kQueries[state.range(1)]);
}

BENCHMARK(BM_ReadNewestPage)->Arg(1'000)->Arg(100'000)->Iterations(200)->Repetitions(15)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReadMiddlePage)->Arg(1'000)->Arg(100'000)->Iterations(200)->Repetitions(15)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SendMessage)->Arg(1'000)->Arg(100'000)->Iterations(100)->Repetitions(15)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListConversations)->Arg(1'000)->Arg(10'000)->Arg(100'000)->Iterations(100)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ListConversationsTenCallers)->Arg(6'000)->Arg(100'000)->Iterations(1)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing)->Arg(10'000)->Arg(50'000)->Arg(100'000)->Iterations(5)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadNewestPageByListing)->Arg(1'000)->Arg(100'000)->Iterations(5)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search)->ArgsProduct({{100, 1'000}, {0, 1, 2}})->Iterations(200)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchStored)->ArgsProduct({{100, 1'000}, {0, 1, 2}})->Iterations(200)->Repetitions(9)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SearchByListing)->ArgsProduct({{100, 1'000}, {0, 1, 2}})->Iterations(3)->Repetitions(3)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_searches.clear();
  g_dms.clear();
  return 0;
}
