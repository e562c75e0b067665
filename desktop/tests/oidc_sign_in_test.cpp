#include "desktop/oidc/sign_in.h"

#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/asio/write.hpp>
#include <boost/url/parse.hpp>
#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/sha256.h"
#include "desktop/oidc/oidc_commands.h"
#include "desktop/oidc/token_response.h"
#include "desktop/state/app_state.h"
#include "shell/tests/support/test_shell.h"
#include "platform/fake/fake_platform.h"
#include "testing/http/http_test_server.h"

namespace velnor::desktop {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using velnor::testing::HttpTestReply;
using velnor::testing::HttpTestRequest;
using velnor::testing::HttpTestServer;
using namespace std::chrono_literals;

// Follows a base URL without a trailing slash. It serves both as the expected request target and
// as the end of the URL in error texts.
constexpr std::string_view kTokenPath = "/realms/velnor/protocol/openid-connect/token";

// Builds a token in three dot-separated parts. The header and the signature part are the same in
// each token and only the payload varies, so no test here can depend on a signature being
// verified.
std::string jwt(std::string_view payload_json) {
  return crypto::base64url_encode(std::string_view(R"({"alg":"RS256"})")) + "." + crypto::base64url_encode(payload_json) +
         ".c2lnbmF0dXJl";
}

// The query of a URL as name/value pairs, decoded.
std::vector<std::pair<std::string, std::string>> query_of(const std::string& url) {
  std::vector<std::pair<std::string, std::string>> out;
  const auto u = boost::urls::parse_uri(url);
  // Text that does not parse as a URL gives an empty list, so a caller sees missing parameters
  // rather than a failure.
  if (!u) return out;
  boost::urls::encoding_opts form;
  // Reads the query as form data: `openid+email+profile` comes back with spaces, where plain URL
  // decoding would keep the plus signs.
  form.space_as_plus = true;
  for (const auto& p : u->params(form)) out.emplace_back(p.key, p.value);
  return out;
}
// Gives the first value under `key`. A missing key and an empty value both come back as an empty
// string.
std::string query_value(const std::string& url, std::string_view key) {
  for (const auto& [k, v] : query_of(url))
    if (k == key) return v;
  return {};
}

// Ports on 127.0.0.1 that nobody listens on at the moment.
std::vector<std::uint16_t> free_ports(std::size_t n) {
  asio::io_context io;
  // Each acceptor stays open until all ports are picked; closing them one by one could let the
  // system hand out the same port twice. They close on return, which leaves the ports for the
  // sign-in to bind.
  std::vector<tcp::acceptor> held;
  std::vector<std::uint16_t> out;
  for (std::size_t i = 0; i < n; ++i) {
    // Port 0 asks the system for a free port, and the number it chose is read back from the bound
    // socket.
    held.emplace_back(io, tcp::endpoint{asio::ip::address_v4::loopback(), 0});
    out.push_back(held.back().local_endpoint().port());
  }
  return out;
}

// The user's browser: waits for the sign-in page to be opened, then follows the redirect with the query
// that `respond` makes of the authorization URL. Given several, it sends one request after the other
// (as other local programs may, before the browser's own), each on a connection of its own.
class Browser {
 public:
  using Respond = std::function<std::string(const std::string& auth_url)>;
  Browser(platform::FakeOpener& opener, Respond respond) : Browser(opener, std::vector<Respond>{std::move(respond)}) {}
  Browser(platform::FakeOpener& opener, std::vector<Respond> responds)
      : thread_([&opener, responds = std::move(responds), this] {
          // Bounds the wait when no page is ever opened, so that joining the thread from `pages()`
          // cannot hang for good.
          const auto deadline = std::chrono::steady_clock::now() + 20s;
          while (opener.requests().empty()) {
            // `stop_` is looked at only while waiting for a page. Once one is opened, the thread
            // works through all of its requests before it ends.
            if (std::chrono::steady_clock::now() > deadline || stop_) return;
            std::this_thread::sleep_for(5ms);
          }
          // Takes the first page the opener recorded, not the latest. A second sign-in on the same
          // opener would therefore be answered with the first one's URL and state, so tests with
          // several answered sign-ins give each a fake platform of its own.
          const std::string url = opener.requests().front().target;
          const std::string redirect = query_value(url, "redirect_uri");
          const auto port = static_cast<std::uint16_t>(std::stoi(redirect.substr(redirect.rfind(':') + 1)));
          for (const Respond& respond : responds) {
            asio::io_context io;
            tcp::socket s(io);
            s.connect({asio::ip::address_v4::loopback(), port});
            const std::string request = "GET /callback?" + respond(url) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
            asio::write(s, asio::buffer(request));
            // The answer ends when the server closes the connection, which `read` reports as an
            // error. Taking it in `ec` keeps that normal end from throwing.
            boost::system::error_code ec;
            std::string page;
            asio::read(s, asio::dynamic_buffer(page), ec);
            pages_.push_back(std::move(page));
          }
        }) {}
  ~Browser() {
    // Set before the join, so that a browser whose page was never opened ends within one polling
    // step instead of at its deadline. The thread may already have been joined by `pages()`, hence
    // the check.
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  /// The answer to the last request.
  const std::string& page() {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string kNone;
    // `pages()` comes first since it joins the thread; only then may `pages_` be read here.
    return pages().empty() ? kNone : pages_.back();
  }
  const std::vector<std::string>& pages() {
    // Waits until the thread has sent its requests and stored the answers. The join is also what
    // makes `pages_` readable without a lock, as the thread is its only writer. Call it after the
    // sign-in has run: on the thread that is to run the sign-in, an earlier call would wait for a
    // page that cannot open.
    if (thread_.joinable()) thread_.join();
    return pages_;
  }

 private:
  // Atomic because the test's thread sets it while the browser's thread polls it.
  std::atomic<bool> stop_{false};
  std::vector<std::string> pages_;
  // Must stay the last member: the thread starts in the initializer list and uses `stop_` and
  // `pages_`, which have to be constructed by then.
  std::thread thread_;
};

// A browser that signs in: it answers with a code and the state it was given.
Browser::Respond approve(std::string code = "the-code") {
  // The state is put back into the query without escaping, which works because it consists of
  // base64url characters only.
  return [code](const std::string& url) { return "code=" + code + "&state=" + query_value(url, "state"); };
}

// Gives each test a fake platform and options with short limits, so that failing sign-ins end
// quickly. Tests change `options_` before they call `run`.
class SignIn : public ::testing::Test {
 protected:
  SignIn() : fakes_(std::filesystem::temp_directory_path()) {
    // Two ports, so that a test can occupy the first and watch the sign-in move on to the second.
    options_.ports = free_ports(2);
    options_.redirect_wait = 20s;
    options_.retry_pause = 50ms;
    // With a pause of 50 ms, this window has room for several attempts, up to about eight when
    // each fails at once.
    options_.retry_window = 400ms;
    options_.request_limit = 2s;
  }

