/*
 * Finds, fetches, checks and installs updates. UpdaterFacility::updater tests the configuration
 * and hands out an Updater, whose check() fetches the manifest and yields an UpdateRecord when a
 * higher version is offered. Such a record goes to download_and_install, which loads the package
 * into memory, runs verify over it and only then calls the installer. An Updater refers to the
 * facility's settings instead of copying them, and the installing_ flag lets one installation run
 * at a time. Failures travel as error texts in Result.
 */
#include "desktop/update/updater.h"

#include <utility>

#include <fmt/format.h>

#include "base/text.h"
#include "crypto/base64.h"
#include "desktop/update/release_manifest.h"
#include "desktop/update/release_version.h"
#include "http/http_client.h"

namespace velnor::desktop {
namespace {

constexpr std::string_view kManifestPath = "/releases/desktop/latest.json";

std::string user_agent(const UpdaterSettings& s) { return "velnor-updater/" + s.current_version; }

bool is_https(std::string_view url) { return ascii_lower(url.substr(0, 8)) == "https://"; }

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& [n, v] : headers)
    if (ascii_lower(n) == ascii_lower(name)) return true;
  return false;
}

Result<http::HttpClient, std::string> client_for(const UpdaterSettings& s, std::chrono::milliseconds limit) {
  http::HttpOptions options;
  options.time_limit = limit;
  options.extra_roots_pem = s.extra_roots_pem;
  return http::HttpClient::build(std::move(options));
}

std::string text_of(std::span<const std::uint8_t> bytes) { return {reinterpret_cast<const char*>(bytes.data()), bytes.size()}; }

// Whether the signature's trusted comment holds `word` among its words ("version:1.4.0"), which are
// separated by blanks and tabs.
bool comment_has_word(std::string_view comment, std::string_view word) {
  while (!comment.empty()) {
    const std::size_t start = comment.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    comment.remove_prefix(start);
    const std::size_t end = comment.find_first_of(" \t");
    // Whole words are compared, not prefixes: "version:1.4.0" is not found in a comment that holds
    // only "version:1.4.0-beta.2".
    if (comment.substr(0, end) == word) return true;
    if (end == std::string_view::npos) break;
    comment.remove_prefix(end);
  }
  return false;
}

}  // namespace

std::string_view update_target() {
#if defined(__x86_64__)
  return "linux-x86_64";
#elif defined(__aarch64__)
  return "linux-aarch64";
#else
  return "linux-unknown";
#endif
}

Result<crypto::MinisignPublicKey, std::string> UpdaterFacility::verifying_key() const {
  // The setting is base64 around the text of a key file, so it is unwrapped in two steps; a
  // failure at either one gives the same error.
  const auto file = crypto::base64_decode(settings_.config.public_key);
  const auto key = file ? crypto::read_minisign_public_key(text_of(*file)) : std::nullopt;
  if (!key) return unexpected(std::string("the updater's verification key is not a minisign public key"));
  return *key;
}

Result<Updater, std::string> UpdaterFacility::updater(std::chrono::milliseconds limit) const {
  if (!settings_.config.configured()) return unexpected(std::string(kUpdatesOffError));
  const std::string_view endpoint = settings_.config.endpoint;
  // The query and fragment are cut off before the suffix test, so it judges the path alone and a
  // query after the path is allowed.
  if (!is_https(endpoint) || !endpoint.substr(0, endpoint.find_first_of("?#")).ends_with(kManifestPath))
    return unexpected(fmt::format("the updater's release endpoint is not an https:// address ending in {}", kManifestPath));
  if (auto key = verifying_key(); !key) return unexpected(std::move(key).error());
  // check() dereferences the parse of this same text without testing it, so this refusal has to
  // come before an Updater is made.
  if (!parse_release_version(settings_.current_version))
    return unexpected(fmt::format("the running version {} is not a version number", settings_.current_version));
  return Updater(settings_, limit);
}

