// Reading a list of 10,000 WireMessage records: the JSON module's record reader against nlohmann-json's DOM
// parser on the same text. Both must see every byte; the DOM parser builds its tree, ours fills records.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>

#include "core/wire_message.h"
#include "json/value.h"

namespace {

// Builds the shared input text. The optional fields come on strides of 3, 7, 11 and 13, so their
// combinations vary and repeat after 3003 records: record 21, for example, has reply_to and
// attachment but no expire_at.
std::string make_list(int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    velnor::WireMessage m;
    m.id = "msg:" + std::to_string(1000000 + i) + "0123456789abcdef0123456789";
    m.sender = "device-" + std::to_string(i % 17);
    m.sender_user = "user-" + std::to_string(i % 5) + "@example.org";
    // The quote and the tab must be escaped in JSON and é is two UTF-8 bytes, so a reader has to
    // decode the body rather than copy it straight.
    m.body = "Message number " + std::to_string(i) + " with a \"quote\", a tab\tand caf\xC3\xA9 au lait.";
    if (i % 3 == 0) m.reply_to = "msg:" + std::to_string(i - 1);
    if (i % 7 == 0) m.attachment = R"({"name":"report.pdf","size":12345,"mime":"application/pdf"})";
    if (i % 11 == 0) m.expire_at = 1700000000000 + i;
    m.is_action = i % 13 == 0;
    m.sent_at = 1699999999000 + i * 1000;
    if (i > 0) out += ',';
    velnor::wire_message_serialize(m, out);
  }
  out += ']';
  return out;
}

// The text is built on the first call and kept for the whole run. Each benchmark fetches it before
// its loop, so building it is not timed and all read the same bytes.
const std::string& list_text() {
  static const std::string text = make_list(10000);
  return text;
}

void BM_VelnorRecordReader(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    // The list lives inside the loop body, so freeing the records is timed along with reading
    // them.
    auto list = velnor::wire_message_list_from_json(text);
    if (!list || list->size() != 10000) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(list);
  }
  // Iterations times text size lets the library report bytes per second.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_VelnorRecordReader)->Unit(benchmark::kMillisecond);

void BM_NlohmannDom(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    // With exceptions off, a failed parse comes back as a discarded value, which the next line
    // tests.
    auto doc = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded() || doc.size() != 10000) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_NlohmannDom)->Unit(benchmark::kMillisecond);

// The tree of this module, for comparison with a DOM on equal terms.
void BM_VelnorValueTree(benchmark::State& state) {
  const std::string& text = list_text();
  for (auto _ : state) {
    auto v = velnor::json::parse(text, {velnor::json::kRecordMaxDepth, velnor::json::ObjectMode::Document});
    if (!v || v->as_array().size() != 10000) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_VelnorValueTree)->Unit(benchmark::kMillisecond);

}  // namespace