  Result<OidcLoginResult, std::string> run(std::string base, std::string mode = "login") {
    asio::io_context io;
    // The coroutine makes progress only inside `io.run()`, which returns when the context has no
    // work left. The future is ready by then, so `get()` does not block; it would rethrow an
    // exception that left the coroutine.
    auto done = asio::co_spawn(io, oidc_login(fakes_.app, std::move(base), std::move(mode), options_), asio::use_future);
    io.run();
    return done.get();
  }

  // `extra` is spliced in directly after the access token, so it must be empty or begin with a
  // comma.
  static HttpTestReply tokens(std::string_view extra = R"(,"refresh_token":"rt","expires_in":3600)") {
    return HttpTestReply::json(R"({"access_token":")" + jwt(R"({"email":"ann@example.org","sub":"u1"})") + "\"" +
                               std::string(extra) + "}");
  }

  platform::FakePlatform fakes_;
  SignInOptions options_;
};

TEST_F(SignIn, RunsEndToEndAgainstTheIdentityProvider) {
  HttpTestServer idp([](const HttpTestRequest&) { return tokens(); });
  Browser browser(fakes_.opener, approve());
  // The two added slashes must be dropped: the URL expected below continues straight from
  // `base_url()` with `/realms`.
  const auto result = run(idp.base_url() + "//", "login");
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->email, "ann@example.org");
  EXPECT_EQ(result->refresh_token, "rt");
  EXPECT_EQ(result->expires_in, 3600);
  // The token's first part is compared to show that the token itself is handed on, not just the
  // claims read from it.
  EXPECT_EQ(result->access_token.substr(0, result->access_token.find('.')),
            crypto::base64url_encode(std::string_view(R"({"alg":"RS256"})")));
  EXPECT_EQ(browser.page(), callback_page_answer(callback_success_page()));

