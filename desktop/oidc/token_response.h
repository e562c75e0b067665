#pragma once
// Reading the identity provider's token reply and the e-mail claim of its access token. The token's
// signature, issuer, audience and expiry are not examined: it comes straight from the token endpoint over
// the client's own connection, and the interface only shows the e-mail. Pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "json/value.h"

namespace velnor::desktop {

inline constexpr std::string_view kNoAccessToken = "Token response did not include an access_token.";

/// Carries tokens: it goes to the interface only, never into a log or a file.
struct TokenResponse {
  std::string access_token;                  // never empty
  std::optional<std::string> refresh_token;  // never empty when present
  std::optional<std::int64_t> expires_in;    // seconds
};

/// `access_token` a non-empty text (else kNoAccessToken); `refresh_token` a non-empty text or none;
/// `expires_in` from an integer, a number truncated toward zero (saturating), or a decimal text with an
/// optional sign; anything else leaves it out.
Result<TokenResponse, std::string> parse_token_response(const json::Value& reply);

/// The e-mail to show from a JSON Web Token's payload: its first non-empty text among `email`,
/// `preferred_username` and `sub`; none when the payload cannot be read or holds none of them.
std::optional<std::string> parse_token_claims(std::string_view token);

}  // namespace velnor::desktop
