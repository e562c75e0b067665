/*
 * Does the HTTP work of the MCP server on bytes and strings, without touching a socket. A request
 * goes through find_head_end, parse_mcp_head and refuse_mcp_request, and one that is not refused
 * has its body collected by McpBodyReader, fed piece by piece as bytes arrive. Refusals and JSON
 * results share the McpHttpAnswer form, which mcp_response_head turns into the head to send before
 * the body. The reader keeps its place between feeds, so a chunk or line may be split anywhere.
 */
#include "desktop/mcp/mcp_http.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <span>
#include <vector>

#include "base/ascii_digits.h"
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
// Names the scheme a client must answer with, so that it reports the refused token rather than starting a
// sign-in of its own.
constexpr std::string_view kBearerChallenge = "WWW-Authenticate: Bearer\r\n";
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

bool token_matches(std::string_view authorization, std::string_view token) {
  // Without this test an empty configured token would match an empty bearer value.
  if (token.empty() || !authorization.starts_with(kBearer)) return false;
  const std::string_view given = authorization.substr(kBearer.size());
  const auto bytes = [](std::string_view s) {
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
  };
  // The comparison takes the same time wherever the first difference lies, so timing does not tell
  // how much of a guess was right.
  return crypto::constant_time_equal(bytes(given), bytes(token));
}

McpHttpAnswer mcp_error_answer(std::uint16_t status, std::string_view reason, std::string_view error) {
  return mcp_json_answer(status, reason, json::Value::object().set("error", error));
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// The offset is that of the blank line's first CR, so the body starts four bytes further on; for
// "GET / HTTP/1.1" and a blank line it is 14. No value means that the head is still incomplete.
std::optional<std::size_t> find_head_end(std::string_view buffer) noexcept {
  const std::size_t at = buffer.find(kHeadEnd);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

// Expects the bytes before the blank line. Nothing is rejected here: a missing part keeps its
// default, a line without a colon is skipped, and a repeated header keeps its last value.
// refuse_mcp_request judges the result.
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
      // The query is cut off, so "/mcp?x=1" is compared as "/mcp"; without a '?' the whole word
      // stays.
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
    } else if (name == "transfer-encoding") {
      head.transfer_encoding = std::string(value);
    }
  }
  return head;
}

bool McpRequestHead::chunked() const noexcept {
  return transfer_encoding && ascii_lower(*transfer_encoding) == "chunked";
}

// One leading '+' is allowed: "+12" gives 12. Text with other characters, such as "12a", and a
// number too large for 64 bits both give 0.
std::uint64_t parse_content_length(std::string_view value) noexcept {
  if (value.starts_with('+')) value.remove_prefix(1);
  if (!is_ascii_digits(value)) return 0;
  std::uint64_t n = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size() ? n : 0;
}

bool is_loopback_host(std::string_view host) noexcept {
  // Whatever follows the colon is accepted, unlike in an Origin, where the port must pass
  // is_ascii_digits.
  return names_loopback(host, [](std::string_view) { return true; });
}

bool is_loopback_origin(std::string_view origin) noexcept {
  for (const std::string_view scheme : {std::string_view("http://"), std::string_view("https://")}) {
    if (origin.starts_with(scheme)) return names_loopback(origin.substr(scheme.size()), is_ascii_digits);
  }
  return false;
}

McpHttpAnswer mcp_json_answer(std::uint16_t status, std::string_view reason, const json::Value& value) {
  return McpHttpAnswer{status, reason, {}, json::to_json(value)};
}

McpHttpAnswer mcp_head_too_large() {
  return mcp_error_answer(431, "Request Header Fields Too Large", "headers too large");
}

McpHttpAnswer mcp_body_too_large() { return mcp_error_answer(413, "Payload Too Large", "body too large"); }

McpHttpAnswer mcp_bad_chunked_body() { return mcp_error_answer(400, "Bad Request", "malformed chunked body"); }

// The first failing test decides the answer, so a wrong path gives 404 whatever the token. No
// value means that the body may be read.
std::optional<McpHttpAnswer> refuse_mcp_request(const McpRequestHead& head, std::string_view token) {
  if (head.path != kMcpPath) return mcp_error_answer(404, "Not Found", "not found — the MCP endpoint is /mcp");
  if (head.method != "POST")
    return McpHttpAnswer{405, "Method Not Allowed", kAllowPost, std::string(kMethodNotAllowedBody)};
  if (!is_loopback_host(head.host)) return mcp_error_answer(403, "Forbidden", "bad Host");
  // A page of some web site that the user has open must not reach the server through the browser, which
  // names the page's origin; local clients send none.
  if (head.origin && !is_loopback_origin(*head.origin)) return mcp_error_answer(403, "Forbidden", "bad Origin");
  if (!token_matches(head.authorization, token)) {
    McpHttpAnswer refused = mcp_error_answer(
        401, "Unauthorized", "missing or wrong bearer token — copy it from Velnor's Preferences → MCP server");
    refused.extra_headers = kBearerChallenge;
    return refused;
  }
  // A coding other than chunked (gzip, or chunked under another) gives no length this server can read.
  if (head.transfer_encoding && !head.chunked())
    return mcp_error_answer(501, "Not Implemented", "only the chunked transfer coding is supported");
  // The declared length is tested before any of the body is read; a chunked body has none, so
  // McpBodyReader applies the limit as the chunks arrive.
  if (!head.chunked() && head.content_length > kMcpBodyLimit) return mcp_body_too_large();
  return std::nullopt;
}

