#include "desktop/assistant/assistant_records.h"

namespace velnor {

std::string_view first_chars(std::string_view text, std::size_t limit) noexcept {
  // A character starts at every byte that is not a UTF-8 continuation byte; the cut falls just before
  // the character that would exceed the limit, so no character is split.
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == limit) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::string cut_text(std::string_view text, std::size_t limit) {
  const std::string_view head = first_chars(text, limit);
  if (head.size() == text.size()) return std::string(text);
  std::string out;
  out.reserve(head.size() + kCutMark.size());
  out.append(head).append(kCutMark);
  return out;
}

LogEntry new_log_entry(std::string_view kind, std::string_view summary, std::string_view detail,
                       WallTime now) {
  return LogEntry{ms_since_epoch(now), std::string(kind), cut_text(summary, kLogTextLimit),
                  cut_text(detail, kLogTextLimit)};
}

ChatMessage new_chat_message(std::string_view role, std::string_view text, std::string_view detail,
                             WallTime now) {
  return ChatMessage{ms_since_epoch(now), std::string(role), cut_text(text, kChatTextLimit),
                     cut_text(detail, kLogTextLimit)};
}

}  // namespace velnor
