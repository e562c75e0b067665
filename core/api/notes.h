#pragma once
// Notes edited together: every change is one note event sent as the `note` member of an ordinary
// message. The core reads and checks the interface's JSON texts (files, operations, state) but never
// applies operations: a note's text is the interface's to build from the events it receives.
//
// Threading: core actor thread, one command at a time.

#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/content/note_event.h"
#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::notes {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

// Each gives the id of the message that carried the event. Refused before anything is sent: a JSON text
// that does not read ("note_bad_files", "note_bad_ops", "note_bad_state"), "note_" + the validator's
// word, "notes_disabled", or for a create "notes_mods_only". Titles are trimmed, bodies kept as given.
Op<std::string> create_note(CoreState& state, std::string conv, std::string title, std::string body,
                            std::string files_json, std::string edit);
Op<std::string> edit_note(CoreState& state, std::string conv, std::string note_id, std::string title, std::string body,
                          std::string files_json);
/// The operations are read before the files.
Op<std::string> note_ops(CoreState& state, std::string conv, std::string note_id, std::string ops_json,
                         std::string files_json);
/// The state is read before the files; a blank state is one without runs or counters.
Op<std::string> note_snapshot(CoreState& state, std::string conv, std::string note_id, std::string title,
                              std::string body, std::string files_json, std::string state_json);
Op<std::string> share_note(CoreState& state, std::string conv, std::string note_id, std::string edit);
Op<std::string> hide_note(CoreState& state, std::string conv, std::string note_id, bool hidden);
Op<std::string> remove_note(CoreState& state, std::string conv, std::string note_id);

/// The shared last step: validated, policed and sent.
Op<std::string> send_note_event(CoreState& state, std::string conv, NoteEvent event);

}  // namespace velnor::api::notes
