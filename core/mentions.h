#pragma once
// Whether a message text mentions a user: "@" followed by the user's id or display name (a handle
// mention), or, where the caller lets them count, "@" followed by "channel", "here", "everyone" or "all"
// (a broadcast mention). Both sides are compared after full Unicode lower-casing. Pure; no state.

#include <string_view>

namespace velnor {

/// `text` and `handle` are already lower-cased. An "@" counts unless the character before it is an
/// ASCII letter or digit, "-", "." or "_"; it matches when the handle's bytes follow it (nothing is
/// required after the handle). An empty handle never matches.
bool has_handle_mention(std::string_view text, std::string_view handle);

/// `text` is already lower-cased. An "@" at the start or after a White_Space character, followed by one
/// of the broadcast words that is not continued by an ASCII letter, digit or "_".
bool has_broadcast_mention(std::string_view text);

/// Lower-cases the three texts, then tests the user id, the display name and, when `allow_broadcast`,
/// the broadcast words.
bool is_mentioned(std::string_view text, std::string_view user_id, std::string_view display_name,
                  bool allow_broadcast);

}  // namespace velnor
