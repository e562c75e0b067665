#include "core/message_reactions.h"

#include <algorithm>
#include <string>
#include <utility>

namespace velnor {
namespace {

/// Who a reaction record speaks for: the attested user, else the sending device.
std::pair<bool, std::string_view> reactor_of(const WireMessage& r) {
  if (!r.unverified && !r.sender_user.empty()) return {true, r.sender_user};
  return {false, r.sender};
}

}  // namespace

std::vector<ReactionCount> fold_reactions(const std::vector<WireMessage>& records, std::string_view self_user) {
  struct Shown {
    std::string_view emoji;
    std::pair<bool, std::string_view> reactor;
    bool on = false;
  };
  std::vector<std::string_view> emojis;  // in the order each first came
  std::vector<Shown> latest;             // one per (emoji, reactor): the latest record's verdict
  for (const WireMessage& r : records) {
    if (!r.react_target || r.body.empty()) continue;
    const auto reactor = reactor_of(r);
    if (std::find(emojis.begin(), emojis.end(), r.body) == emojis.end()) emojis.push_back(r.body);
    auto it = std::find_if(latest.begin(), latest.end(),
                           [&](const Shown& s) { return s.emoji == r.body && s.reactor == reactor; });
    if (it == latest.end()) it = latest.insert(latest.end(), Shown{r.body, reactor, false});
    it->on = !r.react_remove;
  }
  std::vector<ReactionCount> out;
  for (std::string_view emoji : emojis) {
    ReactionCount count{std::string(emoji), 0, false};
    for (const Shown& s : latest) {
      if (s.emoji != emoji || !s.on) continue;
      ++count.count;
      if (!self_user.empty() && s.reactor.first && s.reactor.second == self_user) count.mine = true;
    }
    if (count.count > 0) out.push_back(std::move(count));
  }
  return out;
}

}  // namespace velnor
