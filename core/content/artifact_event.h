#pragma once
// Artifact events: publishing, revising, hiding and removing an HTML document shared in a conversation,
// carried as JSON text in the `artifact` field of a message's content.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "base/result.h"
#include "core/core_error.h"
#include "core/content/content_json.h"
#include "json/record.h"

namespace velnor {

struct ArtifactFile {
  std::string name;
  std::string mime;  // sound only when it names text/html
  std::uint64_t size = 0;
  json::Value att;   // the stored document's attachment descriptor, kept parsed
  friend bool operator==(const ArtifactFile&, const ArtifactFile&) = default;
};

struct ArtifactEvent {
  struct Pub {
    std::string title;
    ArtifactFile file;
    friend bool operator==(const Pub&, const Pub&) = default;
  };
  struct Rev {
    std::string artifact;
    std::string title;
    ArtifactFile file;
    std::string note;  // may be empty
    friend bool operator==(const Rev&, const Rev&) = default;
  };
  struct Hide {
    std::string artifact;
    bool hidden = false;
    friend bool operator==(const Hide&, const Hide&) = default;
  };
  struct Remove {
    std::string artifact;
    friend bool operator==(const Remove&, const Remove&) = default;
  };

  std::variant<Pub, Rev, Hide, Remove> kind;

  friend bool operator==(const ArtifactEvent&, const ArtifactEvent&) = default;
};

/// Why an artifact event was refused. Codes and words are fixed.
enum class ArtifactError : std::uint8_t {
  Malformed = 0,
  TooLarge = 1,
  BadTitle = 2,
  BadFile = 3,
  TooBig = 4,
  BadNote = 5,
  BadTarget = 6,
};

/// "malformed", "too_large", "bad_title", "bad_file", "too_big", "bad_note" or "bad_target".
std::string_view artifact_error_word(ArtifactError e) noexcept;

/// The refusal an artifact operation reports to the interface: CoreError::Other "artifact_" + the word.
CoreError artifact_refusal(ArtifactError e);

/// Largest event text, in bytes, that a receiver reads.
inline constexpr std::size_t kMaxArtifactEventBytes = 8192;
/// Largest document an artifact may hold, in bytes.
inline constexpr std::uint64_t kMaxArtifactFileBytes = 2097152;

/// Compact JSON: "t" first, then every field of the variant in order (a rev's note and a hide's hidden
/// included); `att` with object keys in ascending byte order. Does not validate.
std::string write_artifact_event(const ArtifactEvent& ev);

/// The checks of the variant, first failure wins.
Result<void, ArtifactError> validate_artifact_event(const ArtifactEvent& ev);

/// Reads one event (object or positional-array form) from at most kMaxArtifactEventBytes bytes and
/// validates it.
Result<ArtifactEvent, ArtifactError> parse_artifact_event(std::string_view text);

/// What the sending path transmits: the written text of an event that validates and that a receiver will
/// read (TooLarge when the text would exceed kMaxArtifactEventBytes and be refused by every receiver).
Result<std::string, ArtifactError> write_sendable_artifact_event(const ArtifactEvent& ev);

/// True when the media type before the first ";", trimmed, is "text/html" (ASCII case ignored).
bool names_html_media_type(std::string_view mime) noexcept;

/// Reads one file record (object or positional array; all four fields required) at the reader's position.
Result<ArtifactFile, json::Error> read_artifact_file(json::Reader& reader);

/// Reads the interface's `fileJson` argument (trimmed) as exactly one file record. Any failure, an empty
/// text included, is CoreError::Other "artifact_bad_file". The record's rules are the event's to check.
CoreResult<ArtifactFile> check_artifact_file(std::string_view file_json);

}  // namespace velnor

namespace velnor::json {

template <>
struct Record<ArtifactFile> {
  static constexpr std::string_view expecting = "struct ArtifactFile";
  static constexpr Field<ArtifactFile> fields[] = {
      required<&ArtifactFile::name>("name"), required<&ArtifactFile::mime>("mime"),
      required<&ArtifactFile::size>("size"), content_json::sorted_value_field<&ArtifactFile::att, ArtifactFile>("att")};
};

}  // namespace velnor::json
