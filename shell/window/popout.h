#pragma once
// Pop-out windows: the view a pop-out shows (`PopoutRequest`), the key that decides which requests share
// one window, the window label made from the key, the bundle URL and title a new pop-out gets, and
// opening one. The key, label, URL, title and description are pure functions of their arguments; every
// function is callable from any thread and only open_popout can fail.

#include <optional>
#include <string>
#include <string_view>

#include "platform/app/app.h"
#include "platform/opener/opener.h"
#include "platform/platform_result.h"
#include "platform/window/windows.h"

namespace velnor::shell {

inline constexpr std::string_view kPopoutLabelPrefix = "popout-";
/// How many characters (Unicode scalar values) of the key the label keeps readable.
inline constexpr std::size_t kPopoutLabelReadable = 32;
/// How many characters (Unicode scalar values) of the proposed title a pop-out's title keeps.
inline constexpr std::size_t kPopoutTitleChars = 120;

// Inner sizes of a new pop-out, in logical pixels: an artifact gets the larger window.
inline constexpr double kPopoutWidth = 720;
inline constexpr double kPopoutHeight = 640;
inline constexpr double kArtifactPopoutWidth = 960;
inline constexpr double kArtifactPopoutHeight = 760;
inline constexpr double kPopoutMinWidth = 380;
inline constexpr double kPopoutMinHeight = 320;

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

/// The first kPopoutTitleChars characters of `proposed`, trimmed of White_Space, as "<text> — Velnor";
/// "Velnor" alone when nothing is left.
std::string popout_title(std::string_view proposed);

/// A new pop-out's description: its label and URL, popout_title(proposed_title), the inner size (the
/// artifact size when the request names an artifact), the minimum inner size, visible, and the guard every
/// window of the program has (bundle_navigation_guard with `opener`, which must outlive the window).
platform::WindowSpec popout_window_spec(const PopoutRequest& request, std::string_view proposed_title,
                                        platform::Opener& opener);

/// Brings the request's pop-out forward when it is open (bring_to_front: its address, title and size stay
/// as they are); otherwise opens it from popout_window_spec and focuses it. Fails only when the window
/// cannot be created, with the window layer's text.
platform::PlatformResult<void> open_popout(platform::App& app, const PopoutRequest& request,
                                           std::string_view proposed_title);

}  // namespace velnor::shell