McpBodyReader::McpBodyReader(const McpRequestHead& head)
    : chunked_(head.chunked()), length_(chunked_ ? 0 : head.content_length) {
  if (!chunked_ && length_ > kMcpBodyLimit) state_ = State::TooLarge;
  // A body of length zero is complete without a feed, so a caller must look at the state before it
  // waits for bytes.
  if (!chunked_ && length_ == 0 && state_ == State::NeedMore) state_ = State::Done;
  if (!chunked_ && state_ == State::NeedMore) body_.reserve(static_cast<std::size_t>(length_));
}

std::optional<std::uint64_t> McpBodyReader::declared_length() const noexcept {
  if (chunked_) return std::nullopt;
  return length_;
}

McpBodyReader::State McpBodyReader::feed(std::string_view bytes) {
  if (state_ != State::NeedMore) return state_;
  if (chunked_) {
    feed_chunked(bytes);
    return state_;
  }
  // With 10 bytes declared and 6 held, a feed of 7 appends 4.
  const std::size_t wanted = static_cast<std::size_t>(length_) - body_.size();
  body_.append(bytes.substr(0, wanted));  // what follows the declared length, a second request included, is dropped
  if (body_.size() == length_) state_ = State::Done;
  return state_;
}

// The count covers size lines, extensions and trailers together and is not reset between chunks,
// so endless extensions or trailers end as Malformed instead of being read for ever.
void McpBodyReader::take_line_byte() {
  if (++line_bytes_ > kMcpHeadLimit) state_ = State::Malformed;
}

void McpBodyReader::feed_chunked(std::string_view bytes) {
  std::size_t at = 0;
  // Consumes one byte; on a mismatch step_ stays where it was and the new state ends the loop.
  const auto expect = [&](char wanted, Step next) {
    if (bytes[at++] != wanted) {
      state_ = State::Malformed;
      return;
    }
    step_ = next;
  };
  while (at < bytes.size() && state_ == State::NeedMore) {
    const char c = bytes[at];
    switch (step_) {
      case Step::Size: {
        ++at;
        take_line_byte();
        if (const int d = hex_digit(c); d >= 0) {
          size_digits_ = true;
          // The size is built digit by digit: "1A" goes from 0 to 1 to 26.
          length_ = length_ * 16 + static_cast<unsigned>(d);
          // Testing at every digit against the room left in the body stops a long size before the
          // multiplication could overflow.
          if (length_ > kMcpBodyLimit - body_.size()) state_ = State::TooLarge;
        } else if (!size_digits_) {
          state_ = State::Malformed;
        } else if (c == ';' || c == ' ' || c == '\t') {
          step_ = Step::Extension;
        } else if (c == '\r') {
          step_ = Step::SizeEnd;
        } else {
          state_ = State::Malformed;
        }
        break;
      }
      case Step::Extension:
        ++at;
        take_line_byte();
        if (c == '\r') step_ = Step::SizeEnd;
        else if (c == '\n') state_ = State::Malformed;
        break;
      case Step::SizeEnd:
        // A chunk of size zero is the last one and leads to the trailers instead of data.
        expect('\n', length_ == 0 ? Step::TrailerStart : Step::Data);
        break;
      case Step::Data: {
        // Takes what this feed holds of the chunk: with 5 bytes due and 3 at hand, 2 stay in
        // length_ and the step remains Data for the next feed.
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length_), bytes.size() - at);
        body_.append(bytes.substr(at, n));
        at += n;
        length_ -= n;
        if (length_ == 0) step_ = Step::DataCr;
        break;
      }
      case Step::DataCr:
        expect('\r', Step::DataLf);
        break;
      case Step::DataLf:
        expect('\n', Step::Size);
        // length_ has counted down to 0 by now, so the next size starts afresh; clearing the flag
        // makes a size line without digits Malformed.
        size_digits_ = false;
        break;
      case Step::TrailerStart:
        if (c == '\r') {
          ++at;
          step_ = Step::LastLf;
          break;
        }
        // The byte is not consumed: it is the trailer line's first and is counted there.
        step_ = Step::Trailer;
        break;
      case Step::Trailer:
        ++at;
        take_line_byte();
        if (c == '\r') step_ = Step::TrailerEnd;
        else if (c == '\n') state_ = State::Malformed;
        break;
      case Step::TrailerEnd:
        expect('\n', Step::TrailerStart);
        break;
      case Step::LastLf:
        expect('\n', Step::LastLf);
        // Done ends the loop, so bytes after the final line feed are ignored.
        if (state_ == State::NeedMore) state_ = State::Done;
        break;
    }
  }
}

std::string mcp_response_head(const McpHttpAnswer& answer) {
  std::string head = "HTTP/1.1 " + std::to_string(answer.status) + " ";
  head += answer.reason;
  head += "\r\nContent-Type: application/json\r\nContent-Length: ";
  head += std::to_string(answer.body.size());
  head += "\r\nConnection: close\r\n";
  // Extra headers must bring their own line ends, because the blank line that closes the head
  // follows directly.
  head += answer.extra_headers;
  head += "\r\n";
  return head;
}

}  // namespace velnor::desktop
