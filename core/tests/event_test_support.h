#pragma once
// What the push and poll tests share: a core over the test doubles with recording services, and the
// queued events drained in poll order.

#include <memory>
#include <string>
#include <vector>

#include "core/events/event_poll.h"
#include "core/tests/recording_services.h"
#include "testing/core/core_fixture.h"

namespace velnor::testing {

struct EventFixture : CoreFixture {
  std::shared_ptr<RecordingServices> services = std::make_shared<RecordingServices>();
  EventFixture() { state->services = services; }
};

/// Takes out everything queued and flagged, in the poll's order.
inline std::vector<CoreEvent> drain_events(CoreState& state) {
  std::vector<CoreEvent> out;
  while (auto e = take_next_event(state)) out.push_back(std::move(*e));
  return out;
}

inline CoreEvent ev(CoreEvent::Value v) { return CoreEvent{std::move(v)}; }

/// A membership entry with no timestamp.
inline MembershipEntry entry(std::string conv, std::string user, std::string actor, std::string action) {
  return {std::move(conv), std::move(user), std::move(actor), std::move(action), 0};
}

}  // namespace velnor::testing
