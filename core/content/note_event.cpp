/*
 * Defines the JSON tables, the limits and the checks for note events. Text is read by
 * content_json::parse_event, which finds the tag, fills the matching variant through its Record
 * table and passes the result to validate_note_event. That function dispatches to one validate
 * overload per variant, each running small checks in a fixed order, so an event with several
 * faults reports the first. Sending runs the same validation before the text is written and
 * measured.
 */
#include "core/content/note_event.h"

#include <array>
#include <set>

#include "base/text.h"
#include "core/content/content_json.h"

namespace velnor::json {

namespace note_fields {
using E = NoteEvent;
// The snapshot's counters: later duplicates win, as in every map read from a note.
constexpr Field<E::Snap> vec_field{
    "vec", false, +[](Reader& s, E::Snap& e) { return read_map(s, e.vec, Duplicates::LaterWins); },
    +[](ValueReader& s, E::Snap& e) { return read_map(s, e.vec, Duplicates::LaterWins); },
    +[](Writer& w, const E::Snap& e) { encode(w, e.vec); }};
}  // namespace note_fields

// Table order gives both the written key order and the array positions. Only the title is
// required; body, files and edit may be left out.
template <>
struct Record<NoteEvent::Create> {
  using C = NoteEvent::Create;
  static constexpr std::string_view expecting = "struct Create";
  static constexpr Field<C> fields[] = {content_json::tag_field<"create", C>("t"), required<&C::title>("title"),
                                        field<&C::body>("body"), field<&C::files>("files"),
                                        field<&C::edit>("edit")};
};

template <>
struct Record<NoteEvent::Edit> {
  using C = NoteEvent::Edit;
  static constexpr std::string_view expecting = "struct Edit";
  static constexpr Field<C> fields[] = {content_json::tag_field<"edit", C>("t"), required<&C::note>("note"),
                                        required<&C::title>("title"), field<&C::body>("body"),
                                        field<&C::files>("files")};
};

template <>
struct Record<NoteEvent::Share> {
  using C = NoteEvent::Share;
  static constexpr std::string_view expecting = "struct Share";
  // edit must be present here, unlike in Create, though check_scope still accepts an empty string.
  static constexpr Field<C> fields[] = {content_json::tag_field<"share", C>("t"), required<&C::note>("note"),
                                        required<&C::edit>("edit")};
};

template <>
struct Record<NoteEvent::Hide> {
  using C = NoteEvent::Hide;
  static constexpr std::string_view expecting = "struct Hide";
  static constexpr Field<C> fields[] = {content_json::tag_field<"hide", C>("t"), required<&C::note>("note"),
                                        field<&C::hidden>("hidden")};
};

template <>
struct Record<NoteEvent::Remove> {
  using C = NoteEvent::Remove;
  static constexpr std::string_view expecting = "struct Remove";
  static constexpr Field<C> fields[] = {content_json::tag_field<"remove", C>("t"), required<&C::note>("note")};
};

template <>
struct Record<NoteEvent::Ops> {
  using C = NoteEvent::Ops;
  static constexpr std::string_view expecting = "struct Ops";
  static constexpr Field<C> fields[] = {content_json::tag_field<"ops", C>("t"), required<&C::note>("note"),
                                        required<&C::ops>("ops"), field<&C::files>("files")};
};

template <>
struct Record<NoteEvent::Snap> {
  using C = NoteEvent::Snap;
  static constexpr std::string_view expecting = "struct Snap";
  // The array form puts vec seventh, after runs. It uses the handwritten vec_field because its
  // reader has to choose how repeated keys are treated.
  static constexpr Field<C> fields[] = {content_json::tag_field<"snap", C>("t"), required<&C::note>("note"),
                                        required<&C::title>("title"),            field<&C::body>("body"),
                                        field<&C::files>("files"),               field<&C::runs>("runs"),
                                        note_fields::vec_field};
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Tag values in the order of the variants of NoteEvent::kind.
constexpr std::string_view kNoteTags[] = {"create", "edit", "share", "hide", "remove", "ops", "snap"};

// Title and body limits count Unicode scalars; the others count list or map entries. The limit on
// the whole event's text is separate and in bytes.
constexpr std::size_t kMaxNoteTitleChars = 200;
constexpr std::size_t kMaxBodyChars = 64000;
constexpr std::size_t kMaxFiles = 25;
constexpr std::size_t kMinOps = 1;
constexpr std::size_t kMaxOps = 512;
constexpr std::size_t kMaxRuns = 8192;
constexpr std::size_t kMaxVecEntries = 256;

using NoteCheck = Result<void, NoteError>;

NoteCheck check_note_id(const std::string& note) {
  if (is_blank(note)) return unexpected(NoteError::BadTarget);
  return {};
}

// Counts the trimmed title, so one made of spaces fails as empty; the stored string is not
// changed.
NoteCheck check_note_title(const std::string& title) {
  const std::size_t chars = count_scalars(trim(title));
  if (chars == 0 || chars > kMaxNoteTitleChars) return unexpected(NoteError::BadTitle);
  return {};
}

NoteCheck check_body(const std::string& body) {
  if (count_scalars(body) > kMaxBodyChars) return unexpected(NoteError::BadBody);
  return {};
}

NoteCheck check_files(const std::vector<NoteFile>& files) {
  if (files.size() > kMaxFiles) return unexpected(NoteError::BadFiles);
  // The set holds views into the files' own ref strings, which outlive it, so nothing is copied.
  // insert reports false for a ref already seen, which makes two files with the same ref BadFiles.
  std::set<std::string_view> refs;
  for (const auto& f : files) {
    if (!note_file_is_sound(f) || !refs.insert(f.ref).second) return unexpected(NoteError::BadFiles);
  }
  return {};
}

NoteCheck check_scope(const std::string& edit) {
  // An empty scope is accepted, so an event that leaves edit out passes. "mods" is refused here
  // although is_plugin_scope knows it.
  if (!edit.empty() && edit != "creator" && edit != "everyone") return unexpected(NoteError::BadScope);
  return {};
}

NoteCheck check_ops(const std::vector<NoteOp>& ops) {
  // An empty list is refused: 1 and 512 operations pass, 0 and 513 do not.
  if (ops.size() < kMinOps || ops.size() > kMaxOps) return unexpected(NoteError::BadOps);
  for (const auto& op : ops) {
    if (!note_op_is_sound(op)) return unexpected(NoteError::BadOps);
  }
  return {};
}

NoteCheck check_state(const NoteEvent::Snap& s) {
  // Comes before the loops because it bounds their work, and the sum below relies on the limit on
  // runs.
  if (s.runs.size() > kMaxRuns || s.vec.size() > kMaxVecEntries) return unexpected(NoteError::BadState);
  for (const auto& [site, counter] : s.vec) {
    if (!is_site_text(site)) return unexpected(NoteError::BadState);
  }
  std::uint64_t covered = 0;  // at most 8192 runs of u32: no overflow
  for (const auto& run : s.runs) {
    if (!note_run_is_sound(run)) return unexpected(NoteError::BadState);
    covered += run.n;
  }
  // The runs must cover the body exactly, counted in scalars. For "café" runs of 3 and 1 fit,
  // since the sum is 4; a sum of 5, its length in UTF-8 bytes, is refused.
  if (covered != count_scalars(s.body)) return unexpected(NoteError::BadState);
  return {};
}

/// Runs the checks in order; the first failure wins.
template <class... C>
NoteCheck first_failure(C&&... checks) {
  // Starts as success. The fold over && stores each result and stops at the first failure, which
  // is then returned. The checks are passed as lambdas because plain calls would all run before
  // this function starts.
  NoteCheck result;
  ((result = checks()) && ...);
  return result;
}

NoteCheck validate(const NoteEvent::Create& e) {
  return first_failure([&] { return check_note_title(e.title); }, [&] { return check_body(e.body); },
                       [&] { return check_files(e.files); }, [&] { return check_scope(e.edit); });
}
NoteCheck validate(const NoteEvent::Edit& e) {
  // A blank note id is reported as BadTarget even when the title or the body is bad too.
  return first_failure([&] { return check_note_id(e.note); }, [&] { return check_note_title(e.title); },
                       [&] { return check_body(e.body); }, [&] { return check_files(e.files); });
}
NoteCheck validate(const NoteEvent::Share& e) {
  return first_failure([&] { return check_note_id(e.note); }, [&] { return check_scope(e.edit); });
}
NoteCheck validate(const NoteEvent::Hide& e) { return check_note_id(e.note); }
NoteCheck validate(const NoteEvent::Remove& e) { return check_note_id(e.note); }
NoteCheck validate(const NoteEvent::Ops& e) {
  return first_failure([&] { return check_note_id(e.note); }, [&] { return check_ops(e.ops); },
                       [&] { return check_files(e.files); });
}
// check_state comes last, so the body's length is already known to be within its limit when the
// runs are compared with it.
NoteCheck validate(const NoteEvent::Snap& e) {
  return first_failure([&] { return check_note_id(e.note); }, [&] { return check_note_title(e.title); },
                       [&] { return check_body(e.body); }, [&] { return check_files(e.files); },
                       [&] { return check_state(e); });
}

}  // namespace

std::string_view note_error_word(NoteError e) noexcept {
  static constexpr std::array<std::string_view, 9> kWords = {"malformed", "too_large", "bad_title",
                                                             "bad_body",  "bad_files", "bad_scope",
                                                             "bad_target", "bad_ops",  "bad_state"};
  // The enum value is the index, so the words must follow the order of NoteError.
  return kWords[static_cast<std::size_t>(e)];
}

// BadOps, for example, becomes "note_bad_ops".
CoreError note_refusal(NoteError e) { return CoreError::other("note_" + std::string(note_error_word(e))); }

// Compares exactly, so "Mods" and an empty string are both refused.
bool is_plugin_scope(std::string_view s) noexcept { return s == "mods" || s == "creator" || s == "everyone"; }

std::string write_note_event(const NoteEvent& ev) { return content_json::write_event(ev); }

Result<NoteEvent, NoteError> parse_note_event(std::string_view text) {
  // kNoteTags must follow the order of the variant's alternatives: the index of the matching tag
  // selects the record type, and only the number of tags is checked at compile time.
  return content_json::parse_event(text, kMaxNoteEventBytes, kNoteTags, &validate_note_event);
}

Result<void, NoteError> validate_note_event(const NoteEvent& ev) {
  // Every alternative needs its own validate overload, or this visit does not compile.
  return std::visit([](const auto& v) { return validate(v); }, ev.kind);
}

Result<std::string, NoteError> write_sendable_note_event(const NoteEvent& ev) {
  // Validation runs first, so an event that is both unsound and too long reports its own fault
  // rather than TooLarge.
  return content_json::sendable_text(ev, kMaxNoteEventBytes, &validate_note_event);
}

}  // namespace velnor
