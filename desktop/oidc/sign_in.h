#pragma once
// Signing in at the server's OpenID Connect identity provider: the authorization-code flow with PKCE
// (S256) through the user's browser and a loopback redirect, then the code exchanged for tokens. The
// shell keeps nothing of it: the tokens go to the interface only.
//
// One call is one Asio task: every wait (accept, read, the redirect's time limit, HTTP requests, the
// retry pause) suspends it and holds no thread. Each call has its own listener, PKCE material and HTTP
// client; a second call while one waits binds the next free port and waits for its own redirect.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "base/result.h"
#include "desktop/oidc/callback_server.h"
#include "desktop/oidc/pkce.h"
#include "desktop/views/shell_views.h"
#include "platform/app/app.h"

namespace velnor::desktop {

inline constexpr std::string_view kOidcClientId = "velnor-web";
inline constexpr std::string_view kOidcScope = "openid email profile";
inline constexpr std::array<std::uint16_t, 4> kSignInPorts = {8129, 8130, 8131, 8132};

inline constexpr std::string_view kNoIdentityProvider = "This server has no identity provider configured.";
inline constexpr std::string_view kIdentityProviderNotSecure =
    "The identity provider's address must start with https:// (plain http:// only on this computer).";
inline constexpr std::string_view kNoSignInPort =
    "Couldn't open a local sign-in port (8129\u20138132 are all in use). Close other apps and try again.";
inline constexpr std::string_view kSignInTimedOut = "Sign-in timed out. Please try again.";
inline constexpr std::string_view kNoAuthorizationCode = "Sign-in callback did not include an authorization code.";
inline constexpr std::string_view kSignInStateMismatch = "Sign-in state mismatch \u2014 please try signing in again.";
inline constexpr std::string_view kNoEmailClaim = "Couldn't read your email from the sign-in token.";

/// The flow's limits; tests shorten them and bring their own ports and CA.
struct SignInOptions {
  std::vector<std::uint16_t> ports{kSignInPorts.begin(), kSignInPorts.end()};  // tried in order on 127.0.0.1
  std::chrono::milliseconds redirect_wait{300'000};
  std::chrono::milliseconds callback_read_limit = kCallbackReadLimit;
  std::chrono::milliseconds request_limit{15'000};  // each HTTP request, reply body included
  std::chrono::milliseconds retry_pause{2'000};
  std::chrono::milliseconds retry_window{90'000};
  std::optional<std::string> extra_roots_pem;  // trusted besides the system's store (tests)
};

/// The base URL without its trailing "/" characters, plus "/realms/velnor"; none when nothing is left.
std::optional<std::string> oidc_issuer(std::string_view kc_base);

/// The provider's registration page for mode "register" (exactly), its sign-in page for any other mode,
/// with the flow's query parameters; fails with the URL parser's text, or kIdentityProviderNotSecure for
/// an issuer that is neither https nor http to a loopback host.
Result<std::string, std::string> authorization_url(std::string_view issuer, std::string_view mode,
                                                   std::string_view redirect_uri, const PkceMaterial& pkce);

/// The whole sign-in against the identity provider at `kc_base`.
boost::asio::awaitable<Result<OidcLoginResult, std::string>> oidc_login(platform::App& app, std::string kc_base,
                                                                        std::string mode, SignInOptions options = {});

}  // namespace velnor::desktop
