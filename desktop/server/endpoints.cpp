/*
 * Works out the start-up endpoints from the environment, the saved record and the development
 * defaults. Each endpoint is chosen separately, so one result can mix sources: VELNOR_WS may
 * supply the WebSocket URL while the other two come from the file.
 */
#include "desktop/server/endpoints.h"

#include <cstdlib>

#include "base/text.h"

namespace velnor::desktop {
namespace {

std::optional<std::string> env_text(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || !is_valid_utf8(v)) return std::nullopt;
  return std::string(v);
}

void replace_first(std::string& text, std::string_view from, std::string_view to) {
  const std::size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
}

}  // namespace

EndpointEnvironment EndpointEnvironment::from_process() {
  return {env_text("VELNOR_WS"), env_text("VELNOR_HTTP_URL"), env_text("VELNOR_KC_URL"), env_text("VELNOR_KC_PORT")};
}

std::string default_kc_url(const EndpointEnvironment& env) {
  return "http://localhost:" + (env.kc_port ? *env.kc_port : std::string("8081"));
}

std::string default_http_url() { return "http://localhost:8080"; }

std::optional<std::string> derive_http_url(const std::optional<std::string>& http_url,
                                           const std::optional<std::string>& ws_url) {
  if (http_url) return http_url;
  if (!ws_url) return std::nullopt;
  std::string url = *ws_url;
  while (url.ends_with("/ws")) url.resize(url.size() - 3);
  replace_first(url, "wss://", "https://");
  replace_first(url, "ws://", "http://");
  return url;
}

// The parameters come as http, kc, ws but the record's fields as http, ws, kc. All are strings, so
// the compiler would not notice a swap.
ServerConfig server_urls(std::string http, std::string kc, std::string ws) {
  return ServerConfig{std::move(http), std::move(ws), std::move(kc)};
}

ResolvedEndpoints resolve_endpoints(const EndpointEnvironment& env, const std::optional<ServerConfig>& file) {
  ResolvedEndpoints out;
  if (env.ws) {
    out.ws_url = env.ws;
  } else if (file) {
    out.ws_url = file->ws_url;
  }

  if (env.kc_url) {
    out.kc_url = *env.kc_url;
  } else if (file) {
    out.kc_url = file->kc_url;
  } else {
    out.kc_url = default_kc_url(env);
  }

  if (env.http_url) {
    out.http_url = *env.http_url;
  } else if (file) {
    out.http_url = file->server_url;
  } else {
    out.http_url = derive_http_url(std::nullopt, out.ws_url).value_or(default_http_url());
  }

  if (out.ws_url) out.server = server_urls(out.http_url, out.kc_url, *out.ws_url);
  return out;
}

}  // namespace velnor::desktop
