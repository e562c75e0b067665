/*
 * Tests the update check and the installation against a local https server that offers a signed
 * release, with the installer, the events and the restart replaced by fakes that record.
 * check_update reads the manifest and puts a newer release into the pending slot; install_update
 * downloads what the slot holds, verifies it, hands it to the installer and restarts. An
 * installation therefore needs a successful check before it, and tests stage a failure by changing
 * the served manifest or package. The last test compares version numbers on their own.
 */
#include <cstdlib>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "crypto/base64.h"
#include "crypto/tests/minisign_signer.h"
#include "desktop/server/update_commands.h"
#include "desktop/update/release_version.h"
#include "desktop/update/updater.h"
#include "shell/tests/support/test_shell.h"
#include "testing/http/http_test_server.h"

namespace velnor::desktop {
namespace {

using platform::ReplyOutcome;
using velnor::testing::HttpTestReply;
using velnor::testing::HttpTestRequest;
using velnor::testing::HttpTestServer;
using namespace std::chrono_literals;

constexpr std::string_view kPackage = "the new program, byte for byte";

std::string b64(std::string_view text) { return crypto::base64_encode(text); }

// A release server over https with a test CA, answering the manifest and the package as the test sets
// them, and a shell whose updater trusts that CA and the test's own key.
class ReleaseServer {
 public:
  ReleaseServer()
      : server_([this](const HttpTestRequest& r) { return answer(r); }, ca_.issue({"localhost"}, {"127.0.0.1"})) {}

  std::string url(std::string_view path) const { return server_.base_url() + std::string(path); }
  std::string endpoint() const { return url("/releases/desktop/latest.json"); }
  const crypto::testing::MinisignSigner& signer() const { return signer_; }
  const std::string& ca() const { return ca_.cert_pem(); }

  /// The manifest offers `version` with `package` signed for `signed_for`.
  void publish(std::string version, std::string_view package, std::optional<std::string> notes = "Fixes things",
               std::optional<std::string> signed_for = std::nullopt,
               std::string signed_target = "target:" + std::string(update_target())) {
    // The signature covers `package` and a text naming a release and a machine. Both normally
    // match the manifest; with "1.9.0" for `signed_for` and "2.0.0" for `version`, the manifest
    // offers 2.0.0 while the signature speaks of 1.9.0. The bytes served are not touched here:
    // they are kPackage until set_package changes them.
    const std::string sig =
        b64(signer_.sign(package, "timestamp:1\tversion:" + signed_for.value_or(version) + " " + signed_target));
    std::string notes_json = notes ? json::to_text(*notes) : "null";
    // Without notes the key is left out altogether instead of being null. The second platform's
    // entry is there to be passed over.
    set_manifest(R"({"version":")" + version + R"(",)" + (notes ? R"("notes":)" + notes_json + "," : std::string()) +
                 R"("platforms":{")" + std::string(update_target()) + R"(":{"url":")" + url("/pkg") +
                 R"(","signature":")" + sig + R"("},"windows-x86_64":{"url":"https://x/y","signature":"z"}}})");
  }
  void set_manifest(std::string json) {
    // The server's handler reads the replies while a test may be setting them, so both sides take
    // the lock.
    std::lock_guard lock(mutex_);
    manifest_ = HttpTestReply::json(std::move(json));
  }
  void set_manifest_reply(HttpTestReply reply) {
    std::lock_guard lock(mutex_);
    manifest_ = std::move(reply);
  }
  void set_package(HttpTestReply reply) {
    std::lock_guard lock(mutex_);
    package_ = std::move(reply);
  }
  std::vector<HttpTestRequest> requests() const { return server_.requests(); }

 private:
  HttpTestReply answer(const HttpTestRequest& r) {
    std::lock_guard lock(mutex_);
    // Only the two exact paths are served; a request for anything else gets 404 and shows up as a
    // failed command.
    if (r.target == "/releases/desktop/latest.json") return manifest_;
    if (r.target == "/pkg") return package_;
    return HttpTestReply::json("{}", 404);
  }

  crypto::testing::MinisignSigner signer_;
  velnor::testing::TestCa ca_;
  std::mutex mutex_;
  HttpTestReply manifest_ = HttpTestReply::json("{}", 404);
  // The whole package goes out as one part, so a plain download reports progress exactly once.
  HttpTestReply package_ = HttpTestReply::in_parts({std::string(kPackage)}, 0ms);
  // Declared last on purpose: members are built in this order, so the CA, the lock and the replies
  // exist before the server that uses them, and the server is torn down before they are.
  HttpTestServer server_;
};

