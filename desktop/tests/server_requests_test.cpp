#include <gtest/gtest.h>

#include "desktop/server/server_requests.h"
#include "desktop/tests/setup_test_support.h"
#include "http/form_encoding.h"
#include "testing/http/http_test_server.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using velnor::testing::HttpTestReply;
using velnor::testing::HttpTestRequest;
using velnor::testing::HttpTestServer;
using namespace std::chrono_literals;

constexpr std::string_view kLongHttpsText =
    "Velnor servers must be reached over https:// — over plain http the app can't upload or display attachments. "
    "(http:// works only for localhost development servers.)";
constexpr std::string_view kSchemeText = "Server URL must start with https:// (or http://localhost for development)";

std::string json_string(std::string_view text) { return json::to_text(std::string(text)); }

// A shell on the fake platform whose configured HTTP base is `base`.
struct RequestShell {
  explicit RequestShell(std::string base = "http://127.0.0.1:9") : s({server_request_command_rows()}) {
    EXPECT_TRUE(s.run());
    s.state()->server.with([&](ServerPart& p) { p.http_base = std::move(base); });
  }
  ReplyOutcome invoke(std::string command, std::string_view args = "{}") { return s.shell.invoke(std::move(command), args); }
  testing::SetupShell s;
};

ReplyOutcome probe(RequestShell& shell, std::string_view url) {
  return shell.invoke("probe_server", R"({"url":)" + json_string(url) + "}");
}

TEST(ProbeServer, CleansTheAddressAndDerivesTheConfiguration) {
  HttpTestServer server([](const HttpTestRequest&) {
    return HttpTestReply::json(R"({"protocol_version":3,"oidc_issuer":"https://id.example/realms/velnor"})");
  });
  RequestShell shell;
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string typed, server_url, ws_url, target;
  };
  for (const Case& c : std::vector<Case>{
           {"  HTTP://127.0.0.1:" + port + "/// \u3000", "http://127.0.0.1:" + port, "ws://127.0.0.1:" + port + "/ws",
            "/version"},
           {"http://127.0.0.1:" + port + "/base/", "http://127.0.0.1:" + port + "/base",
            "ws://127.0.0.1:" + port + "/base/ws", "/base/version"},
           {"Http://LocalHost:" + port, "http://LocalHost:" + port, "ws://LocalHost:" + port + "/ws", "/version"},
       }) {
    SCOPED_TRACE(c.typed);
    const auto before = server.requests().size();
    EXPECT_EQ(probe(shell, c.typed),
              (ReplyOutcome{true, R"({"serverUrl":)" + json_string(c.server_url) + R"(,"wsUrl":)" + json_string(c.ws_url) +
                                      R"(,"kcUrl":"https://id.example"})"}));
    ASSERT_EQ(server.requests().size(), before + 1);
    EXPECT_EQ(server.requests().back().method, "GET");
    EXPECT_EQ(server.requests().back().target, c.target);
  }

  // Other loopback forms are accepted too: nothing listens there, so they fail only at the connection.
  for (const std::string& url : {"http://127.0.0.2:" + port, "http://[::1]:" + port}) {
    SCOPED_TRACE(url);
    const auto r = probe(shell, url);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.starts_with("Couldn't reach " + url + "/version: error sending request for url (")) << r.body;
  }
}

TEST(ProbeServer, RefusesOtherAddressesBeforeAnyRequest) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::json(R"({"protocol_version":1})"); });
  RequestShell shell;
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string url;
    std::string_view error;
  };
  for (const Case& c : std::vector<Case>{
           {"http://10.0.0.1:" + port, kLongHttpsText},
           {"http://192.168.1.5", kLongHttpsText},
           {"http://example.com", kLongHttpsText},
           {"http:///path", kLongHttpsText},
           {"http://", kSchemeText},
           {"http://user:secret@127.0.0.1:" + port, kLongHttpsText},
           {"https://user:secret@127.0.0.1:" + port, kServerUrlUserPartError},
           {"127.0.0.1:" + port, kSchemeText},
           {"ftp://127.0.0.1:" + port, kSchemeText},
           {"ws://127.0.0.1:" + port, kSchemeText},
           {"", kSchemeText},
       }) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(probe(shell, c.url), (ReplyOutcome{false, std::string(c.error)}));
  }
  EXPECT_EQ(server.connections(), 0u);
  EXPECT_EQ(shell.invoke("probe_server"), (ReplyOutcome{false, "command probe_server missing required key url"}));
  EXPECT_FALSE(shell.invoke("probe_server", R"({"url":7})").ok);
}

