#pragma once
// Polls: creating, voting and closing are each one poll event sent as the `poll` member of an ordinary
// message; every client works the poll's state out of the events it receives. The core keeps none.
//
// Threading: core actor thread, one command at a time.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "core/content/poll_event.h"
#include "core/core_error.h"
#include "core/state/core_state.h"

namespace velnor::api::polls {

/// Each gives the id of the message that carried the event. Refused before anything is sent: "poll_" +
/// the validator's word, "polls_disabled", or for a create "polls_mods_only".
boost::asio::awaitable<CoreResult<std::string>> create_poll(CoreState& state, std::string conv, std::string question,
                                                            std::vector<std::string> options, bool multi,
                                                            std::optional<std::int64_t> closes_at);
boost::asio::awaitable<CoreResult<std::string>> vote_poll(CoreState& state, std::string conv, std::string poll_id,
                                                          std::vector<std::uint32_t> choice);
boost::asio::awaitable<CoreResult<std::string>> close_poll(CoreState& state, std::string conv, std::string poll_id);

/// The shared last step: validated, policed and sent.
boost::asio::awaitable<CoreResult<std::string>> send_poll_event(CoreState& state, std::string conv, PollEvent event);

}  // namespace velnor::api::polls
