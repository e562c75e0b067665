#pragma once
// The commands that speak to a server's HTTP side without the core: probe_server (is this address a
// Velnor server, and what configuration follows from it), server_meta (the configured server's /version
// document), unfurl (a link's preview through the server) and giphy_search (GIF search through the
// server). Each call builds its own client with its own whole-request time limit and keeps nothing; the
// only lock touched is AppState's server part, for copying the HTTP base.

#include <chrono>
#include <span>
#include <string>
#include <string_view>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "desktop/settings/settings_records.h"
#include "desktop/views/shell_views.h"
#include "shell/ipc/command_table.h"

namespace velnor::desktop {

inline constexpr std::chrono::seconds kServerProbeTimeLimit{10};
inline constexpr std::chrono::seconds kUnfurlTimeLimit{8};
inline constexpr std::chrono::seconds kGifSearchTimeLimit{12};

/// An address carrying "user@" or "user:password@" is refused before any request, so that no
/// credential reaches a request or an error text.
inline constexpr std::string_view kServerUrlUserPartError = "Server URL must not contain a user name or password";

/// The configuration of the server at `url` (blanks and trailing "/" removed, the scheme lower-cased),
/// when it answers /version like a Velnor server.
boost::asio::awaitable<Result<ServerConfig, std::string>> probe_server(std::string url);

/// The /version document under `http_base` (trailing "/" removed), whatever the reply's status, as the
/// JSON text the server sent.
boost::asio::awaitable<Result<shell::JsonText, std::string>> server_meta(std::string http_base);

/// The server's preview of `link`: its JSON text for a 200 reply, null for any other status.
boost::asio::awaitable<Result<shell::JsonText, std::string>> unfurl(std::string http_base,
                                                                                    std::string link);

/// The usable results of the server's GIF search for `query`, in its order.
boost::asio::awaitable<Result<std::vector<GifResult>, std::string>> giphy_search(std::string http_base,
                                                                                  std::string query);

std::span<const shell::CommandRow> server_request_command_rows();

}  // namespace velnor::desktop