struct UpdateShell {
  explicit UpdateShell(const ReleaseServer& releases, std::optional<UpdaterSettings> settings = std::nullopt)
      : shell({update_command_rows()}) {
    // Settings passed in are used as they are, apart from the extra roots, which are always set to
    // the test CA. Without settings the updater gets the server's endpoint, its key and the
    // version 1.2.0, so "newer" in most tests means newer than 1.2.0.
    UpdaterSettings s = settings.value_or(UpdaterSettings{});
    if (!settings) {
      s.config = {releases.endpoint(), b64(releases.signer().public_key_file())};
      s.current_version = "1.2.0";
    }
    s.extra_roots_pem = releases.ca();
    // The slot that check_update fills and install_update reads. It and the updater are registered
    // here, before a test can invoke a command.
    app().state.manage(std::make_shared<PendingUpdate>());
    app().state.manage(std::make_shared<UpdaterFacility>(std::move(s), shell.fakes().installer));
  }
  platform::App& app() { return shell.app(); }
  ReplyOutcome invoke(std::string command) { return shell.invoke(std::move(command)); }
  std::vector<std::string> progress() {
    std::vector<std::string> out;
    for (const auto& e : shell.fakes().events.named(kUpdateProgressEvent))
      out.push_back(e.payload);
    return out;
  }
  int restarts() { return shell.fakes().lifecycle.restarts(); }
  std::size_t installed() { return shell.fakes().installer.installed().size(); }
  shell::testing::TestShell shell;
};

TEST(UpdateCheck, TheSwitchTurnsTheCheckOffWhateverItsValue) {
  ReleaseServer releases;
  releases.publish("2.0.0", kPackage);
  UpdateShell u(releases);
  ::setenv("VELNOR_DISABLE_UPDATER", "", 1);
  // The variable is set but empty, and that alone is enough. It belongs to the whole process, so
  // it is removed right after the call, before any expectation, or later checks would be off too.
  const auto off = u.invoke("check_update");
  ::unsetenv("VELNOR_DISABLE_UPDATER");
  EXPECT_EQ(off, (ReplyOutcome{true, "null"}));
  // The check does not just hide its result: no request leaves the program.
  EXPECT_TRUE(releases.requests().empty());
  EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{false, "no_pending_update"}));

  // The same shell checks normally now, so the switch is read at each check and not once at the
  // start.
  EXPECT_EQ(u.invoke("check_update"), (ReplyOutcome{true, R"({"version":"2.0.0","notes":"Fixes things"})"}));
  ASSERT_EQ(releases.requests().size(), 1u);
  EXPECT_EQ(releases.requests()[0].method, "GET");
  EXPECT_EQ(releases.requests()[0].header("User-Agent"), "velnor-updater/1.2.0");
}

TEST(UpdateCheck, AnswersOnlyANewerReleaseAndKeepsTheFoundOne) {
  ReleaseServer releases;
  UpdateShell u(releases);
  // 1.10.0 is newer than 1.2.0 by number, though it would sort before it as text.
  releases.publish("1.10.0", kPackage, std::nullopt);
  EXPECT_EQ(u.invoke("check_update"), (ReplyOutcome{true, R"({"version":"1.10.0","notes":null})"}));
  // None of these is newer than 1.2.0: "1.2" is equal to it, the rc comes before it, and the build
  // tag does not count.
  for (const char* same_or_older : {"1.2.0", "1.2", "1.1.9", "1.2.0-rc.1", "1.2.0+build.7"}) {
    // Signed for the bytes "other" while the server goes on serving kPackage. Had one of these
    // checks replaced the found record, the installation below would fail to verify.
    releases.publish(same_or_older, "other");
    EXPECT_EQ(u.invoke("check_update"), (ReplyOutcome{true, "null"})) << same_or_older;
  }
  // The first find stays in the slot: installing it installs 1.10.0's package.
  EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{true, "null"}));
  ASSERT_EQ(u.installed(), 1u);
  const auto got = u.shell.fakes().installer.installed().at(0);
  EXPECT_EQ(std::string(got.begin(), got.end()), kPackage);
  EXPECT_EQ(u.restarts(), 1);
}

