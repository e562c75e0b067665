/*
 * Keeps the answer callback in a unique_ptr whose null state means "answered". Both answers, the
 * destructor and move assignment go through finish, which empties that pointer, so the callback is
 * called at most once.
 */
#include "platform/ipc/invoke.h"

namespace velnor::platform {

Reply::Reply(Deliver deliver) : deliver_(std::make_unique<Deliver>(std::move(deliver))) {}

Reply& Reply::operator=(Reply&& other) noexcept {
  if (this != &other) {
    if (pending()) finish({false, std::string(kUnansweredText)});
    deliver_ = std::move(other.deliver_);
  }
  return *this;
}

Reply::~Reply() {
  if (pending()) finish({false, std::string(kUnansweredText)});
}

void Reply::resolve(std::string json) { finish({true, std::move(json)}); }

void Reply::reject(std::string error) { finish({false, std::move(error)}); }

void Reply::finish(ReplyOutcome outcome) {
  if (!deliver_) return;
  // Taken out before the call, so pending() is already false while the callback runs.
  const auto deliver = std::move(deliver_);
  if (*deliver) (*deliver)(std::move(outcome));
}

}  // namespace velnor::platform
