#pragma once
// Readers of the note file records that the interface hands to the note operations (`filesJson`).

#include <string_view>
#include <vector>

#include "base/result.h"
#include "core/content/note_records.h"
#include "core/core_error.h"
#include "json/error.h"
#include "json/reader.h"

namespace velnor {

/// Reads one file record (object or positional array; all five fields required) at the reader's position.
Result<NoteFile, json::Error> read_note_file(json::Reader& reader);

/// Reads the array at the reader's position as file records, in order; fails at the first element that
/// fails.
Result<std::vector<NoteFile>, json::Error> read_note_files(json::Reader& reader);

/// Reads the interface's `filesJson`: blank (after trimming White_Space) gives no files, otherwise exactly
/// one JSON array of file records with nothing but white space after it. Any failure is CoreError::Other
/// "note_bad_files"; the records' rules are the event's to check.
CoreResult<std::vector<NoteFile>> parse_note_files(std::string_view files_json);

}  // namespace velnor
