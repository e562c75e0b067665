/*
 * Each command builds one NoteEvent alternative from its arguments and hands it to
 * send_note_event, which writes it into a message content and passes that to the plugin sender
 * under the notes rule. JSON arguments are parsed first, so a text that does not read ends the
 * command before an event exists. The message id or the error of the shared sender is returned
 * unchanged.
 */
#include "core/api/notes.h"

#include <utility>
#include <variant>

#include "base/text.h"
#include "core/api/plugin_policies.h"
#include "core/content/record_readers.h"

namespace velnor::api::notes {

namespace {

// Adds the common prefix: bad("bad_ops") gives the error text "note_bad_ops".
CoreError bad(std::string_view word) { return CoreError::other("note_" + std::string(word)); }

std::string trimmed(std::string_view text) { return std::string(trim(text)); }

}  // namespace

Op<std::string> send_note_event(CoreState& state, std::string conv, NoteEvent event) {
  // The writer refuses an event that is not valid, so a refusal ends the command before the
  // content is built or a message leaves.
  auto written = write_sendable_note_event(event);
  if (!written) co_return unexpected(note_refusal(written.error()));
  messaging::OutgoingContent content;
  content.note = std::move(*written);
  // The writer got the event without a move, so its kind can still be read. Only Create gives
  // true; the six other kinds give false and so never meet the refusal kept for creates.
  const bool creates = std::holds_alternative<NoteEvent::Create>(event.kind);
  auto sent = co_await polls::send_plugin_content(state, polls::kNotesRule, std::move(conv), creates,
                                                  std::move(content));
  co_return sent;
}

Op<std::string> create_note(CoreState& state, std::string conv, std::string title, std::string body,
                            std::string files_json, std::string edit) {
  auto files = parse_note_files(files_json);
  if (!files) co_return unexpected(std::move(files).error());
  // Built as a named local, not inside the co_await, because GCC 12 destroys temporaries of such
  // operands twice. Only the title is trimmed; spaces around the body are content and stay.
  NoteEvent event{NoteEvent::Create{trimmed(title), std::move(body), std::move(*files), std::move(edit)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> edit_note(CoreState& state, std::string conv, std::string note_id, std::string title, std::string body,
                          std::string files_json) {
  auto files = parse_note_files(files_json);
  if (!files) co_return unexpected(std::move(files).error());
  NoteEvent event{NoteEvent::Edit{std::move(note_id), trimmed(title), std::move(body), std::move(*files)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> note_ops(CoreState& state, std::string conv, std::string note_id, std::string ops_json,
                         std::string files_json) {
  auto ops = read_note_ops(trim(ops_json));
  // The reader's own error is replaced by one fixed word, while an error in the files is passed on
  // as parse_note_files gave it. With both texts bad the caller sees "note_bad_ops".
  if (!ops) co_return unexpected(bad("bad_ops"));
  auto files = parse_note_files(files_json);
  if (!files) co_return unexpected(std::move(files).error());
  NoteEvent event{NoteEvent::Ops{std::move(note_id), std::move(*ops), std::move(*files)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> note_snapshot(CoreState& state, std::string conv, std::string note_id, std::string title,
                              std::string body, std::string files_json, std::string state_json) {
  NoteState note_state;
  // A blank text, such as two spaces, skips the reader and leaves note_state as constructed, so it
  // is not refused as "note_bad_state". The view points into state_json, which the coroutine frame
  // keeps alive while it is read.
  if (const std::string_view text = trim(state_json); !text.empty()) {
    auto read = read_note_state(text);
    if (!read) co_return unexpected(bad("bad_state"));
    note_state = std::move(*read);
  }
  auto files = parse_note_files(files_json);
  if (!files) co_return unexpected(std::move(files).error());
  NoteEvent event{NoteEvent::Snap{std::move(note_id), trimmed(title), std::move(body), std::move(*files),
                                  std::move(note_state.runs), std::move(note_state.vec)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> share_note(CoreState& state, std::string conv, std::string note_id, std::string edit) {
  NoteEvent event{NoteEvent::Share{std::move(note_id), std::move(edit)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> hide_note(CoreState& state, std::string conv, std::string note_id, bool hidden) {
  // Both directions use this event: hidden = false is sent as well, not skipped.
  NoteEvent event{NoteEvent::Hide{std::move(note_id), hidden}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

Op<std::string> remove_note(CoreState& state, std::string conv, std::string note_id) {
  NoteEvent event{NoteEvent::Remove{std::move(note_id)}};
  auto sent = co_await send_note_event(state, std::move(conv), std::move(event));
  co_return sent;
}

}  // namespace velnor::api::notes
