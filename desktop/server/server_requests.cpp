/*
 * Answers four commands with one HTTP GET each: checking a server the user typed in, reading the
 * configured server's version document, previewing a link and searching for GIFs. The probe takes
 * its address from the arguments; the other commands first copy the HTTP base out of AppState. The
 * public functions build the URL, get sends it under a time limit and reply_json checks the body
 * before the result is shaped. Nothing here changes AppState or saves what the probe found.
 */
#include "desktop/server/server_requests.h"

#include <optional>
#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/server/server_url.h"
#include "desktop/settings/settings_json.h"
#include "desktop/state/app_state.h"
#include "http/form_encoding.h"
#include "http/http_client.h"
#include "json/value.h"

namespace velnor::desktop {

struct ProbeServerArgs {
  std::string url;
};
// It has the same shape as ProbeServerArgs but is a type of its own, because the Record chosen by
// type carries the command's own "expecting" text.
struct UnfurlArgs {
  std::string url;
};
struct GiphySearchArgs {
  std::string query;
};

}  // namespace velnor::desktop

template <>
struct velnor::json::Record<velnor::desktop::ProbeServerArgs> {
  using T = velnor::desktop::ProbeServerArgs;
  static constexpr std::string_view expecting = "probe_server arguments";
  static constexpr Field<T> fields[] = {required<&T::url>("url")};
};
template <>
struct velnor::json::Record<velnor::desktop::UnfurlArgs> {
  using T = velnor::desktop::UnfurlArgs;
  static constexpr std::string_view expecting = "unfurl arguments";
  static constexpr Field<T> fields[] = {required<&T::url>("url")};
};
template <>
struct velnor::json::Record<velnor::desktop::GiphySearchArgs> {
  using T = velnor::desktop::GiphySearchArgs;
  static constexpr std::string_view expecting = "giphy_search arguments";
  static constexpr Field<T> fields[] = {required<&T::query>("query")};
};

