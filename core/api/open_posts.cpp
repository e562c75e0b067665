/*
 * Decides, by the conversation id's prefix, whether server-sent posts are accepted, adding refused
 * ones to a shared counter, and turns an accepted post into the message to show or into nothing.
 */
#include "core/api/open_posts.h"

#include <utility>

#include "core/api/local_state.h"
#include "core/message_decorations.h"
#include "core/message_filters.h"

namespace velnor::api::open_channel {

std::optional<WireMessage> shown_message(CoreState& state, std::string_view conv, WireMessage m) {
  m.decorations = apply_message_decorations(state, conv, m);
  if (!is_listed_message(m)) return std::nullopt;
  return m;
}

bool takes_open_post(CoreState& state, std::string_view conv) {
  if (is_open_or_unsecured_conv(conv)) return true;
  state.message_counters.unsupported.fetch_add(1);
  return false;
}

void keep_posts_of(CoreState& state, std::string_view conv, std::vector<proto::OpenPost>& posts) {
  if (is_open_or_unsecured_conv(conv) || posts.empty()) return;
  // The size is read before clear(): three refused posts add 3.
  state.message_counters.unsupported.fetch_add(posts.size());
  posts.clear();
}

}  // namespace velnor::api::open_channel
