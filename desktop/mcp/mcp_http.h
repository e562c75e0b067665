#pragma once
// The MCP endpoint's HTTP, by hand and to its own narrow rules rather than a general parser's: one
// request per connection, read in steps of 4 KiB; the head ends only at CR LF CR LF; of the headers only
// Host, Origin, Authorization, Content-Length and Transfer-Encoding matter, a later one replacing an
// earlier one of the same name; the checks come in the order path, method, Host, Origin, token, transfer
// coding, size, and the first that fails decides the answer. A body comes with a Content-Length or in the
// chunked transfer coding (RFC 9112 §7.1), never read as empty for want of a length. Every answer carries
// "Connection: close" and the connection ends after it.
//
// The functions here are pure; the connection's task (mcp_listener.cpp) does the reading, the writing and
// the time limits.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace velnor::desktop {

inline constexpr std::size_t kMcpReadStep = 4096;
/// More than this many bytes read without the end of the head: 431.
inline constexpr std::size_t kMcpHeadLimit = 16384;
/// A declared body above this: 413.
inline constexpr std::uint64_t kMcpBodyLimit = 2 * 1024 * 1024;
inline constexpr std::string_view kMcpPath = "/mcp";

/// Where the head ends in `buffer`: the offset of the first CR LF CR LF, or none.
std::optional<std::size_t> find_head_end(std::string_view buffer) noexcept;

struct McpRequestHead {
  std::string method;
  std::string path;  // the request target up to its first "?"
  std::string host;
  std::string authorization;
  std::optional<std::string> origin;
  std::uint64_t content_length = 0;  // 0 when absent or unreadable
  std::optional<std::string> transfer_encoding;  // it decides the body's length over any Content-Length
  /// Whether the body comes in the chunked transfer coding: Transfer-Encoding is "chunked" in any case.
  bool chunked() const noexcept;
};

/// Reads the head (the bytes before CR LF CR LF, decoded as UTF-8 with invalid bytes replaced).
McpRequestHead parse_mcp_head(std::string_view head);

/// A decimal number with an optional leading "+", within 64 bits; 0 for anything else.
std::uint64_t parse_content_length(std::string_view value) noexcept;

/// "localhost", "127.0.0.1" or "[::1]", alone or followed by ":" and anything.
bool is_loopback_host(std::string_view host) noexcept;

/// An origin of a page served from this machine: "http://" or "https://", then "localhost", "127.0.0.1"
/// or "[::1]", then nothing or ":" and a port.
bool is_loopback_origin(std::string_view origin) noexcept;

/// One answer: status, reason phrase, extra header lines (each ending in CR LF) and body.
struct McpHttpAnswer {
  std::uint16_t status = 200;
  std::string_view reason;
  std::string_view extra_headers;
  std::string body;
  friend bool operator==(const McpHttpAnswer&, const McpHttpAnswer&) = default;
};

/// An answer whose body is `value` as compact JSON, keys sorted.
McpHttpAnswer mcp_json_answer(std::uint16_t status, std::string_view reason, const json::Value& value);
/// The 431 for a head that does not end within the limit.
McpHttpAnswer mcp_head_too_large();
/// The 413 for a body over the limit, declared or (chunked) as it arrives.
McpHttpAnswer mcp_body_too_large();
/// The 400 for a chunked body that breaks the coding's rules.
McpHttpAnswer mcp_bad_chunked_body();
/// The answer of the first check `head` fails, or none when it passes them all. `token` is the token in
/// force; an empty one refuses every request. The token is compared in time that does not depend on where
/// the texts differ.
std::optional<McpHttpAnswer> refuse_mcp_request(const McpRequestHead& head, std::string_view token);

/// Reads a request's body as it arrives, after a head that passed its checks: the declared
/// Content-Length, or the chunked transfer coding (chunk sizes in hex, extensions and trailer fields read
/// and dropped, every line ending in CR LF, at most kMcpBodyLimit bytes of data and kMcpHeadLimit bytes of
/// extensions and trailers). Bytes after the body's end (a second request) are never looked at.
class McpBodyReader {
 public:
  enum class State : std::uint8_t { NeedMore, Done, TooLarge, Malformed };

  explicit McpBodyReader(const McpRequestHead& head);
  /// Takes the next bytes of the connection; once the state is not NeedMore, nothing more is taken.
  State feed(std::string_view bytes);
  State state() const noexcept { return state_; }
  /// The body, once Done.
  std::string& body() noexcept { return body_; }
  /// The body's length when the head declared it.
  std::optional<std::uint64_t> declared_length() const noexcept;

 private:
  enum class Step : std::uint8_t { Size, Extension, SizeEnd, Data, DataCr, DataLf, TrailerStart, Trailer, TrailerEnd, LastLf };
  void feed_chunked(std::string_view bytes);
  void take_line_byte();

  bool chunked_;
  std::uint64_t length_ = 0;  // Content-Length; in chunked: what is left of the current chunk
  State state_ = State::NeedMore;
  Step step_ = Step::Size;
  bool size_digits_ = false;
  std::size_t line_bytes_ = 0;  // of extensions and trailers, all lines together
  std::string body_;
};

/// The bytes of the answer's head: status line, Content-Type, Content-Length, Connection, the extra
/// headers and the blank line.
std::string mcp_response_head(const McpHttpAnswer& answer);

}  // namespace velnor::desktop
