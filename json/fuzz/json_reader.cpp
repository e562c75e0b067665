// Fuzzes the strict reader: any input must be read or refused cleanly, the pull reader and the tree
// reader must agree on what they accept, and whatever is read must write back to a text that reads
// again to the same value. A small record table is read from the text and from its tree as well: both
// readers must accept the same inputs and give the same record.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <optional>
#include <vector>

#include "json/reader.h"
#include "json/record.h"
#include "json/value.h"
#include "json/writer.h"

namespace {
enum class Mode : std::uint8_t { Off, On, Auto };

struct Probe {
  std::string name;
  std::optional<std::int64_t> at;
  std::vector<std::string> tags;
  Mode mode = Mode::Off;
  std::uint16_t port = 0;
  double ratio = 0;
  bool flag = false;
  velnor::json::Value extra;
  friend bool operator==(const Probe&, const Probe&) = default;
};
}  // namespace

template <>
struct velnor::json::Enum<Mode> {
  static constexpr Variant<Mode> variants[] = {{"off", Mode::Off}, {"on", Mode::On}, {"auto", Mode::Auto}};
};
template <>
struct velnor::json::Record<Probe> {
  static constexpr std::string_view expecting = "struct Probe";
  static constexpr Field<Probe> fields[] = {
      required<&Probe::name>("name"), field<&Probe::at>("at"),       field<&Probe::tags>("tags"),
      field<&Probe::mode>("mode"),    field<&Probe::port>("port"),   field<&Probe::ratio>("ratio"),
      field<&Probe::flag>("flag"),    field<&Probe::extra>("extra"),
  };
};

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

  auto from_text_probe = from_text<Probe>(text);
  auto from_tree_probe = from_value<Probe>(*doc);
  if (from_text_probe.has_value() != from_tree_probe.has_value()) fault("record readers of text and tree disagree");
  if (from_text_probe && !(*from_text_probe == *from_tree_probe)) fault("record readers give different records");
  if (from_text_probe) {
    // Compared as text: a free value written once loses the repeated keys of its document form.
    const std::string written = to_text(*from_text_probe);
    auto back = from_text<Probe>(written);
    if (!back || to_text(*back) != written) fault("written record does not read back");
  }

  const std::string pretty = to_json_pretty(*doc);
  auto from_pretty = parse(pretty, {kRecordMaxDepth, ObjectMode::Sorted});
  if (!from_pretty || to_json(*from_pretty) != once) fault("pretty text does not read back");
  return 0;
}
