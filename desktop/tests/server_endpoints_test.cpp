/*
 * Checks the functions that turn environment, file and typed text into server addresses, mostly as
 * tables of input and expected result. Derivation, normalising and the address check work on text
 * alone; the configuration file is tested in a temporary folder. Resolving puts them together,
 * choosing each address by its own precedence.
 */
#include <gtest/gtest.h>

#include "desktop/server/endpoints.h"
#include "desktop/server/server_config_file.h"
#include "desktop/server/server_url.h"
#include "desktop/tests/shell_test_support.h"

namespace velnor::desktop {
namespace {

using testing::plant;
using testing::slurp;
using testing::TempDir;

using Opt = std::optional<std::string>;

TEST(DeriveHttpUrl, StripsEveryWsEndingAndSwapsTheFirstScheme) {
  const std::tuple<Opt, Opt, Opt> cases[] = {
      {"http://given", "wss://ignored/ws", "http://given"},
      {std::nullopt, std::nullopt, std::nullopt},
      {std::nullopt, "wss://192.0.2.10/ws", "https://192.0.2.10"},
      {std::nullopt, "ws://127.0.0.1:9000/ws/ws", "http://127.0.0.1:9000"},
      {std::nullopt, "ws://h/wss/", "http://h/wss/"},
      {std::nullopt, "x-wss://h/ws", "x-https://h"},
      {std::nullopt, "", ""},
  };
  for (const auto& [http, ws, want] : cases) EXPECT_EQ(derive_http_url(http, ws), want) << ws.value_or("-");
}

// Lowers only the part before "://", and only if it is a well-formed scheme: a plus sign is
// allowed, while an underscore, a space or nothing at all leaves the text as it was. Host and path
// keep their case.
TEST(NormalizeServerUrl, LowersOnlyAPlainScheme) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"HTTPS://Example.COM/Path", "https://Example.COM/Path"},
      {"Svn+SSH://H", "svn+ssh://H"},
      {"://rest", "://rest"},
      {"HT_TP://h", "HT_TP://h"},
      {"no scheme at all", "no scheme at all"},
      {"a b://c", "a b://c"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_server_url(in), out) << in;
}

TEST(CheckServerUrl, HttpsAlwaysPlainHttpOnlyToThisMachine) {
  const std::string scheme(kServerUrlSchemeError);
  const std::string remote(kPlainHttpRemoteError);
  const std::pair<std::string_view, std::string> cases[] = {
      {"https://chat.example.org/x", "wss://chat.example.org/x"},
      {"https://", "wss://"},
      {"http://localhost", "ws://localhost"},
      {"http://LocalHost:8080/base?q#f", "ws://LocalHost:8080/base?q#f"},
      {"http://127.4.5.6:1", "ws://127.4.5.6:1"},
      {"http://[::1]:9000/ws", "ws://[::1]:9000/ws"},
      {"http://[0:0:0:0:0:0:0:1]", "ws://[0:0:0:0:0:0:0:1]"},
      {"http://10.0.0.1", remote},
      {"http://[::2]", remote},
      {"http://[::ffff:127.0.0.1]", remote},
      {"http://", remote},
      {"http:///path", remote},
      {"http://128.0.0.1", remote},
      {"http://127.0.0.1.evil.example", remote},
      {"http://localhost.evil.example", remote},
      // A user part names another host than the text before the "@" suggests.
      {"http://127.0.0.1:80@evil.example", remote},
      {"http://localhost@evil.example/", remote},
      {"http://[::1]@evil.example", remote},
      {"http://user:pw@localhost", remote},
      {"ftp://localhost", scheme},
      {"HTTP://localhost", scheme},
      {"", scheme},
  };
  for (const auto& [in, out] : cases) {
    auto r = check_server_url(in);
    // One column serves both outcomes: the WebSocket address on success, the error text otherwise.
    EXPECT_EQ(r ? *r : r.error(), out) << in;
  }
  // What the server probe relies on: the normalised scheme passes, an odd one fails with the first text.
  EXPECT_EQ(*check_server_url(normalize_server_url("HTTPS://Host")), "wss://Host");
  // Normalising leaves the underscore scheme alone, so the check still sees an unknown scheme.
  EXPECT_EQ(check_server_url(normalize_server_url("HT_TP://localhost")).error(), scheme);
}

