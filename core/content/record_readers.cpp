/*
 * Reads note file records from JSON, passing reader errors through redact and turning any failure
 * into one fixed core error in parse_note_files.
 */
#include "core/content/record_readers.h"

#include "base/text.h"
#include "json/record.h"

namespace velnor {

Result<NoteFile, json::Error> read_note_file(json::Reader& reader) {
  NoteFile f;
  if (auto r = json::decode(reader, f); !r) return unexpected(content_json::redact(std::move(r).error()));
  return f;
}

Result<std::vector<NoteFile>, json::Error> read_note_files(json::Reader& reader) {
  std::vector<NoteFile> files;
  if (auto r = json::decode(reader, files); !r) return unexpected(content_json::redact(std::move(r).error()));
  return files;
}

CoreResult<std::vector<NoteFile>> parse_note_files(std::string_view files_json) {
  const std::string_view text = trim(files_json);
  if (text.empty()) return std::vector<NoteFile>{};
  json::Reader reader(text, json::kRecordMaxDepth);
  auto files = read_note_files(reader);
  // finish runs only once the list was read; it refuses input such as `[] []`, whose first array
  // alone would pass.
  if (!files || !reader.finish()) return unexpected(CoreError::other("note_bad_files"));
  return std::move(*files);
}

}  // namespace velnor
