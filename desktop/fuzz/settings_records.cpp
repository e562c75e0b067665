// The readers of the shell's settings records (server.json, sync.json, mcp.json, assistant.json and its
// older layout, and the IPC arguments read as values): besides crashes and sanitizer reports, whatever
// reads writes back to text that reads as the same record, from text and as a value alike.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "desktop/settings/settings_json.h"
#include "desktop/settings/settings_records.h"
#include "json/value.h"

namespace {

using namespace velnor;

void require(bool ok, const char* what) {
  if (ok) return;
  std::fputs(what, stderr);
  std::fputs(": a record does not read back as written\n", stderr);
  std::abort();
}

template <class T, class Read>
void round_trip(const Result<T, json::Error>& got, Read read, const char* what) {
  if (!got) return;
  const std::string text = json::to_text(*got, json::Writer::Style::Pretty);
  auto again = read(text);
  require(again && *again == *got, what);
  auto value = json::parse(text);
  require(value.has_value(), what);
  auto from_value = json::from_value<T>(*value);
  require(from_value && *from_value == *got, what);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  round_trip(read_server_config(text), read_server_config, "server");
  round_trip(read_sync_config(text), read_sync_config, "sync");
  round_trip(read_mcp_config(text), read_mcp_config, "mcp");
  round_trip(read_assistant_config(text), read_assistant_config, "assistant");
  round_trip(read_legacy_single(text), read_legacy_single, "legacy assistant");
  (void)assistant_config_from_text(text);

  if (auto value = json::parse(text)) {
    round_trip(parse_server_config(*value), read_server_config, "server value");
    round_trip(parse_assistant_config(*value), read_assistant_config, "assistant value");
    (void)parse_startup_mode(*value);
    round_trip(chat_context_deserialize(*value), [](std::string_view t) { return json::from_text<ChatContext>(t); },
               "chat context");
  }
  return 0;
}
