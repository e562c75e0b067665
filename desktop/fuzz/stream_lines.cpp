// The reading of what the assistant's agent writes on its standard output: the stream cut into lines in
// whatever pieces it arrives, each line read as JSON and as a stream-JSON message. Besides crashes and
// sanitizer reports: the lines are the same in any pieces and always UTF-8, and so is every tool call's name
// (an empty name is the agent's own text and stays as written).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/fuzz/fuzz_require.h"
#include "base/text.h"
#include "desktop/assistant/stream_reading.h"

using velnor::fuzzing::require;

namespace {

using namespace velnor;
using namespace velnor::desktop;

std::vector<std::string> lines_of(std::string_view stream, std::size_t step) {
  LineSplitter splitter;
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < stream.size(); at += step) {
    splitter.feed(stream.substr(at, step));
    while (auto line = splitter.next_line()) lines.push_back(std::move(*line));
  }
  if (auto last = splitter.rest()) lines.push_back(std::move(*last));
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + data[0] % 32;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::vector<std::string> lines = lines_of(stream, step);
  require(lines == lines_of(stream, stream.size() + 1), "the lines differ with the pieces");
  for (const std::string& line : lines) {
    require(is_valid_utf8(line), "a line is not UTF-8");
    const auto value = read_stream_line(line);
    if (!value) continue;
    const StreamMessage message = read_stream_message(*value);
    for (const StreamBlock& block : message.blocks)
      require(block.kind != StreamBlock::Kind::ToolUse || is_valid_utf8(block.name), "a tool call's name is not UTF-8");
  }
  return 0;
}