boost::asio::awaitable<Result<std::optional<UpdateRecord>, std::string>> Updater::check() const {
  auto client = client_for(settings_, limit_);
  if (!client) co_return unexpected(std::move(client).error());
  http::HttpRequest request;
  request.url = settings_.config.endpoint;
  request.headers = {{"Accept", "application/json"}, {"User-Agent", user_agent(settings_)}};
  auto reply = co_await client->send(std::move(request));
  if (!reply) co_return unexpected("Couldn't fetch the release manifest: " + http::http_error_text(reply.error()));
  if (!reply->is_success())
    co_return unexpected("the release manifest request failed with status: " + reply->status_line());
  // A reply can have a success status and still break off in its body, so this has to be tested
  // before the body is parsed.
  if (reply->body_error) co_return unexpected("Couldn't fetch the release manifest: " + http::http_error_text(*reply->body_error));
  auto manifest = read_release_manifest(reply->body);
  if (!manifest) co_return unexpected(std::move(manifest).error());

  const auto offered = parse_release_version(manifest->version);
  if (!offered) co_return unexpected(fmt::format("invalid release manifest: {} is not a version number", manifest->version));
  // An equal or older release is a success without a record, not an error: a running 1.4.0 and an
  // offered 1.4.0+7 compare as 0.
  if (compare_release_versions(*offered, *parse_release_version(settings_.current_version)) <= 0)
    co_return std::optional<UpdateRecord>();
  const auto package = manifest->platforms.find(settings_.target);
  if (package == manifest->platforms.end())
    co_return unexpected(fmt::format("the release {} has no package for {}", manifest->version, settings_.target));
  // limit_ goes into the record as its time limit, so the later download runs under the limit
  // given for the check; the header list starts empty.
  co_return std::optional(UpdateRecord{std::move(manifest->version), std::move(manifest->notes), package->second.url,
                                       package->second.signature, {}, limit_});
}

Result<void, std::string> UpdaterFacility::verify(const UpdateRecord& record, const std::string& package) const {
  auto key = verifying_key();
  if (!key) return unexpected(std::move(key).error());
  const auto signature = crypto::base64_decode(record.signature);
  if (!signature) return unexpected(std::string("the update's signature is not base64 text"));
  const std::span bytes(reinterpret_cast<const std::uint8_t*>(package.data()), package.size());
  auto comment = crypto::minisign_verify(*key, bytes, text_of(*signature));
  if (!comment) return unexpected("the update package does not verify: " + comment.error());
  // The word is built from the manifest's spelling, not compared by version order: a record saying
  // "1.4" does not match "version:1.4.0", although the two versions are equal in order.
  if (!comment_has_word(*comment, "version:" + record.version))
    return unexpected(fmt::format("the update package is signed for another release than {}", record.version));
  if (!comment_has_word(*comment, "target:" + settings_.target))
    return unexpected(fmt::format("the update package is signed for another platform than {}", settings_.target));
  return {};
}

// Both parameters are taken by value, which keeps them alive in the coroutine's frame while it is
// suspended in send; the chunk callback below relies on this when it captures progress by
// reference.
boost::asio::awaitable<Result<void, std::string>> UpdaterFacility::download_and_install(UpdateRecord record,
                                                                                       UpdateProgress progress) const {
  // exchange sets the flag and returns its old value in one atomic step, so of two simultaneous
  // calls one proceeds. The refused call leaves before `done` exists and so does not clear the
  // flag of the running one.
  if (installing_.exchange(true)) co_return unexpected(std::string(kUpdateAlreadyRunningError));
  // Clears the flag on every way out, including an exception or the destruction of a suspended
  // coroutine; without it one failed attempt would block all later ones.
  struct Done {
    std::atomic<bool>& flag;
    ~Done() { flag.store(false); }
  } done{installing_};

  if (!is_https(record.package_url))
    co_return unexpected(std::string("the update package's address is not an https:// address; nothing was downloaded"));
  auto client = client_for(settings_, record.time_limit);
  if (!client) co_return unexpected(std::move(client).error());
  http::HttpRequest request;
  request.url = record.package_url;
  request.headers = record.headers;
  if (!has_header(request.headers, "Accept")) request.headers.emplace_back("Accept", "application/octet-stream");
  request.headers.emplace_back("User-Agent", user_agent(settings_));
  request.max_body_bytes = settings_.max_package_bytes;
  request.on_body_chunk = [&progress](const http::BodyChunk& chunk) {
    // Pieces of an error reply are not reported, and an empty progress function is skipped, since
    // calling it would throw.
    if (chunk.status >= 200 && chunk.status <= 299 && progress) progress(chunk.length, chunk.announced);
  };
  auto reply = co_await client->send(std::move(request));
  if (!reply) co_return unexpected("Couldn't download the update: " + http::http_error_text(reply.error()));
  if (!reply->is_success())
    co_return unexpected("`Download request failed with status: " + reply->status_line() + "`");
  if (reply->body_error) co_return unexpected("Couldn't download the update: " + http::http_error_text(*reply->body_error));

  // Verification needs the complete body and has to stay ahead of install, so progress may have
  // reached the end when the update is still refused.
  if (auto verified = verify(record, reply->body); !verified) co_return unexpected(std::move(verified).error());
  const std::span package(reinterpret_cast<const std::uint8_t*>(reply->body.data()), reply->body.size());
  if (auto installed = installer_.install(package); !installed) co_return unexpected(std::move(installed).error());
  co_return Result<void, std::string>();
}

}  // namespace velnor::desktop