  const auto opened = fakes_.opener.requests();
  ASSERT_EQ(opened.size(), 1u);
  const std::string& url = opened[0].target;
  const std::string port = std::to_string(options_.ports[0]);
  const std::string state = query_value(url, "state");
  const std::string challenge = query_value(url, "code_challenge");
  // Compared as a whole, so the order of the parameters and their escaping are fixed too. State
  // and challenge are random, which is why they are first taken from the URL itself.
  EXPECT_EQ(url, idp.base_url() + "/realms/velnor/protocol/openid-connect/auth?client_id=velnor-web&response_type=code"
                                  "&scope=openid+email+profile&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                     port + "%2Fcallback&state=" + state + "&code_challenge=" + challenge +
                     "&code_challenge_method=S256&prompt=login");

  const auto requests = idp.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, kTokenPath);
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  const std::string& body = requests[0].body;
  // The redirect address is the same as in the authorization URL; OAuth has the provider compare
  // the two before it redeems the code.
  const std::string prefix = "grant_type=authorization_code&client_id=velnor-web&code=the-code&redirect_uri=http%3A%2F%2F127.0.0.1%3A" +
                             port + "%2Fcallback&code_verifier=";
  ASSERT_TRUE(body.starts_with(prefix)) << body;
  const std::string verifier = body.substr(prefix.size());
  // Unpadded base64url carries 6 bits per character: 32 random bytes are 256 bits and need 43
  // characters, while the 24 of the state hold 18 bytes.
  EXPECT_EQ(verifier.size(), 43u);
  EXPECT_EQ(state.size(), 24u);
  // The S256 challenge is the hash of the verifier's text, its 43 characters, not of the random
  // bytes behind it.
  EXPECT_EQ(challenge, crypto::base64url_encode(crypto::sha256(
                           std::span(reinterpret_cast<const std::uint8_t*>(verifier.data()), verifier.size()))));
  // With these characters alone, the values can stand in a URL or a form body without escaping.
  for (const std::string& text : {verifier, state, challenge})
    EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"), std::string::npos);
}

TEST_F(SignIn, FallsBackToTheNextFreePort) {
  asio::io_context io;
  // Holds the first port until the test ends, so the sign-in has to take the second.
  tcp::acceptor taken(io, {asio::ip::address_v4::loopback(), options_.ports[0]});
  HttpTestServer idp([](const HttpTestRequest&) { return tokens(); });
  Browser browser(fakes_.opener, approve());
  ASSERT_TRUE(run(idp.base_url()).has_value());
  // The port actually taken must appear in both the authorization URL and the token request.
  const std::string redirect = "http%3A%2F%2F127.0.0.1%3A" + std::to_string(options_.ports[1]) + "%2Fcallback";
  EXPECT_NE(fakes_.opener.requests()[0].target.find("redirect_uri=" + redirect), std::string::npos);
  EXPECT_NE(idp.requests()[0].body.find("redirect_uri=" + redirect), std::string::npos);

  // The first sign-in has released the second port, so it can be taken here. With both occupied,
  // the sign-in must fail before it opens a page the provider could not redirect from.
  tcp::acceptor also_taken(io, {asio::ip::address_v4::loopback(), options_.ports[1]});
  EXPECT_EQ(run(idp.base_url()).error(), kNoSignInPort);
  EXPECT_EQ(fakes_.opener.requests().size(), 1u);  // no browser opened the second time
}

