/*
 * Makes random identifiers, picks the workspace key a conversation falls under and fills variables
 * into message templates. An identifier is the caller's prefix followed by the hex text of random
 * bytes. Templates are filled by one replacement pass per variable, run while the variables' lock
 * is held.
 */
#include "core/ids.h"

#include <array>

#include "base/text.h"
#include "crypto/random.h"

namespace velnor {

void fmt_u128_hex(std::span<const std::uint8_t> bytes, std::string& out) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 0x0F]);
  }
}

CoreResult<std::string> new_random_id(std::string_view prefix) {
  std::array<std::uint8_t, 16> bytes{};
  if (!crypto::random_bytes(bytes)) return unexpected(CoreError::crypto("random source failed"));
  std::string id;
  id.reserve(prefix.size() + 32);
  id.append(prefix);
  fmt_u128_hex(bytes, id);
  return id;
}

std::string workspace_or_default(std::string_view workspace_id) {
  if (is_blank(workspace_id)) return std::string(kDefaultWorkspace);
  return std::string(workspace_id);
}

std::string workspace_or_default(const ConvMeta& meta) { return workspace_or_default(meta.workspace_id); }

namespace {
// `from` must not be empty: an empty text matches at every position and the loop would not end.
// The caller's placeholder has at least its four braces.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t pos = 0;
  bool changed = false;
  for (;;) {
    const std::size_t hit = text.find(from, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(to);
    // The search resumes behind the match in the old text, so a value that contains its own
    // placeholder is not expanded again.
    pos = hit + from.size();
    changed = true;
  }
  if (!changed) return;
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}
}  // namespace

std::string expand_template(const Locked<ScheduledVars>& vars, std::string_view tmpl) {
  if (tmpl.find("{{") == std::string_view::npos) return std::string(tmpl);
  return vars.with([&](const ScheduledVars& map) {
    std::string text(tmpl);
    // A later variable also sees text put in by an earlier one: with a = "{{b}}" and b = "x",
    // "{{a}}" ends as "x".
    for (const auto& [name, value] : map) {
      std::string placeholder = "{{" + name + "}}";
      replace_all(text, placeholder, value);
    }
    return text;
  });
}

}  // namespace velnor
