// A channel script of 32 rules against a 4 KiB message: the cost of choosing one message's decorations,
// and of validating the script text once.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "decorations/selection.h"
#include "decorations/script_validation.h"

namespace velnor {
namespace {

/// 32 rules cycling through the text conditions, most of which do not match, each applying one label.
std::string script_text() {
  static const char* const kConditions[] = {"contains", "word", "prefix", "contains"};
  std::string s = R"({"version":1,"rules":[)";
  for (int i = 0; i < 32; ++i) {
    if (i) s += ',';
    char rule[192];
    std::snprintf(rule, sizeof rule,
                  R"({"when":{"%s":"Term%02d","is_action":false},"apply":[{"kind":"label","text":"rule %d"}]})",
                  kConditions[i % 4], i, i);
    s += rule;
  }
  s += "]}";
  return s;
}

/// About 4 KiB of words; the non-ASCII flavour mixes in letters that need Unicode case mapping.
std::string message_text(bool non_ascii) {
  const std::string word = non_ascii ? "\xC3\x84rger \xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3 shipping, " : "Shipping it, ";
  std::string s;
  while (s.size() + word.size() <= 4096 - 16) s += word;
  s += " term07 TERM13!";
  return s;
}

void run(benchmark::State& state, bool non_ascii) {
  const auto script = validate_decoration_script(script_text());
  if (!script) {
    state.SkipWithError("benchmark script does not validate");
    return;
  }
  const std::string text = message_text(non_ascii);
  const EnabledKinds enabled{"label", "background"};
  const MessageFacts facts{text, "user-1", false, false, false};
  for (auto _ : state) {
    auto out = decorate_message(std::nullopt, &*script, enabled, facts);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}

void BM_DecorateAsciiMessage(benchmark::State& state) { run(state, false); }
void BM_DecorateNonAsciiMessage(benchmark::State& state) { run(state, true); }

void BM_ValidateScript(benchmark::State& state) {
  const std::string text = script_text();
  for (auto _ : state) {
    auto script = validate_decoration_script(text);
    benchmark::DoNotOptimize(script);
  }
}

BENCHMARK(BM_DecorateAsciiMessage);
BENCHMARK(BM_DecorateNonAsciiMessage);
BENCHMARK(BM_ValidateScript);

}  // namespace
}  // namespace velnor
