// Fuzzes the strict reader: any input must be read or refused cleanly, the pull reader and the tree
// reader must agree on what they accept, and whatever is read must write back to a text that reads
// again to the same value.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "json/reader.h"
#include "json/value.h"
#include "json/writer.h"

namespace {
[[noreturn]] void fault(const char* what) {
  std::fprintf(stderr, "json_reader fuzz: %s\n", what);
  std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::json;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  auto doc = parse(text, {kRecordMaxDepth, ObjectMode::Document});

  Reader pull(std::span<const std::uint8_t>(data, size), kRecordMaxDepth);
  const bool pulled = pull.skip_value() && pull.finish();
  if (pulled != doc.has_value()) fault("pull reader and tree reader disagree");
  if (!doc) {
    if (doc.error().line == 0) fault("text error without position");
    return 0;
  }

  // Written text is canonical: sorted keys, one value per key; reading it back and writing again gives
  // the same text, in either object mode.
  const std::string once = to_json(*doc);
  auto again = parse(once, {kRecordMaxDepth, ObjectMode::Sorted});
  if (!again) fault("written text does not read back");
  if (to_json(*again) != once) fault("writing is not stable");
  auto sorted = parse(text, {kRecordMaxDepth, ObjectMode::Sorted});
  if (!sorted || to_json(*sorted) != once) fault("sorted mode differs from writing the document");

  const std::string pretty = to_json_pretty(*doc);
  auto from_pretty = parse(pretty, {kRecordMaxDepth, ObjectMode::Sorted});
  if (!from_pretty || to_json(*from_pretty) != once) fault("pretty text does not read back");
  return 0;
}
