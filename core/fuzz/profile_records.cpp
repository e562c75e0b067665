// Feeds one input to the readers of the JSON records kept in the profile database (conversation
// metadata, the display-name map, the workspace list). Besides crashes and sanitizer reports it checks
// each writer against its reader: whatever reads writes back to text that reads as the same record, and
// the written text is stable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "core/conv_meta.h"
#include "core/records/display_names.h"
#include "core/records/workspace_info.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

template <class Record, class Parse, class Write>
void round_trip(const Record& rec, Parse parse, Write write) {
  const std::string text = write(rec);
  auto again = parse(text);
  require(again.has_value() && *again == rec);
  require(write(*again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto meta = conv_meta_from_json(text)) round_trip(*meta, conv_meta_from_json, conv_meta_to_json);

  if (auto names = display_names_from_json(text))
    round_trip(*names, display_names_from_json, display_names_to_json);

  if (auto list = workspaces_from_json(text)) {
    auto write = [](const WorkspaceList& l) { return workspaces_to_json(l.workspaces, l.active_id); };
    round_trip(*list, workspaces_from_json, write);
  }

  // The lenient listing keeps exactly the texts that read on their own.
  const std::vector<std::string> docs{std::string(text), "{}", std::string(text)};
  const std::size_t kept = parse_conv_metas(docs).size();
  require(kept == (conv_meta_from_json(text) ? 3u : 1u));
  return 0;
}
