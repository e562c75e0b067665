/*
 * Builds log and chat lines: each constructor stamps the time and passes its free texts through
 * cut_text, so the length limits hold for lines made here.
 */
#include "desktop/assistant/assistant_records.h"

#include "base/text.h"

namespace velnor {

std::string cut_text(std::string_view text, std::size_t limit) {
  const std::string_view head = first_scalars(text, limit);
  // The head is a prefix, so equal byte sizes mean nothing was cut. With limit 2, "hé" is 3 bytes
  // on both sides and stays whole; "héé" has a 3-byte head out of 5 and becomes "hé" plus the
  // mark.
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
