#pragma once
// Pop-out windows: the view a pop-out shows (`PopoutRequest`), the key that decides which requests share
// one window, the window label made from the key, and the bundle URL a new pop-out loads. Pure functions
// of their arguments: callable from any thread, none can fail.

#include <optional>
#include <string>
#include <string_view>

namespace velnor::shell {

inline constexpr std::string_view kPopoutLabelPrefix = "popout-";
/// How many characters (Unicode scalar values) of the key the label keeps readable.
inline constexpr std::size_t kPopoutLabelReadable = 32;

struct PopoutRequest {
  std::string conv;
  std::optional<std::string> thread;
  std::optional<std::string> note;
  std::optional<std::string> artifact;
  bool huddle = false;
  bool notes = false;
};

/// conv + "#" + thread, else conv + "#artifact:" + artifact, else conv + "#huddle", else conv + "#notes",
/// else conv alone. The note never takes part: one conversation's notes pane is one window.
std::string popout_key(const PopoutRequest& request);

/// "popout-", the key's first 32 characters with every one that is not an ASCII letter, digit, "-" or "_"
/// made one "-", then "-" and the key's 64-bit FNV-1a hash as 16 lower-case hexadecimal digits.
std::string popout_label(std::string_view key);

/// "index.html?popout=<conv>", then "&thread=", "&huddleVideo=1", "&notesPane=1" (with "&note=" only
/// beside it) and "&artifact=" for what the request gives; every value percent-encoded.
std::string popout_url(const PopoutRequest& request);

/// Every byte but ASCII letters, digits and "-._~" as "%" and two upper-case hexadecimal digits.
std::string percent_encode(std::string_view text);

}  // namespace velnor::shell
