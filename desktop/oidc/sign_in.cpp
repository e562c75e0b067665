/*
 * Runs one browser sign-in from the base URL to the tokens. oidc_login derives the issuer, binds a
 * loopback port, makes fresh PKCE material, opens the authorization page and waits for the
 * redirect or the time limit; exchange_code then posts the returned code together with the
 * verifier. The redirect address and PKCE material made at the start must stay unchanged through
 * both halves, since the callback check and the provider compare them. A failing step ends the
 * call with a text for the user; only the token request is repeated after a pause.
 */
#include "desktop/oidc/sign_in.h"

#include <variant>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include "base/loopback.h"
#include "base/text.h"
#include "desktop/files/downloads.h"
#include "desktop/oidc/token_response.h"
#include "http/form_encoding.h"
#include "http/http_client.h"
#include "json/value.h"

namespace velnor::desktop {

namespace asio = boost::asio;
using namespace boost::asio::experimental::awaitable_operators;

namespace {

// Waits give back their error code as a value, so a cancelled timer does not throw.
constexpr auto kSignInAsTuple = asio::as_tuple(asio::use_awaitable);

// Binds `listener` to the first port of `ports` that is free on 127.0.0.1.
std::optional<std::uint16_t> bind_first(asio::ip::tcp::acceptor& listener, const std::vector<std::uint16_t>& ports) {
  for (const std::uint16_t port : ports) {
    boost::system::error_code ec;
    const asio::ip::tcp::endpoint at(asio::ip::address_v4::loopback(), port);
    listener.open(at.protocol(), ec);
    if (!ec) listener.set_option(asio::socket_base::reuse_address(true), ec);
    if (!ec) listener.bind(at, ec);
    if (!ec) listener.listen(asio::socket_base::max_listen_connections, ec);
    if (!ec) return port;
    boost::system::error_code ignored;
    // A step after open may have failed with the socket still open, and opening an open acceptor
    // is an error, so it is closed before the next port is tried.
    listener.close(ignored);
  }
  return std::nullopt;
}

// Failures that count as having no reply. A reply with an error status is not among them: it
// arrives as a response and ends the loop in exchange_code.
bool worth_retrying(const http::HttpError& e) {
  return e.kind == http::HttpErrorKind::Connect || e.kind == http::HttpErrorKind::Timeout ||
         e.kind == http::HttpErrorKind::Send;
}

// Exchanges the code for tokens, retrying a request that got no reply within the retry window.
asio::awaitable<Result<OidcLoginResult, std::string>> exchange_code(const std::string& issuer, const std::string& code,
                                                                    const std::string& redirect_uri,
                                                                    const PkceMaterial& pkce,
                                                                    const SignInOptions& options) {
  auto client = http::HttpClient::build({.time_limit = options.request_limit,
                                         .max_body_bytes = http::kDefaultMaxBodyBytes,
                                         .extra_roots_pem = options.extra_roots_pem});
  if (!client) co_return unexpected(std::move(client).error());
  const auto started = std::chrono::steady_clock::now();
  http::HttpRequest request;
  request.method = "POST";
  request.url = issuer + "/protocol/openid-connect/token";
  request.content_type = "application/x-www-form-urlencoded";
  request.body = http::form_encode(http::FormFields{{"grant_type", "authorization_code"},
                                                    {"client_id", std::string(kOidcClientId)},
                                                    {"code", code},
                                                    {"redirect_uri", redirect_uri},
                                                    {"code_verifier", pkce.verifier}});

  std::optional<http::HttpResponse> reply;
  while (!reply) {
    auto sent = co_await client->send(request);
    if (sent) {
      reply = std::move(*sent);
      break;
    }
    // The window is measured from the first attempt and checked only after a failure, so it never
    // cuts a running request. With the default limits and every attempt timing out at 15 s,
    // failures fall at 15, 32, 49, 66, 83 and 100 s: the one at 83 s still earns a sixth attempt,
    // the one at 100 s gives up.
    if (!worth_retrying(sent.error()) || std::chrono::steady_clock::now() - started >= options.retry_window)
      co_return unexpected("Token exchange failed: " + http::http_error_text(sent.error()));
    asio::steady_timer pause(co_await asio::this_coro::executor, options.retry_pause);
    co_await pause.async_wait(kSignInAsTuple);
  }

  if (!reply->is_success()) {
    // The status matters more than the body here: if the body could not be read, the message still
    // carries the status line, with nothing after the colon.
    const std::string body = reply->body_error ? std::string() : utf8_lossy(reply->body);
    co_return unexpected("Token exchange failed (" + reply->status_line() + "): " + body);
  }
  // A success status can still come with a broken body; this reports the read error itself instead
  // of a confusing JSON error about cut-off text.
  if (reply->body_error) co_return unexpected(http::http_error_text(*reply->body_error));
  const auto value = json::parse(reply->body);
  if (!value) co_return unexpected("error decoding the reply body: " + value.error().text());
  auto tokens = parse_token_response(*value);
  if (!tokens) co_return unexpected(std::move(tokens).error());
  // The email comes from the access token's own payload, so a token without a usable claim fails
  // the sign-in even though the exchange succeeded. The result is a copy, which lets the token be
  // moved out below.
  auto email = parse_token_claims(tokens->access_token);
  if (!email) co_return unexpected(std::string(kNoEmailClaim));
  co_return OidcLoginResult{std::move(tokens->access_token), std::move(*email), std::move(tokens->refresh_token),
                            tokens->expires_in};
}

}  // namespace

std::optional<std::string> oidc_issuer(std::string_view kc_base) {
  while (!kc_base.empty() && kc_base.back() == '/') kc_base.remove_suffix(1);
  // A base of "///" is stripped to nothing and counts as not configured, just like an empty one.
  if (kc_base.empty()) return std::nullopt;
  return std::string(kc_base) + "/realms/velnor";
}

Result<std::string, std::string> authorization_url(std::string_view issuer, std::string_view mode,
                                                   std::string_view redirect_uri, const PkceMaterial& pkce) {
  const bool registering = mode == "register";
  const std::string endpoint =
      std::string(issuer) + "/protocol/openid-connect/" + (registering ? "registrations" : "auth");
  // The parsed result is a view into `endpoint`, which therefore has to stay alive and unchanged
  // until the owning copy `url` is made.
  const auto parsed = boost::urls::parse_uri(endpoint);
  if (!parsed) return unexpected(parsed.error().message());
  // The browser opens this page and the code comes back through it: never a scheme it would run or read
  // locally, and no plain http to another machine.
  const bool secure = parsed->scheme_id() == boost::urls::scheme::https ||
                      (parsed->scheme_id() == boost::urls::scheme::http && is_loopback_host(parsed->host_address()));
  if (!secure) return unexpected(std::string(kIdentityProviderNotSecure));
  http::FormFields fields{{"client_id", std::string(kOidcClientId)},
                          {"response_type", "code"},
                          {"scope", std::string(kOidcScope)},
                          {"redirect_uri", std::string(redirect_uri)},
                          {"state", pkce.state},
                          {"code_challenge", pkce.challenge},
                          {"code_challenge_method", "S256"}};
  // Asks the provider to have the user log in again even when the browser still holds a session;
  // the registration page gets no such parameter.
  if (!registering) fields.emplace_back("prompt", "login");
  boost::urls::url url(*parsed);
  std::string query = url.has_query() && !url.encoded_query().empty() ? std::string(url.encoded_query()) + "&" : "";
  query += http::form_encode(fields);
  // The fields are already form-encoded, so they go in through the encoded setter; the plain one
  // would escape each "%" a second time.
  url.set_encoded_query(query);
  return std::string(url.buffer());
}

asio::awaitable<Result<OidcLoginResult, std::string>> oidc_login(platform::App& app, std::string kc_base,
                                                                 std::string mode, SignInOptions options) {
  const auto issuer = oidc_issuer(kc_base);
  if (!issuer) co_return unexpected(std::string(kNoIdentityProvider));

  asio::ip::tcp::acceptor listener(co_await asio::this_coro::executor);
  // Binding comes before the browser opens: the chosen port is part of the redirect address, and a
  // redirect that arrives early waits in the listen queue until the server accepts it.
  const auto port = bind_first(listener, options.ports);
  if (!port) co_return unexpected(std::string(kNoSignInPort));
  const std::string redirect_uri = "http://127.0.0.1:" + std::to_string(*port) + "/callback";

  auto pkce = make_pkce();
  if (!pkce) co_return unexpected("randomness unavailable: " + pkce.error());
  auto url = authorization_url(*issuer, mode, redirect_uri, *pkce);
  if (!url) co_return unexpected(std::move(url).error());
  if (auto opened = open_in_browser(app, *url); !opened)
    co_return unexpected("Couldn't open your browser to sign in: " + opened.error());

  asio::steady_timer limit(co_await asio::this_coro::executor, options.redirect_wait);
  // The first to finish cancels the other: index 0 is the callback server's result, index 1 the
  // time limit.
  auto waited = co_await (oidc_callback_server(listener, pkce->state, options.callback_read_limit) ||
                          limit.async_wait(kSignInAsTuple));
  boost::system::error_code ignored;
  // Closed on every outcome and before the token exchange, which can take over a minute with
  // retries, so the port is free for another sign-in meanwhile.
  listener.close(ignored);
  if (waited.index() == 1) co_return unexpected(std::string(kSignInTimedOut));
  auto params = std::get<0>(std::move(waited));
  if (!params) co_return unexpected(std::move(params).error());

  // The error is looked at before the code, so a refusal such as "access_denied" is reported as
  // such and not as a missing code.
  if (params->error) co_return unexpected("Sign-in was cancelled or failed (" + *params->error + ").");
  if (!params->code) co_return unexpected(std::string(kNoAuthorizationCode));
  if (!params->state || *params->state != pkce->state) co_return unexpected(std::string(kSignInStateMismatch));

  // exchange_code takes references into this coroutine's frame; awaiting it here keeps them alive,
  // while starting it detached could leave them dangling.
  auto result = co_await exchange_code(*issuer, *params->code, redirect_uri, *pkce, options);
  co_return result;
}

}  // namespace velnor::desktop
