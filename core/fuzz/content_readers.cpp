// Feeds one input to every content reader. Besides crashes and sanitizer reports it checks the writers
// against the readers: whatever reads writes back to text that reads as the same record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/content/artifact_event.h"
#include "core/content/note_event.h"
#include "core/content/poll_event.h"
#include "core/content/record_readers.h"
#include "core/content/signature_key_pair.h"
#include "core/content/sub_records.h"
#include "core/content/wire_content.h"

namespace {

void require(bool ok) {
  if (!ok) std::abort();
}

// A sound event reads back from its written text, unless that text is beyond the readers' bound.
template <class Parse, class Write, class Event>
void round_trip(const Event& ev, Parse parse, Write write, std::size_t bound) {
  const std::string text = write(ev);
  if (text.size() > bound) return;
  auto again = parse(text);
  require(again.has_value() && *again == ev);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  if (auto c = parse_wire_content_json(text)) {
    WireContent want = *c;
    want.v = 1;
    auto again = parse_wire_content_json(build_wire_content(*c));
    require(again.has_value() && *again == want);
  }
  (void)parse_wire_content(text);

  if (auto ev = parse_poll_event(text)) round_trip(*ev, parse_poll_event, write_poll_event, kMaxPollEventBytes);
  if (auto ev = parse_note_event(text)) round_trip(*ev, parse_note_event, write_note_event, kMaxNoteEventBytes);
  if (auto ev = parse_artifact_event(text))
    round_trip(*ev, parse_artifact_event, write_artifact_event, kMaxArtifactEventBytes);

  (void)parse_note_files(text);
  (void)check_artifact_file(text);
  if (auto kp = read_signature_key_pair(text)) {
    auto again = read_signature_key_pair(write_signature_key_pair(*kp));
    require(again.has_value() && *again == *kp);
  }
  if (auto env = read_plugin_envelope(text)) require(*read_plugin_envelope(write_plugin_envelope(*env)) == *env);
  if (auto req = read_history_request(text)) require(*read_history_request(conv_payload_serialize(*req)) == *req);
  if (auto b = read_history_bundle(text)) require(*read_history_bundle(backup_bundle_to_json(*b)) == *b);
  if (auto ops = read_note_ops(text)) require(*read_note_ops(json::to_text(*ops)) == *ops);
  if (auto st = read_note_state(text)) require(*read_note_state(json::to_text(*st)) == *st);
  return 0;
}
