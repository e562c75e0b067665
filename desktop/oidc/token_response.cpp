/*
 * Reads the token endpoint's JSON reply and the user's name out of the access token. Only a
 * missing access token fails the reply; other absent or unusable fields are left unset. Text
 * fields go through one helper that treats missing, non-string and empty values alike.
 */
#include "desktop/oidc/token_response.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "crypto/base64.h"

namespace velnor::desktop {
namespace {

// The pointer refers into `object`, so it must not outlive it.
const std::string* non_empty_text(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  if (v == nullptr || !v->is_string() || v->as_string().empty()) return nullptr;
  return &v->as_string();
}

std::int64_t saturating_i64(double d) {
  if (std::isnan(d)) return 0;
  // As a double this bound rounds up to 2^63, one past the largest value, so ">=" is needed:
  // casting 2^63 itself would be undefined.
  if (d >= 9223372036854775807.0) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);  // truncates toward zero
}

std::optional<std::int64_t> decimal_i64(std::string_view text) {
  const bool plus = !text.empty() && text.front() == '+';
  if (plus) text.remove_prefix(1);
  // from_chars takes "-" but not "+", so one plus is removed by hand: "+5" gives 5, while "+-5",
  // "++5" and "+" give none.
  if (text.empty() || (plus && (text.front() == '+' || text.front() == '-'))) return std::nullopt;
  std::int64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Trailing text or overflow voids the whole value: "3600s" gives none, not 3600.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

std::optional<std::int64_t> expires_in(const json::Value& reply) {
  const json::Value* v = reply.is_object() ? reply.find("expires_in") : nullptr;
  if (v == nullptr) return std::nullopt;
  if (v->is_string()) return decimal_i64(v->as_string());
  if (!v->is_number()) return std::nullopt;
  const json::Number& n = v->as_number();
  if (const auto i = n.to_i64()) return *i;
  return saturating_i64(n.to_f64());  // a fraction, or an integer beyond the signed range
}

}  // namespace

Result<TokenResponse, std::string> parse_token_response(const json::Value& reply) {
  const std::string* access = non_empty_text(reply, "access_token");
  if (access == nullptr) return unexpected(std::string(kNoAccessToken));
  TokenResponse out;
  out.access_token = *access;
  if (const std::string* refresh = non_empty_text(reply, "refresh_token")) out.refresh_token = *refresh;
  out.expires_in = expires_in(reply);
  return out;
}

std::optional<std::string> parse_token_claims(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  std::string_view payload = token.substr(first + 1);
  // "a.b.c" and "a.b" both give "b"; the last part is optional here.
  if (const auto second = payload.find('.'); second != std::string_view::npos) payload = payload.substr(0, second);
  const auto bytes = crypto::base64url_decode(payload);
  if (!bytes) return std::nullopt;
  const auto claims = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!claims) return std::nullopt;
  // The order is the preference, and an empty claim falls through: an empty "email" with "sub" set
  // to "u1" gives "u1".
  for (const std::string_view key : {"email", "preferred_username", "sub"})
    if (const std::string* text = non_empty_text(*claims, key)) return *text;
  return std::nullopt;
}

}  // namespace velnor::desktop
