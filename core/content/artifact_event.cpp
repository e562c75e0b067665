/*
 * Defines the JSON tables, the checks and the entry points for artifact events. Incoming text goes
 * through content_json::parse_event, which limits its size, uses the tag to pick a variant, fills
 * that variant from its Record table and then calls validate_artifact_event. Outgoing text takes
 * the reverse path: the event is checked first, then written, then measured. A single file record
 * can also be read by itself, without the event's checks.
 */
#include "core/content/artifact_event.h"

#include <array>

#include "base/text.h"

namespace velnor::json {

// The order of the table is part of the format: it sets the order of the written keys and the
// positions in the array form, here ["pub", title, file].
template <>
struct Record<ArtifactEvent::Pub> {
  using C = ArtifactEvent::Pub;
  static constexpr std::string_view expecting = "struct Pub";
  static constexpr Field<C> fields[] = {content_json::tag_field<"pub", C>("t"), required<&C::title>("title"),
                                        required<&C::file>("file")};
};

template <>
struct Record<ArtifactEvent::Rev> {
  using C = ArtifactEvent::Rev;
  static constexpr std::string_view expecting = "struct Rev";
  // The note is not marked required, while the target, title and file are.
  static constexpr Field<C> fields[] = {content_json::tag_field<"rev", C>("t"), required<&C::artifact>("artifact"),
                                        required<&C::title>("title"), required<&C::file>("file"),
                                        field<&C::note>("note")};
};

template <>
struct Record<ArtifactEvent::Hide> {
  using C = ArtifactEvent::Hide;
  static constexpr std::string_view expecting = "struct Hide";
  // hidden is not required, and its member starts as false.
  static constexpr Field<C> fields[] = {content_json::tag_field<"hide", C>("t"),
                                        required<&C::artifact>("artifact"), field<&C::hidden>("hidden")};
};

template <>
struct Record<ArtifactEvent::Remove> {
  using C = ArtifactEvent::Remove;
  static constexpr std::string_view expecting = "struct Remove";
  static constexpr Field<C> fields[] = {content_json::tag_field<"remove", C>("t"),
                                        required<&C::artifact>("artifact")};
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Tag values in the order of the variants of ArtifactEvent::kind.
constexpr std::string_view kArtifactTags[] = {"pub", "rev", "hide", "remove"};

// These limits count Unicode scalars, not bytes: 200 times é passes although it takes 400 bytes.
constexpr std::size_t kMaxArtifactTitleChars = 200;
constexpr std::size_t kMaxArtifactFileNameChars = 200;
constexpr std::size_t kMaxNoteChars = 200;

using ArtifactCheck = Result<void, ArtifactError>;

ArtifactCheck check_target(const std::string& artifact) {
  if (is_blank(artifact)) return unexpected(ArtifactError::BadTarget);
  return {};
}

// Measures the trimmed title but leaves the event's string as it is: 200 letters with two spaces
// on each side pass, and the spaces stay in the text.
ArtifactCheck check_artifact_title(const std::string& title) {
  const std::size_t chars = count_scalars(trim(title));
  if (chars == 0 || chars > kMaxArtifactTitleChars) return unexpected(ArtifactError::BadTitle);
  return {};
}

// A size of 0 is BadFile, 2097152 still passes and 2097153 is TooBig. The size limit comes last,
// so a large file with a wrong media type reports BadFile.
ArtifactCheck check_file(const ArtifactFile& f) {
  if (is_blank(f.name) || count_scalars(f.name) > kMaxArtifactFileNameChars || !names_html_media_type(f.mime) ||
      !f.att.is_object() || f.size == 0) {
    return unexpected(ArtifactError::BadFile);
  }
  if (f.size > kMaxArtifactFileBytes) return unexpected(ArtifactError::TooBig);
  return {};
}

ArtifactCheck check_artifact_note(const std::string& note) {
  if (count_scalars(note) > kMaxNoteChars) return unexpected(ArtifactError::BadNote);
  return {};
}

ArtifactCheck validate(const ArtifactEvent::Pub& e) {
  if (auto c = check_artifact_title(e.title); !c) return c;
  return check_file(e.file);
}
// The order of the checks decides which error is reported: a blank target hides a bad title.
ArtifactCheck validate(const ArtifactEvent::Rev& e) {
  if (auto c = check_target(e.artifact); !c) return c;
  if (auto c = check_artifact_title(e.title); !c) return c;
  if (auto c = check_file(e.file); !c) return c;
  return check_artifact_note(e.note);
}
ArtifactCheck validate(const ArtifactEvent::Hide& e) { return check_target(e.artifact); }
ArtifactCheck validate(const ArtifactEvent::Remove& e) { return check_target(e.artifact); }

}  // namespace

std::string_view artifact_error_word(ArtifactError e) noexcept {
  // Indexed by the enum's numeric value, so the words must stay in the order of ArtifactError;
  // BadNote is 5 and gives "bad_note".
  static constexpr std::array<std::string_view, 7> kWords = {"malformed", "too_large", "bad_title", "bad_file",
                                                             "too_big",   "bad_note",  "bad_target"};
  return kWords[static_cast<std::size_t>(e)];
}

CoreError artifact_refusal(ArtifactError e) {
  return CoreError::other("artifact_" + std::string(artifact_error_word(e)));
}

bool names_html_media_type(std::string_view mime) noexcept {
  // Without a ";" find returns npos and substr keeps the whole text. "Text/HTML ; charset=utf-8"
  // is cut and trimmed to "Text/HTML", which matches.
  const std::string_view type = trim(mime.substr(0, mime.find(';')));
  constexpr std::string_view kHtml = "text/html";
  if (type.size() != kHtml.size()) return false;
  for (std::size_t i = 0; i < type.size(); ++i) {
    char ch = type[i];
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    if (ch != kHtml[i]) return false;
  }
  return true;
}

std::string write_artifact_event(const ArtifactEvent& ev) { return content_json::write_event(ev); }

Result<ArtifactEvent, ArtifactError> parse_artifact_event(std::string_view text) {
  // The number of tags is checked against the variant at compile time, but their order is not. The
  // tables skip the tag's value, so swapped tags would read an event through the wrong table.
  return content_json::parse_event(text, kMaxArtifactEventBytes, kArtifactTags, &validate_artifact_event);
}

Result<ArtifactFile, json::Error> read_artifact_file(json::Reader& reader) {
  ArtifactFile f;
  // The error is redacted so that its message does not quote a value from the file record.
  if (auto r = json::decode(reader, f); !r) return unexpected(content_json::redact(std::move(r).error()));
  return f;
}

CoreResult<ArtifactFile> check_artifact_file(std::string_view file_json) {
  json::Reader reader(trim(file_json), json::kRecordMaxDepth);
  auto file = read_artifact_file(reader);
  // finish() runs only after a successful read and refuses anything left after the record.
  if (!file || !reader.finish()) return unexpected(CoreError::other("artifact_bad_file"));
  return std::move(*file);
}

Result<void, ArtifactError> validate_artifact_event(const ArtifactEvent& ev) {
  // Overload resolution picks the checks, so a new variant does not compile until it has a
  // matching validate.
  return std::visit([](const auto& v) { return validate(v); }, ev.kind);
}

Result<std::string, ArtifactError> write_sendable_artifact_event(const ArtifactEvent& ev) {
  return content_json::sendable_text(ev, kMaxArtifactEventBytes, &validate_artifact_event);
}

}  // namespace velnor
