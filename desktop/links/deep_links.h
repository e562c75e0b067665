#pragma once
// Links of the program's own scheme ("velnor://invite/…", "velnor://msg/…") handed to the interface as
// "velnor://open-url". Two roads lead a link in: the launch that started the program (its links are
// delivered once, 1.5 seconds after setup, and only those of host "msg"), and a later launch while the
// program runs, which the single-instance facility hands to the running one (links of host "invite" and
// "msg", delivered at once). The interface decides what a link means; here links are only filtered by
// scheme and host. Every failure on these roads is silent.

#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kDeepLinkScheme = "velnor";
inline constexpr std::string_view kOpenUrlEvent = "velnor://open-url";
inline constexpr std::string_view kInviteLinkHost = "invite";
inline constexpr std::string_view kMessageLinkHost = "msg";

/// How long after setup the launch's own links are delivered, so that the interface listens by then.
inline constexpr std::chrono::milliseconds kStartupLinkDelay{1500};

/// The link as it is handed on (the scheme lower-cased, path, query and fragment kept) when `url` parses,
/// its scheme is "velnor" in any case and its host is exactly one of `hosts` (byte for byte: "MSG" is no
/// "msg"); none otherwise.
std::optional<std::string> accepted_link(std::string_view url, std::span<const std::string_view> hosts);

/// The links that arrive while the program runs: each accepted one (host "invite" or "msg"), in order,
/// is emitted as "velnor://open-url"; a failed emit is dropped.
void on_open_url(platform::App& app, const std::vector<std::string>& urls);

/// The launch's own links: after `delay`, each one of host "msg" is emitted as "velnor://open-url"; an
/// "invite" link and every other link are dropped. Runs on a thread of its own, which the caller owns; a
/// stop requested during the delay (destroying the thread asks for one) ends it with nothing emitted. Not
/// joinable when the system gives no thread: the links are dropped.
std::jthread deep_link_startup_thread(platform::App& app, std::vector<std::string> links,
                                      std::chrono::milliseconds delay = kStartupLinkDelay);

/// The setup step: listens for links for the rest of the process, starts the start-up thread when the
/// launch carried links (held by the application's states, so it ends with the application), and registers the "velnor" scheme for this user (a failure is ignored).
void start_deep_links(platform::App& app);

}  // namespace velnor::desktop
