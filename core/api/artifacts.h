#pragma once
// Artifacts: HTML documents published into a conversation under a title, later revised, hidden or
// removed. Each action is one artifact event sent as the `artifact` member of an ordinary message;
// publishing and revising also carry the document's attachment descriptor as the message's attachment.
//
// Threading: core actor thread, one command at a time.

#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "core/content/artifact_event.h"
#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::artifacts {

template <class T>
using Op = boost::asio::awaitable<CoreResult<T>>;

// Each gives the id of the message that carried the event. Refused before anything is sent: a file text
// that does not read ("artifact_bad_file"), "artifact_" + the validator's word, "artifacts_disabled", or
// for a publish "artifacts_mods_only". Titles and notes are trimmed.
Op<std::string> publish_artifact(CoreState& state, std::string conv, std::string title, std::string file_json);
Op<std::string> revise_artifact(CoreState& state, std::string conv, std::string artifact_id, std::string title,
                                std::string file_json, std::string note);
Op<std::string> hide_artifact(CoreState& state, std::string conv, std::string artifact_id, bool hidden);
Op<std::string> remove_artifact(CoreState& state, std::string conv, std::string artifact_id);

/// The shared last step: validated, policed and sent with `attachment` (JSON text) as the message's.
Op<std::string> send_artifact_event(CoreState& state, std::string conv, std::optional<std::string> attachment,
                                    ArtifactEvent event);

}  // namespace velnor::api::artifacts