TEST(UpdateCheck, FailuresAnswerTheUpdatersText) {
  ReleaseServer releases;
  UpdateShell u(releases);
  struct Case {
    std::string manifest;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"<html>", "invalid release manifest: "},
           {R"({"version":2,"platforms":{}})", "invalid release manifest: no version text"},
           {R"({"version":"v2","platforms":{}})", "invalid release manifest: v2 is not a version number"},
           {R"({"version":"2.0.0","notes":3,"platforms":{}})", "invalid release manifest: the notes are not a text"},
           {R"({"version":"2.0.0","platforms":{"windows-x86_64":{"url":"https://x","signature":"y"}}})",
            "the release 2.0.0 has no package for " + std::string(update_target())},
       }) {
    releases.set_manifest(c.manifest);
    const auto r = u.invoke("check_update");
    EXPECT_FALSE(r.ok);
    // Compared by its beginning, because the parser's own words may follow, as with the `<html>`
    // manifest.
    EXPECT_TRUE(r.body.starts_with(c.error)) << r.body;
  }
  releases.set_manifest_reply(HttpTestReply::json("{}", 503));
  EXPECT_EQ(u.invoke("check_update"),
            (ReplyOutcome{false, "the release manifest request failed with status: 503 Service Unavailable"}));
  // The slot is filled only by a check that finds a newer release, so after nothing but failures
  // there is nothing to install.
  EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{false, "no_pending_update"})) << "no failed check fills the slot";

  struct Config {
    UpdaterConfig config;
    std::string error;
  };
  // The configured key is the base64 of the whole public key file, not of the bare key line.
  const std::string key = b64(releases.signer().public_key_file());
  for (const Config& c : std::vector<Config>{
           {{"", ""}, std::string(kUpdatesOffError)},
           {{releases.endpoint(), ""}, std::string(kUpdatesOffError)},
           {{releases.endpoint(), "not a key"}, "the updater's verification key is not a minisign public key"},
           {{releases.endpoint(), b64("untrusted comment: x\nRWQ=\n")}, "the updater's verification key is not a minisign public key"},
           {{"http://127.0.0.1/releases/desktop/latest.json", key}, "the updater's release endpoint is not an https:// address"},
           {{releases.url("/latest.json"), key}, "the updater's release endpoint is not an https:// address"},
       }) {
    UpdaterSettings s;
    s.config = c.config;
    s.current_version = "1.0.0";
    // A shell of its own for each configuration, since the updater takes its settings when it is
    // built.
    UpdateShell other(releases, s);
    const auto r = other.invoke("check_update");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.body.starts_with(c.error)) << r.body;
  }
}

TEST(UpdateInstall, ReportsEachPieceAndRestartsOnceInstalled) {
  for (const bool announce : {true, false}) {
    SCOPED_TRACE(announce ? "with Content-Length" : "without Content-Length");
    // Built anew for each round, so that events, installations and restarts count from zero.
    ReleaseServer releases;
    const std::string package = std::string(100, 'a') + std::string(200, 'b') + std::string(50, 'c');
    releases.publish("2.0.0", package);
    UpdateShell u(releases);
    // Pieces of 100, 200 and 50 bytes, reported as the running sums 100, 300 and 350. Without
    // Content-Length the total is unknown and is reported as null in every event, even the last.
    auto reply = HttpTestReply::in_parts({package.substr(0, 100), package.substr(100, 200), package.substr(300)}, 0ms, announce);
    // Each piece goes once the one before has been reported, so that none arrive together.
    reply.before_part = [&u](std::size_t i) { u.shell.fakes().events.wait_for(i, 10s); };
    releases.set_package(std::move(reply));
    ASSERT_TRUE(u.invoke("check_update").ok);

    EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{true, "null"}));
    const std::string total = announce ? "350" : "null";
    EXPECT_EQ(u.progress(), (std::vector<std::string>{R"({"downloaded":100,"total":)" + total + "}",
                                                      R"({"downloaded":300,"total":)" + total + "}",
                                                      R"({"downloaded":350,"total":)" + total + "}"}));
    EXPECT_EQ(u.installed(), 1u);
    EXPECT_EQ(u.restarts(), 1);
    // The manifest was requested first, so the package request is the last one seen.
    const auto seen = releases.requests().back();
    EXPECT_EQ(seen.target, "/pkg");
    EXPECT_EQ(seen.header("Accept"), "application/octet-stream");
    EXPECT_EQ(seen.header("User-Agent"), "velnor-updater/1.2.0");
  }
}

