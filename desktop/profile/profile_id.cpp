#include "desktop/profile/profile_id.h"

#include "base/text.h"
#include "decorations/text_match.h"
#include "desktop/profile/profile_files.h"

namespace velnor::desktop {

std::string profile_id_from_email(std::string_view email) {
  // Full lower-casing matters: the Kelvin sign becomes "k", a dotted capital I an "i" with a combining dot.
  const std::string lower = unicode_lower(email).value_or(ascii_lower(email));
  std::string id;
  bool kept_last = false;
  for (const char c : lower) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      id.push_back(c);
      kept_last = true;
    } else {
      if (kept_last) id.push_back('-');
      kept_last = false;
    }
  }
  while (!id.empty() && id.back() == '-') id.pop_back();
  if (id.empty()) return std::string(kDefaultProfileId);
  return id;
}

}  // namespace velnor::desktop