// Only the exact text `register` leads to the registration page; `Register` counts as any other
// mode and gets the login page. `prompt=login` goes with the login page alone.
TEST_F(SignIn, TheModeChoosesTheProvidersPage) {
  struct Case {
    std::string mode, endpoint;
    bool prompt;
  };
  const PkceMaterial pkce{"v", "s", "c"};
  for (const auto& c : std::initializer_list<Case>{
           {"register", "registrations", false}, {"Register", "auth", true}, {"login", "auth", true}, {"", "auth", true}}) {
    SCOPED_TRACE(c.mode);
    const auto url = authorization_url("https://id.example/realms/velnor", c.mode, "http://127.0.0.1:8129/callback", pkce);
    ASSERT_TRUE(url.has_value()) << url.error();
    EXPECT_TRUE(url->starts_with("https://id.example/realms/velnor/protocol/openid-connect/" + c.endpoint + "?client_id="));
    EXPECT_EQ(url->ends_with("&code_challenge_method=S256&prompt=login"), c.prompt);
    // Seven parameters are common to both pages: client, response type, scope, redirect address,
    // state, challenge and challenge method. The prompt makes the eighth.
    EXPECT_EQ(query_of(*url).size(), c.prompt ? 8u : 7u);
  }
  EXPECT_EQ(oidc_issuer("https://id.example///"), "https://id.example/realms/velnor");
  EXPECT_EQ(oidc_issuer("https://id.example"), "https://id.example/realms/velnor");
  EXPECT_FALSE(authorization_url("not a url", "", "r", pkce).has_value());
  // A base made of slashes alone has nothing left once they are trimmed, so it is refused before
  // any page is opened.
  for (const char* base : {"", "/", "///"}) EXPECT_EQ(run(base).error(), kNoIdentityProvider) << base;
  EXPECT_TRUE(fakes_.opener.requests().empty());
}


