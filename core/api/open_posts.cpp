#include "core/api/open_posts.h"

#include <utility>

#include "core/message_decorations.h"
#include "core/message_filters.h"

namespace velnor::api::open_channel {

std::optional<WireMessage> shown_message(CoreState& state, std::string_view conv, WireMessage m) {
  m.decorations = apply_message_decorations(state, conv, m);
  if (!is_listed_message(m)) return std::nullopt;
  return m;
}

}  // namespace velnor::api::open_channel