TEST(ServerConfigFile, RoundTripsByteForByteAndIgnoresAnIncompleteRecord) {
  TempDir tmp;
  // The quote has to be escaped in the file, while the accented letter is written as it is.
  const ServerConfig cfg{"https://h\"x", "wss://h/ws", "https://kc/é"};
  // The "app" folder does not exist yet; saving creates it.
  ASSERT_TRUE(save_server_config(tmp.path() / "app", cfg));
  const std::string text = slurp(tmp.path() / "app" / "server.json");
  EXPECT_EQ(text, "{\n  \"serverUrl\": \"https://h\\\"x\",\n  \"wsUrl\": \"wss://h/ws\",\n  \"kcUrl\": \"https://kc/é\"\n}");
  EXPECT_EQ(load_server_config(tmp.path() / "app"), cfg);
  // Saving what was loaded must give the same bytes, so a rewrite without changes leaves the file
  // as it was.
  ASSERT_TRUE(save_server_config(tmp.path() / "app", *load_server_config(tmp.path() / "app")));
  EXPECT_EQ(slurp(tmp.path() / "app" / "server.json"), text);

  // kcUrl is missing, so the whole record is ignored rather than filled in part. A missing folder
  // gives the same empty result.
  plant(tmp.path() / "server.json", R"({"serverUrl":"a","wsUrl":"b"})");
  EXPECT_EQ(load_server_config(tmp.path()), std::nullopt);
  EXPECT_EQ(load_server_config(tmp.path() / "none"), std::nullopt);
}

TEST(ResolveEndpoints, EnvironmentThenFileThenDefaults) {
  const ServerConfig file{"https://file-http", "wss://file/ws", "https://file-kc"};
  struct Case {
    const char* name;
    EndpointEnvironment env;
    std::optional<ServerConfig> file;
    Opt ws;
    std::string kc;
    std::string http;
  };
  const Case cases[] = {
      {"nothing", {}, std::nullopt, std::nullopt, "http://localhost:8081", "http://localhost:8080"},
      {"file", {}, file, "wss://file/ws", "https://file-kc", "https://file-http"},
      {"empty ws wins over the file", {.ws = ""}, file, "", "https://file-kc", "https://file-http"},
      {"ws only with a file: nothing derived", {.ws = "wss://env/ws"}, file, "wss://env/ws", "https://file-kc",
       "https://file-http"},
      {"ws only, no file: derived", {.ws = "wss://192.0.2.10/ws"}, std::nullopt, "wss://192.0.2.10/ws",
       "http://localhost:8081", "https://192.0.2.10"},
      {"ws/ws", {.ws = "ws://127.0.0.1:9000/ws/ws"}, std::nullopt, "ws://127.0.0.1:9000/ws/ws",
       "http://localhost:8081", "http://127.0.0.1:9000"},
      {"kc port", {.kc_port = "9999"}, std::nullopt, std::nullopt, "http://localhost:9999", "http://localhost:8080"},
      {"empty kc port", {.kc_port = ""}, std::nullopt, std::nullopt, "http://localhost:", "http://localhost:8080"},
      {"kc url beats the port and the file", {.kc_url = "https://env-kc", .kc_port = "1"}, file, "wss://file/ws",
       "https://env-kc", "https://file-http"},
      {"http url", {.ws = "wss://x/ws", .http_url = "https://env-http"}, std::nullopt, "wss://x/ws",
       "http://localhost:8081", "https://env-http"},
  };
  for (const Case& c : cases) {
    const ResolvedEndpoints r = resolve_endpoints(c.env, c.file);
    EXPECT_EQ(r.ws_url, c.ws) << c.name;
    EXPECT_EQ(r.kc_url, c.kc) << c.name;
    EXPECT_EQ(r.http_url, c.http) << c.name;
    // The combined record exists exactly when there is a WebSocket address, and an empty one is
    // enough.
    if (c.ws) {
      EXPECT_EQ(r.server, server_urls(c.http, c.kc, *c.ws)) << c.name;
    } else {
      EXPECT_EQ(r.server, std::nullopt) << c.name;
    }
  }
  // The arguments come as http, kc, ws but the fields as http, ws, kc. All are texts, so a swap
  // would compile unnoticed.
  EXPECT_EQ(server_urls("h", "k", "w"), (ServerConfig{"h", "w", "k"}));
}

}  // namespace
}  // namespace velnor::desktop
