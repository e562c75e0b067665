#pragma once
// Note events: every change to a note that the members of a conversation edit together, carried as JSON text
// in the `note` field of a message's content. The native side builds, checks, writes, reads and relays
// events; applying them to a note's text is the interface's business.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.h"
#include "core/content/note_records.h"
#include "core/core_error.h"

namespace velnor {

struct NoteEvent {
  struct Create {
    std::string title;
    std::string body;
    std::vector<NoteFile> files;
    std::string edit;  // who may edit: "", "creator" or "everyone"
    friend bool operator==(const Create&, const Create&) = default;
  };
  struct Edit {
    std::string note;
    std::string title;
    std::string body;
    std::vector<NoteFile> files;
    friend bool operator==(const Edit&, const Edit&) = default;
  };
  struct Share {
    std::string note;
    std::string edit;
    friend bool operator==(const Share&, const Share&) = default;
  };
  struct Hide {
    std::string note;
    bool hidden = false;
    friend bool operator==(const Hide&, const Hide&) = default;
  };
  struct Remove {
    std::string note;
    friend bool operator==(const Remove&, const Remove&) = default;
  };
  struct Ops {
    std::string note;
    std::vector<NoteOp> ops;
    std::vector<NoteFile> files;
    friend bool operator==(const Ops&, const Ops&) = default;
  };
  struct Snap {
    std::string note;
    std::string title;
    std::string body;
    std::vector<NoteFile> files;
    std::vector<NoteRun> runs;                  // the characters of `body`, in order
    std::map<std::string, std::uint64_t> vec;   // site -> counter reached; written in ascending key order
    friend bool operator==(const Snap&, const Snap&) = default;
  };

  std::variant<Create, Edit, Share, Hide, Remove, Ops, Snap> kind;

  friend bool operator==(const NoteEvent&, const NoteEvent&) = default;
};

/// Why a note event was refused. Codes and words are fixed.
enum class NoteError : std::uint8_t {
  Malformed = 0,
  TooLarge = 1,
  BadTitle = 2,
  BadBody = 3,
  BadFiles = 4,
  BadScope = 5,
  BadTarget = 6,
  BadOps = 7,
  BadState = 8,
};

/// "malformed", "too_large", "bad_title", "bad_body", "bad_files", "bad_scope", "bad_target", "bad_ops",
/// "bad_state".
std::string_view note_error_word(NoteError e) noexcept;

/// The refusal a note operation reports to the interface: CoreError::Other "note_" + the word.
CoreError note_refusal(NoteError e);

/// Largest event text, in bytes, that a receiver reads.
inline constexpr std::size_t kMaxNoteEventBytes = 98304;

/// Compact JSON: "t" first, then every field of the variant in order, none left out. Does not validate.
std::string write_note_event(const NoteEvent& ev);

/// The checks of the variant, first failure wins. Never alters the event.
Result<void, NoteError> validate_note_event(const NoteEvent& ev);

/// Reads one event (object or positional-array form) from at most kMaxNoteEventBytes bytes and validates it.
Result<NoteEvent, NoteError> parse_note_event(std::string_view text);

/// What the sending path transmits: the written text of an event that validates and that a receiver will
/// read (TooLarge when the text would exceed kMaxNoteEventBytes and be refused by every receiver).
Result<std::string, NoteError> write_sendable_note_event(const NoteEvent& ev);

/// True exactly for "mods", "creator" and "everyone" (exact bytes): the scope vocabulary of a conversation's
/// plugin policy for notes and artifacts.
bool is_plugin_scope(std::string_view s) noexcept;

}  // namespace velnor
