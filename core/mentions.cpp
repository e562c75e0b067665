#include "core/mentions.h"

#include <array>
#include <string>

#include "base/text.h"
#include "decorations/text_match.h"

namespace velnor {
namespace {

bool is_ascii_alnum(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_handle_word_byte(unsigned char c) { return is_ascii_alnum(c) || c == '-' || c == '.' || c == '_'; }

/// The scalar ending right before `pos`, or none when the bytes there are not well-formed UTF-8.
std::optional<char32_t> scalar_before(std::string_view text, std::size_t pos) {
  std::size_t start = pos;
  // A scalar is at most four bytes: one lead byte and up to three continuation bytes.
  while (start > 0 && pos - start < 4) {
    --start;
    if ((static_cast<unsigned char>(text[start]) & 0xC0) != 0x80) break;
  }
  std::size_t at = start;
  auto c = next_scalar(text, at);
  if (!c || at != pos) return std::nullopt;
  return c;
}

constexpr std::array<std::string_view, 4> kBroadcastWords = {"channel", "here", "everyone", "all"};

/// Lower-cased text; an input the case mapper cannot take (2 GiB or more) is compared as it is.
std::string lowered(std::string_view text) { return unicode_lower(text).value_or(std::string(text)); }

}  // namespace

bool has_handle_mention(std::string_view text, std::string_view handle) {
  if (handle.empty()) return false;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at > 0 && is_handle_word_byte(static_cast<unsigned char>(text[at - 1]))) continue;
    if (text.substr(at + 1).starts_with(handle)) return true;
  }
  return false;
}

bool has_broadcast_mention(std::string_view text) {
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    if (at > 0) {
      auto before = scalar_before(text, at);
      if (!before || !is_unicode_white_space(*before)) continue;
    }
    const std::string_view rest = text.substr(at + 1);
    for (std::string_view word : kBroadcastWords) {
      if (!rest.starts_with(word)) continue;
      if (rest.size() == word.size()) return true;
      const auto next = static_cast<unsigned char>(rest[word.size()]);
      if (!is_ascii_alnum(next) && next != '_') return true;
    }
  }
  return false;
}

bool is_mentioned(std::string_view text, std::string_view user_id, std::string_view display_name,
                  bool allow_broadcast) {
  const std::string body = lowered(text);
  if (has_handle_mention(body, lowered(user_id))) return true;
  if (has_handle_mention(body, lowered(display_name))) return true;
  return allow_broadcast && has_broadcast_mention(body);
}

}  // namespace velnor
