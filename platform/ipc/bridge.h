#pragma once
// The IPC bridge's rules, shared by every webview implementation: which pages may invoke commands, and how
// an invoke reaches the one command handler.
//
// Only pages of the program's own bundle may invoke: the bundle is served from kBundleScheme with the host
// kBundleHost, and a page whose URL is anything else (a site the webview navigated to, a data: or file:
// page) gets no IPC: its invoke is refused with kForeignPageText before the handler sees it.

#include <functional>
#include <string>
#include <string_view>

#include "platform/ipc/invoke.h"

namespace velnor::platform {

inline constexpr std::string_view kBundleScheme = "velnor-app";
inline constexpr std::string_view kBundleHost = "bundle";
/// The bundle's root, "velnor-app://bundle/"; pages are resolved against it ("index.html").
std::string bundle_url(std::string_view relative);

inline constexpr std::string_view kForeignPageText = "this page may not invoke commands";

/// True when `page_url` is a page of the bundle: the scheme and host above, then "/", "?", "#" or the end.
bool is_bundle_page(std::string_view page_url) noexcept;

/// Takes an invoke by reference and returns true when its command exists; the invoke has then been taken
/// over (answered, or moved into a task that answers it). On false the invoke is left as it came, and the
/// bridge answers "Command {} not found".
using InvokeHandler = std::function<bool(Invoke&)>;

/// "Command {} not found", the name as sent.
std::string command_not_found(std::string_view name);

/// Hands one invoke to `handler`, or refuses it: a foreign page, or a name the handler does not know.
void deliver_invoke(const InvokeHandler& handler, Invoke invoke);

}  // namespace velnor::platform
