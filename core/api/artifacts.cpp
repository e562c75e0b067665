/*
 * Turns each user action on an artifact into one event and passes it to send_artifact_event.
 * Publishing and revising first check the file text and derive the attachment JSON from it; hiding
 * and removing carry no attachment. The shared step writes the event and hands the content to the
 * plugin sender only if the writer accepted it.
 */
#include "core/api/artifacts.h"

#include <utility>
#include <variant>

#include "base/text.h"
#include "core/api/plugin_policies.h"
#include "json/writer.h"

namespace velnor::api::artifacts {

namespace {

// Copies the trimmed view so that the event owns its text while the coroutine is suspended. "
// Plan " becomes "Plan", and text of white space alone becomes empty.
std::string trimmed(std::string_view text) { return std::string(trim(text)); }

}  // namespace

Op<std::string> send_artifact_event(CoreState& state, std::string conv, std::optional<std::string> attachment,
                                    ArtifactEvent event) {
  auto written = write_sendable_artifact_event(event);
  if (!written) co_return unexpected(artifact_refusal(written.error()));
  messaging::OutgoingContent content;
  content.artifact = std::move(*written);
  content.attachment = std::move(attachment);
  // True for a publish alone; a revision, hide or removal passes false.
  const bool creates = std::holds_alternative<ArtifactEvent::Pub>(event.kind);
  auto sent = co_await polls::send_plugin_content(state, polls::kArtifactsRule, std::move(conv), creates,
                                                  std::move(content));
  co_return sent;
}

Op<std::string> publish_artifact(CoreState& state, std::string conv, std::string title, std::string file_json) {
  auto file = check_artifact_file(file_json);
  if (!file) co_return unexpected(std::move(file).error());
  // Serialised before the next statement moves `*file` into the event, which would leave
  // `file->att` moved-from.
  std::string attachment = json::to_json(file->att);
  ArtifactEvent event{ArtifactEvent::Pub{trimmed(title), std::move(*file)}};
  auto sent = co_await send_artifact_event(state, std::move(conv), std::move(attachment), std::move(event));
  co_return sent;
}

Op<std::string> revise_artifact(CoreState& state, std::string conv, std::string artifact_id, std::string title,
                                std::string file_json, std::string note) {
  auto file = check_artifact_file(file_json);
  if (!file) co_return unexpected(std::move(file).error());
  std::string attachment = json::to_json(file->att);
  ArtifactEvent event{ArtifactEvent::Rev{std::move(artifact_id), trimmed(title), std::move(*file), trimmed(note)}};
  auto sent = co_await send_artifact_event(state, std::move(conv), std::move(attachment), std::move(event));
  co_return sent;
}

// Showing an artifact again is the same event with `hidden` false.
Op<std::string> hide_artifact(CoreState& state, std::string conv, std::string artifact_id, bool hidden) {
  ArtifactEvent event{ArtifactEvent::Hide{std::move(artifact_id), hidden}};
  auto sent = co_await send_artifact_event(state, std::move(conv), std::nullopt, std::move(event));
  co_return sent;
}

Op<std::string> remove_artifact(CoreState& state, std::string conv, std::string artifact_id) {
  ArtifactEvent event{ArtifactEvent::Remove{std::move(artifact_id)}};
  auto sent = co_await send_artifact_event(state, std::move(conv), std::nullopt, std::move(event));
  co_return sent;
}

}  // namespace velnor::api::artifacts
