#pragma once
// The records that note events carry: text operations (NoteOp), runs of a snapshot's text (NoteRun) and the
// files attached to a note (NoteFile). A character of a note is named by a site text (the editing replica
// that made it) and a counter; the native side never applies operations or runs, it only checks their form.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "core/content/content_json.h"
#include "json/record.h"

namespace velnor {

/// Inserts text after a character (NoteOp::Insert).
struct NoteInsert {
  std::string s;        // site of the inserted characters
  std::uint64_t c = 0;  // counter of the first inserted character
  std::string a;        // character reference the text follows ("site.counter"); empty: start of the note
  std::string x;        // the inserted text
  friend bool operator==(const NoteInsert&, const NoteInsert&) = default;
};

/// Deletes characters from a character on (NoteOp::Delete).
struct NoteDelete {
  std::string s;        // site of the first deleted character
  std::uint64_t c = 0;  // counter of the first deleted character
  std::uint32_t n = 0;  // number of characters deleted
  friend bool operator==(const NoteDelete&, const NoteDelete&) = default;
};

struct NoteOp {
  using Insert = NoteInsert;
  using Delete = NoteDelete;

  std::variant<Insert, Delete> kind;

  friend bool operator==(const NoteOp&, const NoteOp&) = default;
};

struct NoteRun {
  std::string s;
  std::uint64_t c = 0;
  std::uint32_t n = 0;
  friend bool operator==(const NoteRun&, const NoteRun&) = default;
};

struct NoteFile {
  std::string ref;   // distinct within one file list
  std::string name;
  std::string mime;
  std::uint64_t size = 0;
  json::Value att;   // the interface's attachment record, kept parsed and forwarded unchanged
  friend bool operator==(const NoteFile&, const NoteFile&) = default;
};

/// The state of a note as the interface hands it over for a snapshot: its runs in document order and the
/// counter each site has reached (ordered by site, byte order).
struct NoteState {
  std::vector<NoteRun> runs;
  std::map<std::string, std::uint64_t> vec;
  friend bool operator==(const NoteState&, const NoteState&) = default;
};

/// JSON form of an operation: an object tagged by "k" ("i" insert, "d" delete; the integers 0 and 1 are
/// read as the same tags) anywhere among its keys, or an array of the tag and the fields by position.
Result<void, json::Error> decode(json::Reader& s, NoteOp& op);
Result<void, json::Error> decode(json::ValueReader& s, NoteOp& op);
void encode(json::Writer& w, const NoteOp& op);

/// The interface's operation list: one JSON array of operations and nothing but white space around it. Tags
/// are only the texts "i" and "d" here. Checks form and types only; the event's validation checks the rest.
Result<std::vector<NoteOp>, json::Error> read_note_ops(std::string_view text);

/// The interface's note state: one object or positional array (runs, vec), each member optional; a site
/// named twice in `vec` keeps its later counter. Runs are taken as given.
Result<NoteState, json::Error> read_note_state(std::string_view text);

/// 1 to 16 characters, each a-z or 0-9.
bool is_site_text(std::string_view s) noexcept;

/// A site text, ".", then one or more ASCII digits (any number of them) and nothing else.
bool is_char_reference(std::string_view s) noexcept;

/// The per-record rules (list-wide rules belong to the note event's validation).
bool note_op_is_sound(const NoteOp& op) noexcept;
bool note_run_is_sound(const NoteRun& run) noexcept;
bool note_file_is_sound(const NoteFile& file) noexcept;

}  // namespace velnor

namespace velnor::json {

template <>
struct Record<NoteOp::Insert> {
  static constexpr std::string_view expecting = "struct Insert";
  static constexpr Field<NoteOp::Insert> fields[] = {
      content_json::tag_field<"i", NoteOp::Insert>("k"), required<&NoteOp::Insert::s>("s"),
      required<&NoteOp::Insert::c>("c"), field<&NoteOp::Insert::a>("a"), required<&NoteOp::Insert::x>("x")};
};

template <>
struct Record<NoteOp::Delete> {
  static constexpr std::string_view expecting = "struct Delete";
  static constexpr Field<NoteOp::Delete> fields[] = {
      content_json::tag_field<"d", NoteOp::Delete>("k"), required<&NoteOp::Delete::s>("s"),
      required<&NoteOp::Delete::c>("c"), required<&NoteOp::Delete::n>("n")};
};

template <>
struct Record<NoteRun> {
  static constexpr std::string_view expecting = "struct NoteRun";
  static constexpr Field<NoteRun> fields[] = {required<&NoteRun::s>("s"), required<&NoteRun::c>("c"),
                                              required<&NoteRun::n>("n")};
};

template <>
struct Record<NoteState> {
  static constexpr std::string_view expecting = "struct State";
  static constexpr Field<NoteState> fields[] = {
      field<&NoteState::runs>("runs"),
      Field<NoteState>{"vec", false,
                       +[](Reader& s, NoteState& st) { return read_map(s, st.vec, Duplicates::LaterWins); },
                       +[](ValueReader& s, NoteState& st) { return read_map(s, st.vec, Duplicates::LaterWins); },
                       +[](Writer& w, const NoteState& st) { encode(w, st.vec); }}};
};

template <>
struct Record<NoteFile> {
  static constexpr std::string_view expecting = "struct NoteFile";
  static constexpr Field<NoteFile> fields[] = {
      required<&NoteFile::ref>("ref"), required<&NoteFile::name>("name"), required<&NoteFile::mime>("mime"),
      required<&NoteFile::size>("size"), content_json::sorted_value_field<&NoteFile::att, NoteFile>("att")};
};

}  // namespace velnor::json
