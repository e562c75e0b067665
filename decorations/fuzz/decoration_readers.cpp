// Feeds arbitrary bytes to the script gate, to both explicit-decoration entry points and, when the input
// reads as a script, to the selection of a message's decorations with the input as message text; and
// checks that the word search agrees with its definition on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "decorations/selection.h"
#include "decorations/script_validation.h"
#include "decorations/text_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const EnabledKinds all{"background", "border", "text_style", "flare",     "animation", "effect",
                         "callout",    "label",  "spoiler",    "highlight", "pixel_map"};
  const EnabledKinds some{"label", "spoiler", "flare"};

  (void)parse_message_decorations(text, all);
  (void)parse_message_decorations(text, some);

  const MessageFacts facts{text, text, size % 2 == 0, size % 3 == 0, size % 5 == 0};
  (void)decorate_message(text, nullptr, all, facts);

  const auto script = validate_decoration_script(text);
  if (script) {
    (void)decorate_message(text, &*script, all, facts);
    (void)decorate_message(std::nullopt, &*script, some, facts);
    (void)matching_rule_decorations(script->rules, facts);
  }
  // The fast word search must agree with cutting the text into pieces: the first line is the word.
  const auto nl = text.find('\n');
  const std::string_view word = text.substr(0, nl == std::string_view::npos ? 0 : nl);
  const std::string_view haystack = nl == std::string_view::npos ? text : text.substr(nl + 1);
  if (contains_word(haystack, word) != contains_word_by_cutting(haystack, word)) __builtin_trap();
  return 0;
}
