#include "desktop/mcp/mcp_http.h"

#include <array>
#include <charconv>
#include <span>
#include <vector>

#include "base/text.h"
#include "crypto/hmac.h"
#include "json/writer.h"

namespace velnor::desktop {

namespace {

constexpr std::string_view kHeadEnd = "\r\n\r\n";
constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBearer = "Bearer ";
// The one fixed body, written as it stands (a blank after the colon).
constexpr std::string_view kMethodNotAllowedBody = R"({"error": "only POST is supported"})";
constexpr std::string_view kAllowPost = "Allow: POST\r\n";
constexpr std::array<std::string_view, 3> kLoopbackNames = {"localhost", "127.0.0.1", "[::1]"};

/// The words of `line` between runs of Unicode white space.
std::vector<std::string_view> mcp_words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t pos = 0;
  std::size_t start = std::string_view::npos;
  while (pos < line.size()) {
    const std::size_t at = pos;
    const auto c = next_scalar(line, pos);
    const bool space = c && is_unicode_white_space(*c);
    if (space && start != std::string_view::npos) {
      words.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (!space && start == std::string_view::npos) {
      start = at;
    }
  }
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

/// `text` is `name`, or `name` followed by ":" and what `rest_ok` accepts.
template <class RestOk>
bool names_loopback(std::string_view text, RestOk rest_ok) {
  for (const std::string_view name : kLoopbackNames) {
    if (!text.starts_with(name)) continue;
    const std::string_view rest = text.substr(name.size());
    if (rest.empty() || (rest.front() == ':' && rest_ok(rest.substr(1)))) return true;
  }
  return false;
}

bool all_digits(std::string_view text) noexcept {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

bool token_matches(std::string_view authorization, std::string_view token) {
  if (token.empty() || !authorization.starts_with(kBearer)) return false;
  const std::string_view given = authorization.substr(kBearer.size());
  const auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  return crypto::constant_time_equal(bytes(given), bytes(token));
}

McpHttpAnswer mcp_error_answer(std::uint16_t status, std::string_view reason, std::string_view error) {
  return mcp_json_answer(status, reason, json::Value::object().set("error", error));
}

}  // namespace

std::optional<std::size_t> find_head_end(std::string_view buffer) noexcept {
  const std::size_t at = buffer.find(kHeadEnd);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

McpRequestHead parse_mcp_head(std::string_view head_bytes) {
  const std::string text = utf8_lossy(head_bytes);
  McpRequestHead head;
  std::size_t pos = 0;
  bool first = true;
  while (pos <= text.size()) {
    std::size_t end = text.find(kLineEnd, pos);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = std::string_view(text).substr(pos, end - pos);
    pos = end + kLineEnd.size();
    if (first) {
      first = false;
      const auto words = mcp_words(line);
      if (!words.empty()) head.method = words[0];
      if (words.size() > 1) head.path = words[1].substr(0, words[1].find('?'));
      continue;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const std::string name = ascii_lower(trim(line.substr(0, colon)));
    const std::string_view value = trim(line.substr(colon + 1));
    if (name == "host") {
      head.host = value;
    } else if (name == "authorization") {
      head.authorization = value;
    } else if (name == "origin") {
      head.origin = std::string(value);
    } else if (name == "content-length") {
      head.content_length = parse_content_length(value);
    }
  }
  return head;
}

std::uint64_t parse_content_length(std::string_view value) noexcept {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (!all_digits(value)) return 0;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size() ? n : 0;
}

bool is_loopback_host(std::string_view host) noexcept {
  return names_loopback(host, [](std::string_view) { return true; });
}

bool is_loopback_origin(std::string_view origin) noexcept {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (origin.starts_with(scheme)) return names_loopback(origin.substr(scheme.size()), all_digits);
  }
  return false;
}

McpHttpAnswer mcp_json_answer(std::uint16_t status, std::string_view reason, const json::Value& value) {
  return McpHttpAnswer{status, reason, {}, json::to_json(value)};
}

McpHttpAnswer mcp_head_too_large() {
  return mcp_error_answer(431, "Request Header Fields Too Large", "headers too large");
}

std::optional<McpHttpAnswer> refuse_mcp_request(const McpRequestHead& head, std::string_view token) {
  if (head.path != kMcpPath) return mcp_error_answer(404, "Not Found", "not found — the MCP endpoint is /mcp");
  if (head.method != "POST")
    return McpHttpAnswer{405, "Method Not Allowed", kAllowPost, std::string(kMethodNotAllowedBody)};
  if (!is_loopback_host(head.host)) return mcp_error_answer(403, "Forbidden", "bad Host");
  // A page of some web site that the user has open must not reach the server through the browser, which
  // names the page's origin; local clients send none.
  if (head.origin && !is_loopback_origin(*head.origin)) return mcp_error_answer(403, "Forbidden", "bad Origin");
  if (!token_matches(head.authorization, token)) {
    return mcp_error_answer(401, "Unauthorized",
                            "missing or wrong bearer token — copy it from Velnor's Preferences → MCP server");
  }
  if (head.content_length > kMcpBodyLimit) return mcp_error_answer(413, "Payload Too Large", "body too large");
  return std::nullopt;
}

std::string mcp_response_head(const McpHttpAnswer& answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " ";
  head += answer.reason;
  head += "\r\nContent-Type: application/json\r\nContent-Length: ";
  head += std::to_string(answer.body.size());
  head += "\r\nConnection: close\r\n";
  head += answer.extra_headers;
  head += "\r\n";
  return head;
}

}  // namespace velnor::desktop