// The browser is sent to the provider and the code comes back through it: only https, or plain http on
// this machine.
TEST_F(SignIn, AnIdentityProviderThatIsNotHttpsOpensNoBrowser) {
  const PkceMaterial pkce{"v", "s", "c"};
  for (const char* issuer : {"https://id.example/realms/velnor", "http://127.0.0.1:8080/realms/velnor",
                             "http://localhost/realms/velnor", "http://[::1]:9/realms/velnor"})
    EXPECT_TRUE(authorization_url(issuer, "login", "r", pkce).has_value()) << issuer;
  for (const char* issuer : {"http://id.example/realms/velnor", "http://10.0.0.1/realms/velnor",
                             "file:///tmp/realms/velnor", "javascript:alert(1)//realms/velnor",
                             "ftp://id.example/realms/velnor", "HTTP://id.example/realms/velnor"}) {
    const auto url = authorization_url(issuer, "login", "r", pkce);
    ASSERT_FALSE(url.has_value()) << issuer;
    EXPECT_EQ(url.error(), kIdentityProviderNotSecure) << issuer;
  }
  // The same refusal must come out of the whole sign-in, not only out of the URL builder.
  EXPECT_EQ(run("http://id.example").error(), kIdentityProviderNotSecure);
  EXPECT_TRUE(fakes_.opener.requests().empty());
}
// An error in the redirect wins over a code beside it, and both count only when the state matches.
// Without the right state the request is answered 404 and the sign-in runs on until its time is
// up.
TEST_F(SignIn, TheRedirectIsCheckedBeforeAnyTokenRequest) {
  struct Case {
    std::string name;
    Browser::Respond respond;
    std::string error;
    std::string page;
  };
  const std::string failed = callback_page_answer(callback_failure_page());
  const std::string not_found(kCallbackNotFound);
  const Case cases[] = {
      {"error and code",
       [](const std::string& u) { return "error=access_denied&code=abc&state=" + query_value(u, "state"); },
       "Sign-in was cancelled or failed (access_denied).", failed},
      {"no code", [](const std::string& u) { return "state=" + query_value(u, "state"); },
       std::string(kNoAuthorizationCode), failed},
      // Not this sign-in's redirect: answered 404, and the sign-in waits on for its own.
      {"other state", [](const std::string&) { return std::string("code=abc&state=forged"); },
       std::string(kSignInTimedOut), not_found},
      {"no state", [](const std::string&) { return std::string("error=access_denied"); }, std::string(kSignInTimedOut),
       not_found},
  };
  // This provider would hand out tokens to anyone who asks, so the empty request list at the end
  // shows that the redirect check alone stopped each case.
  HttpTestServer idp([](const HttpTestRequest&) { return tokens(); });
  // The two cases with a wrong or missing state last for this whole wait, so it is cut from the
  // fixture's 20 s.
  options_.redirect_wait = 1500ms;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh platform for each case, because the browser answers the first page recorded and
    // would otherwise send an earlier case's state.
    platform::FakePlatform fakes(std::filesystem::temp_directory_path());
    Browser browser(fakes.opener, c.respond);
    asio::io_context io;
    auto done = asio::co_spawn(io, oidc_login(fakes.app, idp.base_url(), "login", options_), asio::use_future);
    io.run();
    EXPECT_EQ(done.get().error(), c.error);
    EXPECT_EQ(browser.page(), c.page);
  }
  EXPECT_TRUE(idp.requests().empty());
}

// Any local process can reach the listener: a request without this sign-in's state neither ends it nor
// has its text shown; the browser's redirect after it still signs in.
TEST_F(SignIn, ALocalRequestWithoutTheSignInsStateDoesNotEndIt) {
  HttpTestServer idp([](const HttpTestRequest&) { return tokens(); });
  // The error text is very long so that it would stand out if it reached the result.
  const auto forged = [](const std::string&) { return "error=" + std::string(5000, 'A') + "&code=x&state=guess"; };
  // The three requests go out in this order within one sign-in, and the answers are stored in the
  // same order.
  Browser browser(fakes_.opener, std::vector<Browser::Respond>{forged, forged, approve()});
  const auto result = run(idp.base_url());
  // Cuts the message short in case the forged text did get into the error.
  ASSERT_TRUE(result.has_value()) << result.error().substr(0, 200);
  EXPECT_EQ(browser.pages(), (std::vector<std::string>{std::string(kCallbackNotFound), std::string(kCallbackNotFound),
                                                       callback_page_answer(callback_success_page())}));
}

TEST_F(SignIn, NoRedirectInTimeEndsTheCallAndFreesThePort) {
  options_.redirect_wait = 300ms;
  // Plain http is accepted for this machine, and with no browser to answer, the sign-in never gets
  // as far as contacting the provider.
  EXPECT_EQ(run("http://127.0.0.1:1").error(), kSignInTimedOut);
  asio::io_context io;
  tcp::acceptor again(io);
  // Opened and bound by hand, without asking for address reuse, so the bind fails if the sign-in
  // still holds the port.
  again.open(tcp::v4());
  boost::system::error_code ec;
  again.bind({asio::ip::address_v4::loopback(), options_.ports[0]}, ec);
  EXPECT_FALSE(ec) << ec.message();

  // An opener that fails must end the sign-in with its own message instead of leaving it to wait
  // for a redirect.
  fakes_.opener.fail_with("no browser here");
  EXPECT_EQ(run("http://127.0.0.1:1").error(),
            "Couldn't open your browser to sign in: couldn't open the browser: no browser here");
}