namespace velnor::desktop {
namespace {

using shell::CommandContext;
using shell::JsonText;

std::string without_trailing_slashes(std::string_view text) {
  while (text.ends_with('/')) text.remove_suffix(1);
  return std::string(text);
}

bool has_user_part(std::string_view url) {
  const std::size_t sep = url.find("://");
  if (sep == std::string_view::npos) return false;
  const std::string_view rest = url.substr(sep + 3);
  return rest.substr(0, rest.find_first_of("/?#")).find('@') != std::string_view::npos;
}

// A client with the defaults and this whole-request limit.
Result<http::HttpClient, std::string> client_with_limit(std::chrono::milliseconds limit) {
  http::HttpOptions options;
  options.time_limit = limit;
  return http::HttpClient::build(std::move(options));
}

// One GET with no headers or body of its own; a failure to get a reply reads "Couldn't reach {url}: …".
// (Callers pass named values only: GCC 12 can destroy a temporary of a co_await expression twice.)
boost::asio::awaitable<Result<http::HttpResponse, std::string>> get(std::chrono::milliseconds limit,
                                                                     const std::string& url, const std::string& query) {
  // The time limit belongs to the client's options, so each request builds a client of its own.
  auto client = client_with_limit(limit);
  if (!client) co_return unexpected(std::move(client).error());
  http::HttpRequest request;
  // The query must arrive already encoded. An empty one adds no "?" to the URL.
  request.url = query.empty() ? url : url + "?" + query;
  auto reply = co_await client->send(std::move(request));
  // The address put into this text is url, without the query.
  if (!reply) co_return unexpected(fmt::format("Couldn't reach {}: {}", url, http::http_error_text(reply.error())));
  co_return std::move(*reply);
}

// The reply's body when it is one JSON value, else the client's text for what went wrong reading it.
Result<json::Value, std::string> reply_json(const http::HttpResponse& reply) {
  // A reply can have a status and still have failed while its body was read, so this comes before
  // parsing what did arrive.
  if (reply.body_error) return unexpected(reply.body_error->message);
  auto value = json::parse(reply.body);
  if (!value) return unexpected("error decoding the reply body: " + value.error().text());
  return std::move(*value);
}

std::string kc_base_of(const json::Value* issuer) {
  if (issuer == nullptr || !issuer->is_string()) return {};
  const std::string& text = issuer->as_string();
  return text.substr(0, text.find("/realms/"));
}

}  // namespace

boost::asio::awaitable<Result<ServerConfig, std::string>> probe_server(std::string url) {
  // Trimming comes first, because a space after the last slash would otherwise hide that slash
  // from the stripping.
  const std::string server_url = normalize_server_url(without_trailing_slashes(trim(url)));
  auto ws_base = check_server_url(server_url);
  if (!ws_base) co_return unexpected(std::move(ws_base).error());
  // Refused before any request is made, so an address with a user part is neither contacted nor
  // returned as a configuration.
  if (has_user_part(server_url)) co_return unexpected(std::string(kServerUrlUserPartError));

  const std::string version_url = server_url + "/version";
  // get takes the URL and the query by reference, so both are locals that outlive the wait.
  const std::string no_query;
  auto reply = co_await get(kServerProbeTimeLimit, version_url, no_query);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The status is checked before the body, so an HTML error page is reported by its HTTP status
  // and not as broken JSON.
  if (!reply->is_success()) co_return unexpected(fmt::format("{} returned HTTP {}", version_url, reply->status_line()));
  auto doc = reply_json(*reply);
  if (!doc) co_return unexpected(fmt::format("{} did not return a Velnor /version response: {}", version_url, doc.error()));
  // Any JSON document could come from some other web server. The key has to be there, but its
  // value is not looked at.
  if (doc->find("protocol_version") == nullptr)
    co_return unexpected(fmt::format("{} doesn't look like a Velnor server (no protocol_version)", server_url));
  // The "/ws" added here is the ending that derive_http_url takes off again. A server that names
  // no oidc_issuer still passes the probe, with an empty kcUrl.
  co_return ServerConfig{server_url, *ws_base + "/ws", kc_base_of(doc->find("oidc_issuer"))};
}

boost::asio::awaitable<Result<JsonText, std::string>> server_meta(std::string http_base) {
  const std::string url = without_trailing_slashes(http_base) + "/version";
  const std::string no_query;
  auto reply = co_await get(kServerProbeTimeLimit, url, no_query);
  if (!reply) co_return unexpected(std::move(reply).error());
  // The status is not considered here, unlike in probe_server: a body that parses as JSON is the
  // answer. The parsed value serves only as that check, and the caller gets the server's own text,
  // not a new encoding of it.
  auto doc = reply_json(*reply);
  if (!doc) co_return unexpected(fmt::format("{} did not return a Velnor /version response: {}", url, doc.error()));
  co_return JsonText{std::move(reply->body)};
}

boost::asio::awaitable<Result<JsonText, std::string>> unfurl(std::string http_base, std::string link) {
  const std::string url = without_trailing_slashes(http_base) + "/unfurl";
  const http::FormFields fields = {{"url", std::move(link)}};
  const std::string query = http::form_encode(fields);
  auto reply = co_await get(kUnfurlTimeLimit, url, query);
  if (!reply) co_return unexpected(std::move(reply).error());
  // Any status but 200 means there is no preview, which is answered as JSON null and not as an
  // error. Only failing to get a reply, or a 200 whose body is not JSON, fails the call.
  if (reply->status != 200) co_return JsonText{std::string("null")};
  auto doc = reply_json(*reply);
  if (!doc) co_return unexpected(std::move(doc).error());
  co_return JsonText{std::move(reply->body)};
}

boost::asio::awaitable<Result<std::vector<GifResult>, std::string>> giphy_search(std::string http_base,
                                                                                  std::string query) {
  const std::string url = without_trailing_slashes(http_base) + "/giphy/search";
  const http::FormFields fields = {{"q", std::move(query)}};
  const std::string encoded = http::form_encode(fields);
  auto reply = co_await get(kGifSearchTimeLimit, url, encoded);
  if (!reply) co_return unexpected(std::move(reply).error());
  auto doc = reply_json(*reply);
  if (!doc) co_return unexpected(std::move(doc).error());
  const json::Value* gifs = doc->find("gifs");
  // A reply without "gifs" counts as a search that found nothing.
  if (gifs == nullptr) co_return std::vector<GifResult>();
  co_return gif_results(*gifs);
}

namespace {

boost::asio::awaitable<Result<ServerConfig, std::string>> probe_server_command(CommandContext&, ProbeServerArgs args) {
  auto result = co_await probe_server(std::move(args.url));
  co_return result;
}

boost::asio::awaitable<Result<JsonText, std::string>> server_meta_command(CommandContext& ctx) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  // The base is this task's own string, so a set_server_config that runs during the wait does not
  // change the request under way.
  std::string base = (*state)->http_url_value();
  auto result = co_await server_meta(std::move(base));
  co_return result;
}

boost::asio::awaitable<Result<JsonText, std::string>> unfurl_command(CommandContext& ctx,
                                                                                    UnfurlArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  std::string base = (*state)->http_url_value();
  auto result = co_await unfurl(std::move(base), std::move(args.url));
  co_return result;
}

boost::asio::awaitable<Result<std::vector<GifResult>, std::string>> giphy_search_command(CommandContext& ctx,
                                                                                          GiphySearchArgs args) {
  auto state = ctx.state<AppState>("state");
  if (!state) co_return unexpected(std::move(state).error());
  std::string base = (*state)->http_url_value();
  auto result = co_await giphy_search(std::move(base), std::move(args.query));
  co_return result;
}

// All four wait on the network, so they are task rows, unlike the main-thread getters of
// server_commands.cpp.
constexpr shell::CommandRow kServerRequestRows[] = {
    shell::task_command<&probe_server_command>("probe_server"),
    shell::task_command<&server_meta_command>("server_meta"),
    shell::task_command<&unfurl_command>("unfurl"),
    shell::task_command<&giphy_search_command>("giphy_search"),
};

}  // namespace

std::span<const shell::CommandRow> server_request_command_rows() { return kServerRequestRows; }

}  // namespace velnor::desktop
