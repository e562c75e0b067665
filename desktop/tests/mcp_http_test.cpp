/*
 * Sends hand-built HTTP requests to a running MCP server and compares the answers byte for byte
 * with fixed texts. The expected answers are built once as constants that the case tables refer
 * to, while request() puts together the bytes that go through raw_exchange(); mcp_post() serves
 * where only the JSON body and the token matter. The tests that need a server create their own
 * McpShell and take the port from start(), so that call comes before the first exchange. Two tests
 * work without a server: one feeds McpBodyReader directly, the other calls parse_mcp_head() and
 * parse_content_length().
 */
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/mcp/mcp_http.h"
#include "desktop/tests/mcp_test_support.h"

namespace velnor::desktop {
namespace {

using testing::answer_body;
using testing::http_answer;
using testing::kMcpTestToken;
using testing::McpShell;
using testing::kMcpPing;
using testing::mcp_post;
using testing::raw_exchange;

// Keys stand in sorted order and without blanks, because the comparison is of bytes and not of
// parsed JSON.
constexpr std::string_view kPong = R"({"id":1,"jsonrpc":"2.0","result":{}})";

const std::string kNotFound = http_answer(404, "Not Found", R"({"error":"not found — the MCP endpoint is /mcp"})");
// The blank after the colon in this body is part of the expected bytes, unlike in the other error
// bodies here. Extra header lines passed to http_answer bring their own CR LF.
const std::string kNotAllowed =
    http_answer(405, "Method Not Allowed", R"({"error": "only POST is supported"})", "Allow: POST\r\n");
const std::string kBadHost = http_answer(403, "Forbidden", R"({"error":"bad Host"})");
const std::string kBadOrigin = http_answer(403, "Forbidden", R"({"error":"bad Origin"})");
const std::string kUnauthorized =
    http_answer(401, "Unauthorized",
                R"({"error":"missing or wrong bearer token — copy it from Velnor's Preferences → MCP server"})",
                "WWW-Authenticate: Bearer\r\n");
const std::string kTooLarge = http_answer(413, "Payload Too Large", R"({"error":"body too large"})");
const std::string kHeadTooLarge = http_answer(431, "Request Header Fields Too Large", R"({"error":"headers too large"})");
// The answer to a message that calls for no reply, such as a notification or a client's response:
// a status with an empty body, not a JSON-RPC object.
const std::string kAccepted = http_answer(202, "Accepted", "");
const std::string kPongAnswer = http_answer(200, "OK", kPong);
// Unreadable JSON gets status 400 and still a JSON-RPC body; its id is null because none could be
// read from the request.
const std::string kParseErrorAnswer =
    http_answer(400, "Bad Request", R"({"error":{"code":-32700,"message":"parse error"},"id":null,"jsonrpc":"2.0"})");

/// A request of `method` to `target` with `headers` (lines without their CR LF) and `body`; the
/// Content-Length is added when `length` is set.
std::string request(std::string_view method, std::string_view target, std::vector<std::string> headers,
                    std::string_view body = kMcpPing, bool length = true) {
  std::string r = std::string(method) + " " + std::string(target) + " HTTP/1.1\r\n";
  // Headers go out in the order given and repeats are kept, which the cases about the later Host
  // or Content-Length winning depend on.
  for (const auto& h : headers) r += h + "\r\n";
  // This line comes after the caller's headers, and the later Content-Length wins, so it would
  // override one given in `headers`. Cases that declare a length of their own therefore pass
  // `length` as false.
  if (length) r += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return r + "\r\n" + std::string(body);
}

// The token stands at the very end, so appending a character or cutting the last one off gives a
// token that is wrong by just one character.
const std::string kAuth = "Authorization: Bearer " + std::string(kMcpTestToken);

// Some rows break two rules at once to fix which check speaks first: the path before the method
// (GET / gives 404, not 405), and Host and Origin before the token (403, not 401). Changing the
// order of the checks in the server changes these answers.
TEST(McpHttp, ChecksInOrderWithTheirExactAnswers) {
  McpShell s;
  const std::uint16_t port = s.start();
  // Port 0 means that the server did not start, and no row below could say anything useful then.
  ASSERT_NE(port, 0);
  const std::string host = "Host: 127.0.0.1:" + std::to_string(port);
  // Lengths in the rows: 2097153 is 2 MiB (2097152) plus one, so it is refused from the
  // declaration alone. "-2" and "+" do not read and count as 0, which leaves an empty body and a
  // parse error, while "+2" reads as 2. The two bytes "{}" are valid JSON without an id, hence
  // 202; that is how a row shows that exactly the declared two bytes were taken.
  const struct {
    const char* name;
    std::string request;
    // A reference to one of the constants above, so that a row names its expected answer without
    // copying it.
    const std::string& answer;
  } cases[] = {
      {"a good POST", request("POST", "/mcp", {host, kAuth}), kPongAnswer},
      {"a query string after the path", request("POST", "/mcp?session=1", {host, kAuth}), kPongAnswer},
      {"GET", request("GET", "/mcp", {host, kAuth}), kNotAllowed},
      {"OPTIONS", request("OPTIONS", "/mcp", {host, kAuth}), kNotAllowed},
      {"lower-case post", request("post", "/mcp", {host, kAuth}), kNotAllowed},
      {"another path, no token", request("POST", "/other", {host}), kNotFound},
      {"upper-case path", request("POST", "/MCP", {host, kAuth}), kNotFound},
      {"a trailing slash", request("POST", "/mcp/", {host, kAuth}), kNotFound},
      {"only the method", "POST\r\n\r\n", kNotFound},
      {"an empty request line", "\r\n" + host + "\r\n\r\n", kNotFound},
      {"the path check before the method", request("GET", "/", {}), kNotFound},
      {"Host localhost", request("POST", "/mcp", {"Host: localhost", kAuth}), kPongAnswer},
      {"Host [::1] with any text after the colon", request("POST", "/mcp", {"Host: [::1]:x", kAuth}), kPongAnswer},
      {"Host in upper case", request("POST", "/mcp", {"Host: LOCALHOST", kAuth}), kBadHost},
      {"another host", request("POST", "/mcp", {"Host: localhost.example", kAuth}), kBadHost},
      {"an empty Host", request("POST", "/mcp", {"Host:", kAuth}), kBadHost},
      {"no Host", request("POST", "/mcp", {kAuth}), kBadHost},
      {"a bad host before a bad token", request("POST", "/mcp", {"Host: example.com"}), kBadHost},
      {"the later Host wins", request("POST", "/mcp", {host, "Host: example.com", kAuth}), kBadHost},
      {"a loopback origin", request("POST", "/mcp", {host, "Origin: http://localhost:5173", kAuth}), kPongAnswer},
      {"an https loopback origin", request("POST", "/mcp", {host, "Origin: https://[::1]", kAuth}), kPongAnswer},
      {"a web site's origin", request("POST", "/mcp", {host, "Origin: https://evil.example", kAuth}), kBadOrigin},
      {"a look-alike origin", request("POST", "/mcp", {host, "Origin: http://localhost.evil.example", kAuth}),
       kBadOrigin},
      {"the null origin", request("POST", "/mcp", {host, "Origin: null", kAuth}), kBadOrigin},
      {"an origin with a path", request("POST", "/mcp", {host, "Origin: http://127.0.0.1:80/x", kAuth}), kBadOrigin},
      {"a bad origin before a bad token", request("POST", "/mcp", {host, "Origin: https://evil.example"}), kBadOrigin},
      {"no Authorization", request("POST", "/mcp", {host}), kUnauthorized},
      {"lower-case bearer", request("POST", "/mcp", {host, "Authorization: bearer " + std::string(kMcpTestToken)}),
       kUnauthorized},
      {"two blanks", request("POST", "/mcp", {host, "Authorization: Bearer  " + std::string(kMcpTestToken)}),
       kUnauthorized},
      {"one character more", request("POST", "/mcp", {host, kAuth + "0"}), kUnauthorized},
      {"one character less", request("POST", "/mcp", {host, kAuth.substr(0, kAuth.size() - 1)}), kUnauthorized},
      {"header names in any case, values trimmed",
       request("POST", "/mcp", {"hOsT:  localhost ", "AUTHORIZATION: Bearer " + std::string(kMcpTestToken) + "  "}),
       kPongAnswer},
      {"a declared body over 2 MiB, sent without it",
       request("POST", "/mcp", {host, kAuth, "Content-Length: 2097153"}, "", false), kTooLarge},
      {"no Content-Length: an empty body", request("POST", "/mcp", {host, kAuth}, "", false), kParseErrorAnswer},
      {"a Content-Length that does not read", request("POST", "/mcp", {host, kAuth, "Content-Length: -2"}, "{}", false),
       kParseErrorAnswer},
      {"a lone plus sign", request("POST", "/mcp", {host, kAuth, "Content-Length: +"}, "{}", false), kParseErrorAnswer},
      {"a plus sign before the digits", request("POST", "/mcp", {host, kAuth, "Content-Length: +2"}, "{}", false),
       kAccepted},
      {"the later Content-Length wins",
       request("POST", "/mcp", {host, kAuth, "Content-Length: 2097153", "Content-Length: 2"}, "{}", false), kAccepted},
      {"a body longer than declared: the rest is dropped",
       request("POST", "/mcp", {host, kAuth, "Content-Length: 2"}, "{}" + std::string(kMcpPing), false), kAccepted},
      {"a second request on the connection is not read",
       request("POST", "/mcp", {host, kAuth}) + request("POST", "/mcp", {host, kAuth}), kPongAnswer},
  };
  // EXPECT and not ASSERT, so that one failing row does not hide the rows after it; the name tells
  // which one failed.
  for (const auto& c : cases) EXPECT_EQ(raw_exchange(port, c.request), c.answer) << c.name;
}

// A large id written back as something else, a client's response answered with an error: both put a
// client's own matching of replies off.
TEST(McpHttp, IdsComeBackAsWrittenAndResponsesGetAnEmptyAccept) {
  McpShell s;
  const std::uint16_t port = s.start();
  // Values that a round trip through a number or string type would change: 2^64 is one past the
  // largest unsigned 64-bit integer, the second is one below the smallest signed one, 1.0 could
  // come back as 1, 1E+2 as 100, and 0.1e-400 is too small for a double and would become 0. The
  // escape must not turn into a plain A, nor may the object lose its blanks.
  const std::string_view ids[] = {
      "18446744073709551616", "-9223372036854775809", "123456789012345678901234567890", "1.0", "1E+2", "0.1e-400",
      R"("\u0041")", R"({"k": [1, 2]})", "null",
  };
  for (const std::string_view id : ids) {
    // The id is spliced in as raw JSON text, so string ids in the list carry their own quotes.
    const std::string ping = R"({"jsonrpc":"2.0","id":)" + std::string(id) + R"(,"method":"ping"})";
    EXPECT_EQ(mcp_post(port, ping), http_answer(200, "OK", R"({"id":)" + std::string(id) + R"(,"jsonrpc":"2.0","result":{}})"))
        << id;
  }
  EXPECT_EQ(mcp_post(port, R"({"id":1,"id":18446744073709551617,"method":"ping"})"),
            http_answer(200, "OK", R"({"id":18446744073709551617,"jsonrpc":"2.0","result":{}})"))
      << "of a repeated id, the last";
  // A result or an error without a method marks a client's response. It is accepted whatever its
  // id, even one that fits no 64-bit integer.
  EXPECT_EQ(mcp_post(port, R"({"jsonrpc":"2.0","id":18446744073709551616,"result":{}})"), kAccepted);
  EXPECT_EQ(mcp_post(port, R"({"jsonrpc":"2.0","id":"x","error":{"code":-32601,"message":"no"}})"), kAccepted);
  EXPECT_EQ(mcp_post(port, R"({"jsonrpc":"2.0","method":"notifications/initialized"})"), kAccepted);
}

TEST(McpHttp, HeadAndBodyLimits) {
  McpShell s;
  const std::uint16_t port = s.start();
  const std::string host = "Host: localhost";

  // A head that ends within 16 KiB is read; more than that without its end is refused.
  std::string padded = "POST /mcp HTTP/1.1\r\n" + host + "\r\n" + kAuth + "\r\nContent-Length: " +
                       std::to_string(kMcpPing.size()) + "\r\n";
  // The 11 is the 7 bytes of "X-Pad: " plus the 4 of the two closing CR LF, which brings the head
  // to exactly 16384 bytes. What precedes must stay shorter than 16373 bytes, or the unsigned
  // subtraction wraps around.
  padded += "X-Pad: " + std::string(16384 - padded.size() - 11, 'p') + "\r\n\r\n";
  ASSERT_EQ(padded.size(), 16384u);
  // The body comes on top of the full 16 KiB, so this also shows that the limit counts the head
  // alone.
  EXPECT_EQ(raw_exchange(port, padded + std::string(kMcpPing)), kPongAnswer);
  EXPECT_EQ(raw_exchange(port, "POST /mcp HTTP/1.1\r\nX-Pad: " + std::string(20000, 'p')), kHeadTooLarge);

  // Bare line feeds never end a head: 431 past the limit, nothing when the client gives up first.
  const std::string bare = "POST /mcp HTTP/1.1\n" + host + "\n" + kAuth + "\n\n";
  std::string long_bare = bare;
  while (long_bare.size() <= 16384 + 4096) long_bare += "X-Pad: pppppppp\n";
  EXPECT_EQ(raw_exchange(port, long_bare), kHeadTooLarge);
  // Without a CR LF pair the ping still counts as part of an unfinished head, so the client's end
  // leaves nothing to answer, not even an error.
  EXPECT_EQ(raw_exchange(port, bare + std::string(kMcpPing), true), "");

  // Exactly 2 MiB of body is read in full.
  std::string big = R"({"jsonrpc":"2.0","id":1,"method":"ping","pad":")";
  // The 2 is the closing quote and brace appended after the padding. The extra "pad" member is
  // ignored by ping, so the answer is the usual one.
  big += std::string(kMcpBodyLimit - big.size() - 2, 'x') + "\"}";
  ASSERT_EQ(big.size(), kMcpBodyLimit);
  EXPECT_EQ(mcp_post(port, big), kPongAnswer);