TEST_F(SignIn, AFailedTokenRequestIsRetriedWithinTheWindow) {
  // Closes each connection without a reply, which counts as a failure to send and may be tried
  // again.
  HttpTestServer idp([](const HttpTestRequest&) { return HttpTestReply::close(); });
  Browser browser(fakes_.opener, approve());
  const auto start = std::chrono::steady_clock::now();
  const auto result = run(idp.base_url());
  EXPECT_GE(std::chrono::steady_clock::now() - start, options_.retry_window);
  // The reasons are joined from the outermost to the innermost.
  EXPECT_EQ(result.error(), "Token exchange failed: error sending request for url (" + idp.base_url() +
                                std::string(kTokenPath) + ") \u2192 no reply header received \u2192 end of stream");
  // A loose lower bound, since slow attempts leave room for fewer of them in the window.
  EXPECT_GE(idp.requests().size(), 3u);
}

// Any HTTP reply settles the exchange, even a 400. An authorization code is good for one use, so
// sending it again could not succeed.
TEST_F(SignIn, AReplyIsNeverRetried) {
  HttpTestServer idp([](const HttpTestRequest&) { return HttpTestReply::json("{\"error\":\"invalid_grant\"}", 400); });
  Browser browser(fakes_.opener, approve());
  EXPECT_EQ(run(idp.base_url()).error(), "Token exchange failed (400 Bad Request): {\"error\":\"invalid_grant\"}");
  EXPECT_EQ(idp.requests().size(), 1u);
}

TEST_F(SignIn, TheReplyMustCarryTokensAndAnEmail) {
  struct Case {
    HttpTestReply reply;
    // Left empty where only the start of the message is fixed, because the rest is the JSON
    // parser's own wording.
    std::string error;
  };
  const Case cases[] = {
      {HttpTestReply::json("not json"), ""},
      {HttpTestReply::json(R"({"access_token":""})"), std::string(kNoAccessToken)},
      {HttpTestReply::json(R"({"access_token":")" + jwt(R"({"name":"x"})") + "\"}"), std::string(kNoEmailClaim)},
  };
  for (const auto& c : cases) {
    HttpTestServer idp([&](const HttpTestRequest&) { return c.reply; });
    platform::FakePlatform fakes(std::filesystem::temp_directory_path());
    Browser browser(fakes.opener, approve());
    asio::io_context io;
    auto done = asio::co_spawn(io, oidc_login(fakes.app, idp.base_url(), "login", options_), asio::use_future);
    io.run();
    const auto r = done.get();
    ASSERT_FALSE(r.has_value());
    if (c.error.empty()) {
      EXPECT_TRUE(r.error().starts_with("error decoding the reply body: ")) << r.error();
    } else {
      EXPECT_EQ(r.error(), c.error);
    }
  }
}

TEST_F(SignIn, AnUntrustedCertificateIsRefused) {
  velnor::testing::TestCa ca;
  // The certificate covers the address used, so the only thing wrong with it is its unknown
  // issuer. The empty argument leaves refresh token and lifetime out of the reply.
  HttpTestServer idp([](const HttpTestRequest&) { return tokens(""); }, ca.issue({"localhost"}, {"127.0.0.1"}));
  {
    Browser browser(fakes_.opener, approve());
    const auto refused = run(idp.base_url());
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("Token exchange failed: error sending request for url (https://")) << refused.error();
    EXPECT_NE(refused.error().find("certificate verify failed"), std::string::npos) << refused.error();
    // The handshake fails before any HTTP is sent, so the code and verifier never reach the
    // server.
    EXPECT_TRUE(idp.requests().empty());
  }
  platform::FakePlatform fakes(std::filesystem::temp_directory_path());
  // The same server is accepted once its issuer is among the roots, which shows that trust was the
  // sole reason for the refusal.
  options_.extra_roots_pem = ca.cert_pem();
  Browser browser(fakes.opener, approve());
  asio::io_context io;
  auto done = asio::co_spawn(io, oidc_login(fakes.app, idp.base_url(), "login", options_), asio::use_future);
  io.run();
  const auto trusted = done.get();
  ASSERT_TRUE(trusted.has_value()) << trusted.error();
  // Fields missing from the reply stay absent instead of becoming an empty text or zero.
  EXPECT_EQ(trusted->refresh_token, std::nullopt);
  EXPECT_EQ(trusted->expires_in, std::nullopt);
}

