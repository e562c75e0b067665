/*
 * Replays reaction records in order to find those still in effect, then counts them per emoji.
 * Order matters, since a withdrawal removes only reactions already met.
 */
#include "core/message_reactions.h"

#include <algorithm>
#include <string>
#include <utility>

#include "core/message_authorship.h"

namespace velnor {

std::vector<ReactionCount> fold_reactions(const std::vector<WireMessage>& records, std::string_view self_user) {
  std::vector<std::string_view> emojis;  // in the order each first came
  std::vector<const WireMessage*> shown;  // the reactions in effect, one per reactor and emoji
  for (const WireMessage& r : records) {
    if (!r.react_target || r.body.empty()) continue;
    // An emoji withdrawn by everyone and later given again keeps its first place.
    if (std::find(emojis.begin(), emojis.end(), r.body) == emojis.end()) emojis.push_back(r.body);
    if (r.react_remove) {
      // If one user's two verified devices both react, one entry is held, and a withdrawal from
      // either removes it.
      std::erase_if(shown, [&](const WireMessage* s) { return withdrawal_applies(*s, r); });
    } else if (std::none_of(shown.begin(), shown.end(),
                            [&](const WireMessage* s) { return s->body == r.body && same_author(*s, r); })) {
      shown.push_back(&r);
    }
  }
  std::vector<ReactionCount> out;
  for (std::string_view emoji : emojis) {
    ReactionCount count{std::string(emoji), 0, false};
    for (const WireMessage* s : shown) {
      if (s->body != emoji) continue;
      ++count.count;
      // An unverified reaction still adds to the count but never sets `mine`.
      if (!self_user.empty() && !s->unverified && s->sender_user == self_user) count.mine = true;
    }
    if (count.count > 0) out.push_back(std::move(count));
  }
  return out;
}

}  // namespace velnor