TEST(UpdateInstall, NothingIsInstalledUnlessTheWholePackageVerifiesForItsReleaseAndMachine) {
  ReleaseServer releases;
  UpdateShell u(releases);
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
    // How many progress events the case adds. It is 1 where the package arrives in full and fails
    // the signature check afterwards, and 0 where no download takes place.
    std::size_t events;
  };
  // Right key and right release, but other bytes. It names no target either, yet the expected
  // error is about the data, so the bytes are checked before the names.
  const std::string other_sig = b64(releases.signer().sign("another package", "version:2.0.0"));
  const std::string this_target = std::string(update_target());
  const std::string other_target = this_target == "linux-x86_64" ? "linux-aarch64" : "linux-x86_64";
  // Every case has to get through check_update, as the signature and the package's address are
  // looked at only on installation. The target must match as a whole word: this machine's name
  // followed by "-musl" is another platform.
  const std::vector<Case> cases = {
      {"a signature of other bytes",
       [&] {
         releases.set_manifest(R"({"version":"2.0.0","platforms":{")" + std::string(update_target()) + R"(":{"url":")" +
                               releases.url("/pkg") + R"(","signature":")" + other_sig + R"("}}})");
       },
       "the update package does not verify: the signature does not match the data", 1},
      {"a signature made for an older release", [&] { releases.publish("2.0.0", kPackage, "n", "1.9.0"); },
       "the update package is signed for another release than 2.0.0", 1},
      {"a signature made for the other machine",
       [&] { releases.publish("2.0.0", kPackage, "n", std::nullopt, "target:" + other_target); },
       "the update package is signed for another platform than " + this_target, 1},
      {"a signature that names no target", [&] { releases.publish("2.0.0", kPackage, "n", std::nullopt, ""); },
       "the update package is signed for another platform than " + this_target, 1},
      {"the target only as part of a word",
       [&] { releases.publish("2.0.0", kPackage, "n", std::nullopt, "target:" + this_target + "-musl"); },
       "the update package is signed for another platform than " + this_target, 1},
      {"a signature of another key",
       [&] {
         // A signer with a key of its own. Release and target are correct, so the key is the only
         // thing that can be refused.
         const crypto::testing::MinisignSigner stranger;
         releases.set_manifest(R"({"version":"2.0.0","platforms":{")" + std::string(update_target()) + R"(":{"url":")" +
                               releases.url("/pkg") + R"(","signature":")" + b64(stranger.sign(kPackage, "version:2.0.0 target:" + this_target)) +
                               R"("}}})");
       },
       "the update package does not verify: the signature was made with another key", 1},
      {"a package over plain http",
       [&] {
         releases.set_manifest(R"({"version":"2.0.0","platforms":{")" + std::string(update_target()) +
                               R"(":{"url":"http://127.0.0.1:9/pkg","signature":"x"}}})");
       },
       "the update package's address is not an https:// address; nothing was downloaded", 0},
      {"a missing package",
       [&] {
         // This case has to remain the last one. Its record has a good signature and stays in the
         // slot, and the retry after the loop installs it once the package is served again.
         releases.publish("2.0.0", kPackage);
         releases.set_package(HttpTestReply::json(R"({"error":"gone"})", 404));
       },
       "`Download request failed with status: 404 Not Found`", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share one shell and its events pile up, so only the difference belongs to the case
    // at hand.
    const std::size_t before = u.progress().size();
    c.arrange();
    ASSERT_TRUE(u.invoke("check_update").ok);
    EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{false, c.error}));
    EXPECT_EQ(u.progress().size() - before, c.events) << "every piece was reported before the check failed";
    // Counted over all cases so far: a single installation anywhere would show in every later
    // round as well.
    EXPECT_EQ(u.installed(), 0u);
    EXPECT_EQ(u.restarts(), 0);
  }
  // The slot keeps the record: the same update can be tried again, and goes in once its package is good.
  releases.set_package(HttpTestReply::in_parts({std::string(kPackage)}, 0ms));
  EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{true, "null"}));
  EXPECT_EQ(u.installed(), 1u);
  EXPECT_EQ(u.restarts(), 1);

  // An installer that fails answers its text.
  u.shell.fakes().installer.fail_with("this installation is updated through the system's package manager");
  EXPECT_EQ(u.invoke("install_update"),
            (ReplyOutcome{false, "this installation is updated through the system's package manager"}));
  EXPECT_EQ(u.restarts(), 1);
}