TEST(OidcLoginCommand, SignsInWithTheConfiguredProvider) {
  shell::testing::TestShell shell({oidc_command_rows()});
  // Without the registered state the command answers with an error instead of running.
  EXPECT_EQ(shell.invoke("oidc_login", R"({"mode":"login"})"),
            (platform::ReplyOutcome{false, "command oidc_login needs the shared state `state`, which is not registered"}));
  HttpTestServer idp([](const HttpTestRequest&) {
    return HttpTestReply::json(R"({"access_token":")" + jwt(R"({"preferred_username":"ann"})") + R"(","expires_in":"60"})");
  });
  auto options = std::make_shared<SignInOptions>();
  options->ports = free_ports(1);
  options->redirect_wait = 20s;
  shell.app().state.manage(options);
  shell.app().state.manage(std::shared_ptr<AppState>(
      AppState::locked("default", shell.root() / "velnor.db.rk", AppState::Endpoints{idp.base_url() + "/", "", std::nullopt})));
  // Refused before a page is opened: the check on the opener's first request at the end would
  // otherwise meet this call's page.
  EXPECT_FALSE(shell.invoke("oidc_login", "{}").ok);  // mode is required
  Browser browser(shell.fakes().opener, approve());
  const auto answer = shell.invoke("oidc_login", R"({"mode":"register"})");
  ASSERT_TRUE(answer.ok) << answer.body;
  // The lifetime arrives as the text `"60"` and leaves as a number. The name claim fills in for
  // the missing email, and the absent refresh token is left out rather than written as null.
  EXPECT_EQ(answer.body, R"({"accessToken":")" + jwt(R"({"preferred_username":"ann"})") + R"(","email":"ann","expiresIn":60})");
  EXPECT_NE(shell.fakes().opener.requests().at(0).target.find("/openid-connect/registrations?"), std::string::npos);
}

