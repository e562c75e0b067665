/*
 * Turns a create, a vote or a close into a PollEvent and sends it down one common path,
 * send_poll_event. The event is written out first and only then policed and sent by
 * send_plugin_content, so an event that cannot be written is refused before the plugin check,
 * which may have to ask the server.
 */
#include "core/api/polls.h"

#include <utility>
#include <variant>

#include "base/text.h"
#include "core/api/plugin_policies.h"

namespace velnor::api::polls {

boost::asio::awaitable<CoreResult<std::string>> send_poll_event(CoreState& state, std::string conv, PollEvent event) {
  auto written = write_sendable_poll_event(event);
  if (!written) co_return unexpected(poll_refusal(written.error()));
  messaging::OutgoingContent content;
  content.poll = std::move(*written);
  // Votes and closes give false, so the creation limit does not apply to them: a member whose new
  // poll is refused with "polls_mods_only" is not stopped by that rule when voting.
  const bool creates = std::holds_alternative<PollEvent::Create>(event.kind);
  auto sent = co_await send_plugin_content(state, kPollsRule, std::move(conv), creates, std::move(content));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::string>> create_poll(CoreState& state, std::string conv, std::string question,
                                                            std::vector<std::string> options, bool multi,
                                                            std::optional<std::int64_t> closes_at) {
  // Only the question is trimmed here; the options reach the validator as they were given.
  PollEvent event{PollEvent::Create{std::string(trim(question)), std::move(options), multi, closes_at}};
  auto sent = co_await send_poll_event(state, std::move(conv), std::move(event));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::string>> vote_poll(CoreState& state, std::string conv, std::string poll_id,
                                                          std::vector<std::uint32_t> choice) {
  PollEvent event{PollEvent::Vote{std::move(poll_id), std::move(choice)}};
  auto sent = co_await send_poll_event(state, std::move(conv), std::move(event));
  co_return sent;
}

boost::asio::awaitable<CoreResult<std::string>> close_poll(CoreState& state, std::string conv, std::string poll_id) {
  PollEvent event{PollEvent::Close{std::move(poll_id)}};
  auto sent = co_await send_poll_event(state, std::move(conv), std::move(event));
  co_return sent;
}

}  // namespace velnor::api::polls
