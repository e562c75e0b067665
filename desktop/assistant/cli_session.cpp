/*
 * Wraps a turn's text in one JSON message and queues it for the agent's standard input.
 */
#include "desktop/assistant/cli_session.h"

#include "json/writer.h"

namespace velnor::desktop {

std::string turn_line(std::string_view text) {
  std::string line = R"({"message":{"content":[{"text":)";
  // The writer adds the quotes and escapes line feeds, so a text of several lines still makes a
  // single line.
  json::json_write_str(line, text);
  line += R"(,"type":"text"}],"role":"user"},"type":"user"})";
  return line;
}

Result<void, std::string> send_user_turn(const CliSession& session, std::string_view text) {
  // A result of send that tests true means the line was not queued.
  if (session.line_sender.send(turn_line(text))) return unexpected(std::string("the Claude session is not running"));
  return {};
}

}  // namespace velnor::desktop