TEST(UpdateInstall, APackageBeyondTheCapFails) {
  ReleaseServer releases;
  const std::string package(5000, 'p');
  releases.publish("2.0.0", package);
  // Sent without Content-Length, so the size cannot be refused in advance and the cap has to act
  // on the bytes as they come: 2500 fit, 5000 do not.
  releases.set_package(HttpTestReply::in_parts({package.substr(0, 2500), package.substr(2500)}, 0ms, false));
  UpdaterSettings s;
  s.config = {releases.endpoint(), b64(releases.signer().public_key_file())};
  s.current_version = "1.0.0";
  // One byte less than the package, whose signature is good, so the cap is the only reason to
  // fail.
  s.max_package_bytes = 4999;
  UpdateShell u(releases, s);
  ASSERT_TRUE(u.invoke("check_update").ok);
  const auto r = u.invoke("install_update");
  EXPECT_FALSE(r.ok);
  EXPECT_TRUE(r.body.starts_with("Couldn't download the update: ")) << r.body;
  EXPECT_NE(r.body.find("exceeds the limit of 4999 bytes"), std::string::npos) << r.body;
  EXPECT_EQ(u.installed(), 0u);
}

TEST(UpdateInstall, OneInstallationAtATime) {
  ReleaseServer releases;
  releases.publish("2.0.0", kPackage);
  UpdateShell u(releases);
  std::promise<void> release_rest;
  // Shared so that the handler can hold its own copy and wait on it more than once.
  auto rest = release_rest.get_future().share();
  auto reply = HttpTestReply::in_parts({std::string(kPackage.substr(0, 5)), std::string(kPackage.substr(5))}, 0ms);
  // Keeps the download open until the promise is set, so that the second call meets an
  // installation still under way. The time limit ends the wait if the test stops before setting
  // it.
  reply.before_part = [rest](std::size_t) { rest.wait_for(30s); };
  releases.set_package(std::move(reply));
  ASSERT_TRUE(u.invoke("check_update").ok);

  // `start` returns without waiting for the answer, which lets this thread make the second call
  // while the first is running.
  auto first = u.shell.start("install_update", shell::testing::TestShell::payload("{}"));
  ASSERT_TRUE(u.shell.fakes().events.wait_for(1, 30s)) << "the first piece arrived";
  EXPECT_EQ(u.invoke("install_update"), (ReplyOutcome{false, "an update is already being installed"}));
  // The rest of the package must be released before the answer is awaited, as the first call
  // cannot finish without it.
  release_rest.set_value();
  EXPECT_EQ(shell::testing::wait_answer(first), (ReplyOutcome{true, "null"}));
  // The refused call has left no trace: one installation and one restart, both from the first
  // call.
  EXPECT_EQ(u.installed(), 1u);
  EXPECT_EQ(u.restarts(), 1);
}

TEST(ReleaseVersions, CompareNumericallyWithPreReleasesFirst) {
  // Both texts must be valid versions, because the parsed values are dereferenced unchecked.
  const auto cmp = [](std::string_view a, std::string_view b) {
    return compare_release_versions(*parse_release_version(a), *parse_release_version(b));
  };
  EXPECT_LT(cmp("1.9.0", "1.10.0"), 0);
  EXPECT_EQ(cmp("1.2", "1.2.0"), 0);
  EXPECT_EQ(cmp("1.2.0+a", "1.2.0+b"), 0);
  EXPECT_LT(cmp("1.2.0-rc.1", "1.2.0"), 0);
  // Numeric parts of a pre-release compare as numbers, so 2 comes before 10. A number comes before
  // a word, and where all earlier parts are equal the shorter list comes first.
  EXPECT_LT(cmp("1.2.0-rc.2", "1.2.0-rc.10"), 0);
  EXPECT_LT(cmp("1.2.0-2", "1.2.0-alpha"), 0);
  EXPECT_LT(cmp("1.2.0-alpha", "1.2.0-alpha.1"), 0);
  EXPECT_GT(cmp("2.0.0", "1.99.99"), 0);
  // Refused are a leading "v", empty or non-numeric parts and an empty pre-release. The last entry
  // has twenty digits, more than 64 bits can hold, and is refused instead of wrapping round to a
  // small number.
  for (const char* bad : {"", "v1.2.3", "1..2", "1.2.", "1.2.x", "1.2.0-", "1.2.0-a..b", "99999999999999999999.0"})
    EXPECT_FALSE(parse_release_version(bad).has_value()) << bad;
}

}  // namespace
}  // namespace velnor::desktop