TEST(ProbeServer, ReadsTheVersionDocument) {
  struct Case {
    HttpTestReply reply;
    bool ok;
    std::string answer;  // the kcUrl, or the start of the error
  };
  const std::vector<Case> cases = {
      {HttpTestReply::json(R"({"protocol_version":null})"), true, ""},
      {HttpTestReply::json(R"({"protocol_version":1,"oidc_issuer":7})"), true, ""},
      {HttpTestReply::json(R"({"protocol_version":1,"oidc_issuer":"https://id.example/auth"})"), true,
       "https://id.example/auth"},
      {HttpTestReply::json(R"({"protocol_version":1,"oidc_issuer":"https://a/realms/x/realms/y"})"), true, "https://a"},
      {HttpTestReply::json(R"({"protocol_version":1,"oidc_issuer":"/realms/x"})"), true, ""},
      {HttpTestReply::text("text/html", "<html><body>hi</body></html>"), false,
       "{v} did not return a Velnor /version response: error decoding the reply body: "},
      {HttpTestReply::json(R"([{"protocol_version":1}])"), false, "{s} doesn't look like a Velnor server (no protocol_version)"},
      {HttpTestReply::json(R"({"version":"1"})"), false, "{s} doesn't look like a Velnor server (no protocol_version)"},
      {HttpTestReply::json(R"({"protocol_version":1})", 503), false, "{v} returned HTTP 503 Service Unavailable"},
      {HttpTestReply::json(R"({"protocol_version":1})", 599), false, "{v} returned HTTP 599 <unknown status code>"},
      {HttpTestReply::json("", 404), false, "{v} returned HTTP 404 Not Found"},
  };
  for (const Case& c : cases) {
    HttpTestServer server([&](const HttpTestRequest&) { return c.reply; });
    RequestShell shell;
    const std::string url = server.base_url() + "/";
    const std::string server_url = server.base_url();
    SCOPED_TRACE(c.reply.body);
    const auto r = probe(shell, url);
    ASSERT_EQ(r.ok, c.ok) << r.body;
    if (c.ok) {
      EXPECT_EQ(r.body, R"({"serverUrl":)" + json_string(server_url) + R"(,"wsUrl":)" +
                            json_string("ws://" + server_url.substr(7) + "/ws") + R"(,"kcUrl":)" + json_string(c.answer) + "}");
      continue;
    }
    std::string expected = c.answer;
    if (expected.starts_with("{v}")) expected.replace(0, 3, server_url + "/version");
    if (expected.starts_with("{s}")) expected.replace(0, 3, server_url);
    EXPECT_TRUE(r.body.starts_with(expected)) << r.body;
    EXPECT_EQ(r.body.find("<html>"), std::string::npos) << "the body is never quoted";
  }
}

TEST(ServerMeta, AnswersTheDocumentOfAnyStatus) {
  HttpTestServer server([](const HttpTestRequest& r) {
    if (r.target == "/html/version") return HttpTestReply::text("text/html", "<p>down</p>", 503);
    return HttpTestReply::json(R"({"protocol_version":2, "z":[1,2]})", 503);
  });
  RequestShell json_base(server.base_url() + "///");
  EXPECT_EQ(json_base.invoke("server_meta"), (ReplyOutcome{true, R"({"protocol_version":2, "z":[1,2]})"}));
  EXPECT_EQ(server.requests().back().target, "/version");

  RequestShell html_base(server.base_url() + "/html");
  const auto r = html_base.invoke("server_meta");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with(server.base_url() + "/html/version did not return a Velnor /version response: "))
      << r.body;
}

TEST(LinkPreviews, UnfurlAnswersTheDocumentOfA200AndNullOtherwise) {
  HttpTestServer server([](const HttpTestRequest& r) {
    const std::string_view target = r.target;
    if (target.ends_with("204")) return HttpTestReply::json(R"({"title":"x"})", 204);
    if (target.ends_with("404")) return HttpTestReply::json(R"({"title":"x"})", 404);
    if (target.ends_with("500")) return HttpTestReply::json(R"({"error":"boom"})", 500);
    if (target.ends_with("html")) return HttpTestReply::text("text/html", "<html></html>");
    return HttpTestReply::json(R"({"title":"A page","image":null})");
  });
  RequestShell shell(server.base_url() + "//");
  const auto unfurl = [&](std::string_view link) { return shell.invoke("unfurl", R"({"url":)" + json_string(link) + "}"); };

  const std::string link = "https://example.com/a b?x=1&y=2#frag=ment";
  EXPECT_EQ(unfurl(link), (ReplyOutcome{true, R"({"title":"A page","image":null})"}));
  EXPECT_EQ(server.requests().back().target, "/unfurl?url=" + http::form_encode(link));
  EXPECT_EQ(server.requests().back().target,
            "/unfurl?url=https%3A%2F%2Fexample.com%2Fa+b%3Fx%3D1%26y%3D2%23frag%3Dment");
  for (const char* status : {"204", "404", "500"}) EXPECT_EQ(unfurl(std::string("https://e/") + status), (ReplyOutcome{true, "null"}));
  const auto html = unfurl("https://e/html");
  EXPECT_FALSE(html.ok);
  EXPECT_TRUE(html.body.starts_with("error decoding the reply body: ")) << html.body;
}

TEST(LinkPreviews, GifSearchKeepsTheUsableResults) {
  HttpTestServer server([](const HttpTestRequest& r) {
    const std::string_view target = r.target;
    if (target.ends_with("q=error")) return HttpTestReply::json(R"({"error":"no key"})", 500);
    if (target.ends_with("q=html")) return HttpTestReply::text("text/html", "<html></html>", 502);
    if (target.ends_with("q=flat")) return HttpTestReply::json(R"({"gifs":{"id":"1"}})");
    if (target.ends_with("q=list")) return HttpTestReply::json(R"([{"id":"1","url":"u","preview":"p"}])");
    return HttpTestReply::json(R"({"gifs":[
        {"id":"a","url":"https://g/a","title":"no preview"},
        {"id":7,"url":"https://g/b","preview":"https://g/b.gif"},
        "not an object",
        {"id":"c","url":"https://g/c","preview":"https://g/c.gif","extra":true},
        {"id":"d","url":"https://g/d","preview":"https://g/d.gif","title":"Dance"},
        {"id":"e","url":"https://g/e","preview":"https://g/e.gif","title":5}],"next":2})");
  });
  RequestShell shell(server.base_url() + "/");
  const auto search = [&](std::string_view q) { return shell.invoke("giphy_search", R"({"query":)" + json_string(q) + "}"); };

  EXPECT_EQ(search("cats & dogs=#1"),
            (ReplyOutcome{true, R"([{"id":"c","url":"https://g/c","preview":"https://g/c.gif","title":""},)"
                                R"({"id":"d","url":"https://g/d","preview":"https://g/d.gif","title":"Dance"},)"
                                R"({"id":"e","url":"https://g/e","preview":"https://g/e.gif","title":""}])"}));
  EXPECT_EQ(server.requests().back().target, "/giphy/search?q=cats+%26+dogs%3D%231");
  for (const char* q : {"error", "flat", "list"}) EXPECT_EQ(search(q), (ReplyOutcome{true, "[]"})) << q;
  const auto html = search("html");
  EXPECT_FALSE(html.ok);
  EXPECT_TRUE(html.body.starts_with("error decoding the reply body: ")) << html.body;
  EXPECT_EQ(shell.invoke("giphy_search"), (ReplyOutcome{false, "command giphy_search missing required key query"}));
}

TEST(ServerRequests, AnUnreachableServerIsNamedWithTheCause) {
  RequestShell shell("http://127.0.0.1:9/");
  const auto r = shell.invoke("server_meta");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.body, "Couldn't reach http://127.0.0.1:9/version: error sending request for url (http://127.0.0.1:9/version)"
                    " \u2192 tcp connect error \u2192 Connection refused");
  const auto u = shell.invoke("unfurl", R"({"url":"https://x"})");
  EXPECT_TRUE(u.body.starts_with("Couldn't reach http://127.0.0.1:9/unfurl: error sending request for url (")) << u.body;
}

// Each command gives up at its own limit: 10 s for the probe, 8 s for a preview, 12 s for a search.
TEST(ServerRequestLimits, AServerThatNeverAnswersEndsEachCommandAtItsLimit) {
  HttpTestServer server([](const HttpTestRequest&) { return HttpTestReply::hang(); });
  RequestShell shell(server.base_url());
  using Clock = std::chrono::steady_clock;
  struct Running {
    std::string command, args, url;
    std::chrono::seconds limit;
    std::future<ReplyOutcome> answer;
  };
  std::vector<Running> running;
  running.push_back({"unfurl", R"({"url":"https://x"})", server.base_url() + "/unfurl", 8s, {}});
  running.push_back({"probe_server", R"({"url":")" + server.base_url() + R"("})", server.base_url() + "/version", 10s, {}});
  running.push_back({"server_meta", "{}", server.base_url() + "/version", 10s, {}});
  running.push_back({"giphy_search", R"({"query":"x"})", server.base_url() + "/giphy/search", 12s, {}});
  const auto start = Clock::now();
  for (auto& r : running) r.answer = shell.s.shell.start(r.command, shell::testing::TestShell::payload(r.args));
  for (auto& r : running) {  // in the order of their limits
    SCOPED_TRACE(r.command);
    const auto outcome = shell::testing::wait_answer(r.answer);
    const auto took = Clock::now() - start;
    EXPECT_FALSE(outcome.ok);
    EXPECT_TRUE(outcome.body.starts_with("Couldn't reach " + r.url + ": ")) << outcome.body;
    EXPECT_NE(outcome.body.find("operation timed out"), std::string::npos) << outcome.body;
    EXPECT_GE(took, r.limit - 100ms);
    EXPECT_LT(took, r.limit + 5s);
  }
}

}  // namespace
}  // namespace velnor::desktop
