#pragma once
// The three server endpoints at start-up: the WebSocket URL the core connects to, the server's HTTP base
// URL and the identity provider's base URL, each from its environment variable, else server.json, else a
// development default on this machine. Resolved once; afterwards only set_server_config changes them.

#include <optional>
#include <string>
#include <string_view>

#include "desktop/settings/settings_records.h"

namespace velnor::desktop {

/// The variables that steer the endpoints. Each counts as set when it exists with a valid UTF-8 value;
/// an empty value counts as set and no value is trimmed or checked.
struct EndpointEnvironment {
  std::optional<std::string> ws{};        // VELNOR_WS
  std::optional<std::string> http_url{};  // VELNOR_HTTP_URL
  std::optional<std::string> kc_url{};    // VELNOR_KC_URL
  std::optional<std::string> kc_port{};   // VELNOR_KC_PORT

  /// Reads the four from the process environment.
  static EndpointEnvironment from_process();
};

/// "http://localhost:" followed by VELNOR_KC_PORT when set (unchanged, even empty), else "8081".
std::string default_kc_url(const EndpointEnvironment& env);
/// "http://localhost:8080".
std::string default_http_url();

/// The HTTP URL when given; none without a WebSocket URL; else the WebSocket URL without its trailing
/// "/ws" endings (all of them), with the first "wss://" turned into "https://" and then the first "ws://"
/// into "http://".
std::optional<std::string> derive_http_url(const std::optional<std::string>& http_url,
                                           const std::optional<std::string>& ws_url);

/// {serverUrl: http, wsUrl: ws, kcUrl: kc}.
ServerConfig server_urls(std::string http, std::string kc, std::string ws);

struct ResolvedEndpoints {
  std::optional<std::string> ws_url;
  std::string kc_url;
  std::string http_url;
  /// {http, ws, kc}; present only when a WebSocket URL is known.
  std::optional<ServerConfig> server;
};

/// The start-up resolution from the environment and the record of server.json (none when it did not load).
ResolvedEndpoints resolve_endpoints(const EndpointEnvironment& env, const std::optional<ServerConfig>& file);

}  // namespace velnor::desktop