TEST(TokenResponse, ReadsTheTokensAndTheirLifetime) {
  struct Case {
    std::string_view json;
    std::optional<std::int64_t> expires_in;
    std::optional<std::string> refresh;
  };
  // A lifetime may be a number or a text with at most one sign. Fractions are cut toward zero, so
  // 3600.7 gives 3600 and -2.9 gives -2. A number too large for 64 signed bits becomes the
  // maximum, but a text too large counts as absent. Unusable lifetimes never fail the reply, and
  // an empty refresh token counts as none.
  for (const auto& c : std::initializer_list<Case>{
           {R"({"access_token":"a","expires_in":"3600"})", 3600, {}},
           {R"({"access_token":"a","expires_in":3600})", 3600, {}},
           {R"({"access_token":"a","expires_in":3600.7})", 3600, {}},
           {R"({"access_token":"a","expires_in":-2.9})", -2, {}},
           {R"({"access_token":"a","expires_in":"+5"})", 5, {}},
           {R"({"access_token":"a","expires_in":"-5"})", -5, {}},
           {R"({"access_token":"a","expires_in":1e30})", INT64_MAX, {}},
           {R"({"access_token":"a","expires_in":18446744073709551615})", INT64_MAX, {}},
           {R"({"access_token":"a","expires_in":true})", {}, {}},
           {R"({"access_token":"a","expires_in":""})", {}, {}},
           {R"({"access_token":"a","expires_in":"3600s"})", {}, {}},
           {R"({"access_token":"a","expires_in":"+"})", {}, {}},
           {R"({"access_token":"a","expires_in":"+-1"})", {}, {}},
           {R"({"access_token":"a","expires_in":"99999999999999999999"})", {}, {}},
           {R"({"access_token":"a","expires_in":null,"refresh_token":""})", {}, {}},
           {R"({"access_token":"a","refresh_token":"r"})", {}, "r"},
       }) {
    SCOPED_TRACE(c.json);
    const auto r = parse_token_response(*json::parse(c.json));
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->access_token, "a");
    EXPECT_EQ(r->expires_in, c.expires_in);
    EXPECT_EQ(r->refresh_token, c.refresh);
  }
  // The access token is held to a stricter rule than the other fields: the reply must be an object
  // with a non-empty text there.
  for (const char* bad : {R"({"access_token":""})", R"({"access_token":5})", R"({})", R"([])", R"("a")"})
    EXPECT_EQ(parse_token_response(*json::parse(bad)).error(), kNoAccessToken) << bad;
}

// The claims are tried in the order `email`, `preferred_username`, `sub`. An empty or non-text
// value is passed over, so a numeric email falls through to the subject; `name` is not considered.
TEST(TokenClaims, TheEmailIsTheFirstNonEmptyTextClaim) {
  EXPECT_EQ(parse_token_claims(jwt(R"({"email":"a@b","preferred_username":"p","sub":"s"})")), "a@b");
  EXPECT_EQ(parse_token_claims(jwt(R"({"email":"","preferred_username":"p","sub":"s"})")), "p");
  EXPECT_EQ(parse_token_claims(jwt(R"({"email":7,"sub":"s"})")), "s");
  EXPECT_EQ(parse_token_claims(jwt(R"({"name":"n"})")), std::nullopt);
  const std::string payload = crypto::base64url_encode(std::string_view(R"({"email":"x@y"})"));
  EXPECT_EQ(parse_token_claims("h." + payload), "x@y");  // no signature part
  EXPECT_EQ(parse_token_claims(payload), std::nullopt);   // no dot
  EXPECT_EQ(parse_token_claims("h." + payload + "=.s"), std::nullopt);  // padded
  EXPECT_EQ(parse_token_claims("h.bm90IGpzb24.s"), std::nullopt);      // "not json"
}

TEST(Pkce, FollowsRfc7636) {
  // The verifier and challenge of RFC 7636, appendix B.
  std::array<std::uint8_t, kPkceRandomBytes> bytes{116, 24,  223, 180, 151, 153, 224, 37,  79,  250, 96,
                                                   125, 216, 173, 187, 186, 22,  212, 37,  77,  105, 214,
                                                   191, 240, 91,  88,  5,   88,  83,  132, 141, 121};
  // The published example covers only the first 32 bytes. The rest are set to their own index,
  // which gives the state a known input.
  for (std::size_t i = 32; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);
  const auto pkce = pkce_from_bytes(bytes);
  EXPECT_EQ(pkce.verifier, "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
  EXPECT_EQ(pkce.challenge, "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
  // State and verifier come from separate bytes, so the state, which is visible in the URL, tells
  // nothing about the verifier.
  EXPECT_EQ(pkce.state, crypto::base64url_encode(std::span<const std::uint8_t>(bytes).subspan(32)));
  const auto a = make_pkce();
  const auto b = make_pkce();
  // Generation can fail, so both results are checked before they are read.
  ASSERT_TRUE(a && b);
  EXPECT_NE(a->verifier, b->verifier);
  EXPECT_NE(a->state, b->state);
}

}  // namespace
}  // namespace velnor::desktop