  // A client that closes halfway through its body gets no answer.
  const std::string half = request("POST", "/mcp", {host, kAuth});
  // The head declares 40 bytes and only 20 of them are sent. The partial body is not passed on as
  // JSON, which would have given a 400.
  EXPECT_EQ(raw_exchange(port, half.substr(0, half.size() - kMcpPing.size() / 2), true), "");
}

// A chunked body read as empty would hand the JSON-RPC layer nothing: it is read, or refused with a reason.
TEST(McpHttp, AChunkedBodyIsReadNeverTakenAsEmpty) {
  McpShell s;
  const std::uint16_t port = s.start();
  const std::vector<std::string> headers = {"Host: localhost", kAuth, "Transfer-Encoding: chunked"};
  // Passes `length` as false, so there is no Content-Length unless a case adds one through `more`.
  const auto chunked = [&](std::string chunks, std::vector<std::string> more = {}) {
    std::vector<std::string> all = headers;
    all.insert(all.end(), more.begin(), more.end());
    return request("POST", "/mcp", all, chunks, false);
  };
  const std::string ping(kMcpPing);
  // Sizes are hexadecimal: 5 + 1A (26) + 9 make the 40 bytes of the ping, cut at offsets 5 and 31.
  // If kMcpPing changes its length, these sizes and the 28 and 0028 below must change with it. The
  // extension after the semicolon must be skipped.
  const std::string pieces = "5\r\n" + ping.substr(0, 5) + "\r\n" + "1A;ext=\"x\"\r\n" + ping.substr(5, 26) + "\r\n" +
                             "9\r\n" + ping.substr(31) + "\r\n";
  const std::string kBadChunks = http_answer(400, "Bad Request", R"({"error":"malformed chunked body"})");
  const std::string kOtherCoding =
      http_answer(501, "Not Implemented", R"({"error":"only the chunked transfer coding is supported"})");
  // The limit in hexadecimal is 200000, so 200001 is refused on its size line alone. 100000 and
  // 100001 are each within it but add up to 2097153, one byte too many, so the sum has to be
  // checked and not just the single chunk. With size 4, the reader expects CR LF after four bytes
  // and finds the fifth byte of the ping.
  const struct {
    const char* name;
    std::string request;
    const std::string& answer;
  } cases[] = {
      {"three chunks", chunked(pieces + "0\r\n\r\n"), kPongAnswer},
      {"upper-case hex, leading zeros, a trailer",
       chunked("0028\r\n" + ping + "\r\n000\r\nX-Trailer: t\r\n\r\n"), kPongAnswer},
      {"the coding named in upper case", request("POST", "/mcp", {"Host: localhost", kAuth, "Transfer-Encoding: CHUNKED"},
                                                 "28\r\n" + ping + "\r\n0\r\n\r\n", false),
       kPongAnswer},
      {"a Content-Length beside it is not the body's length", chunked(pieces + "0\r\n\r\n", {"Content-Length: 2"}),
       kPongAnswer},
      {"an empty chunked body", chunked("0\r\n\r\n"), kParseErrorAnswer},
      {"what follows the last chunk is not read", chunked(pieces + "0\r\n\r\nPOST /mcp"), kPongAnswer},
      {"a size that is no hex", chunked("x\r\n"), kBadChunks},
      {"an extension without a size", chunked(";a\r\n"), kBadChunks},
      {"a bare line feed after the size", chunked("28\n" + ping + "\r\n0\r\n\r\n"), kBadChunks},
      {"data longer than its size", chunked("4\r\n" + ping + "\r\n0\r\n\r\n"), kBadChunks},
      {"a chunk over the body limit, refused before its data", chunked("200001\r\n"), kTooLarge},
      {"chunks that add up to more than the limit", chunked("100000\r\n" + std::string(0x100000, ' ') + "\r\n100001\r\n"),
       kTooLarge},
      {"another coding", request("POST", "/mcp", {"Host: localhost", kAuth, "Transfer-Encoding: gzip, chunked"}, ping),
       kOtherCoding},
      {"the token is checked before the coding",
       request("POST", "/mcp", {"Host: localhost", "Transfer-Encoding: gzip"}, ping), kUnauthorized},
  };
  for (const auto& c : cases) EXPECT_EQ(raw_exchange(port, c.request), c.answer) << c.name;
  // All 40 bytes of the ping have arrived here, but only the chunk of size 0 ends the body, so the
  // request counts as incomplete.
  EXPECT_EQ(raw_exchange(port, chunked(pieces), true), "") << "a client that ends before the last chunk: no answer";
}

TEST(McpHttp, AChunkedBodyReadsTheSameInAnyPieces) {
  McpRequestHead head;
  head.transfer_encoding = "chunked";
  // Covers an extension, a two-digit size (hex 10 is 16 bytes) and a trailer, so that pieces can
  // break inside any of these.
  const std::string text = "3;a=b\r\nabc\r\n10\r\n0123456789abcdef\r\n0\r\nT: 1\r\n\r\n";
  // From single bytes up to the whole text at once. The reader has to keep its place between
  // calls, even between a CR and its LF.
  for (std::size_t step = 1; step <= text.size(); ++step) {
    McpBodyReader body(head);
    // substr() shortens the last piece when fewer than `step` bytes remain.
    for (std::size_t at = 0; at < text.size(); at += step) body.feed(std::string_view(text).substr(at, step));
    EXPECT_EQ(body.state(), McpBodyReader::State::Done) << step;
    EXPECT_EQ(body.body(), "abc0123456789abcdef") << step;
  }
}

TEST(McpHttp, TokenReadForEveryRequest) {
  McpShell s;
  const std::uint16_t port = s.start();
  EXPECT_EQ(mcp_post(port, kMcpPing), kPongAnswer);
  // The rest of the test compares the old token with the new one, so it stops here if none was
  // made.
  ASSERT_TRUE(regenerate_mcp_token(*s.state()));
  EXPECT_EQ(mcp_post(port, kMcpPing), kUnauthorized) << "the old token is refused without a restart";
  EXPECT_EQ(mcp_post(port, kMcpPing, s.state()->config().get().token), kPongAnswer);

  // This configuration has no token member, and the server comes up by itself without a call to
  // start().
  McpShell none(R"({"enabled": true, "port": 0})");  // started at launch
  std::uint16_t open = 0;
  // Polls for at most 2000 × 10 ms, about 20 seconds, because no call here returns the port.
  for (int i = 0; i < 2000 && open == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    open = none.bound_port();
  }
  ASSERT_NE(open, 0);
  // An empty token in the request must not count as equal to the token that is not there.
  EXPECT_EQ(mcp_post(open, kMcpPing, ""), kUnauthorized) << "no token made yet: every request is refused";
  EXPECT_EQ(mcp_post(open, kMcpPing), kUnauthorized);
}

TEST(McpHttp, AnIdleConnectionHoldsUpNoOther) {
  McpShell s;
  const std::uint16_t port = s.start();
  namespace asio = boost::asio;
  asio::io_context io;
  asio::ip::tcp::socket idle(io);
  idle.connect({asio::ip::make_address_v4("127.0.0.1"), port});
  // A request line without the blank line that ends a head, so the server is still waiting for
  // more when the ping arrives.
  asio::write(idle, asio::buffer(std::string_view("POST /mcp HTTP/1.1\r\n")));
  EXPECT_EQ(mcp_post(port, kMcpPing), kPongAnswer);
  // Closed only after the ping was answered; closing earlier would leave nothing idle to test
  // against.
  idle.close();
}

TEST(McpHttp, HeadParsing) {
  // One input with many irregularities: a tab and repeated blanks between the words, an extra word
  // after the version, a repeated Host, a line without a colon that is passed over, and a last
  // header without a line end. The query is cut off the path.
  const McpRequestHead head = parse_mcp_head(
      "POST\t /mcp?a=b  HTTP/1.1 extra\r\nHost: one\r\nhost: two\r\nbroken line\r\nContent-Length: 12\r\n"
      "Origin:  http://localhost \r\nAuthorization: Bearer x\nX-Next: y");
  EXPECT_EQ(head.method, "POST");
  EXPECT_EQ(head.path, "/mcp");
  EXPECT_EQ(head.host, "two");
  EXPECT_EQ(head.content_length, 12u);
  EXPECT_EQ(head.origin, "http://localhost");
  EXPECT_EQ(head.authorization, "Bearer x\nX-Next: y") << "a bare line feed ends no line";

  // Whatever does not read gives 0, so the result alone cannot tell a bad value from a real "0". A
  // number past UINT64_MAX also gives 0 and is not clamped, and only one leading plus sign is
  // taken.
  const std::pair<std::string_view, std::uint64_t> lengths[] = {
      {"0", 0}, {"+7", 7}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", 0}, {"", 0},
      {"-1", 0}, {"+", 0}, {"1 2", 0}, {"0x10", 0}, {"++1", 0},
  };
  for (const auto& [text, n] : lengths) EXPECT_EQ(parse_content_length(text), n) << text;
}

}  // namespace
}  // namespace velnor::desktop
