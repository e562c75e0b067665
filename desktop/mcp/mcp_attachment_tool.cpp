// read_attachment: the one tool that leaves the core's queue. It finds the message's attachment record
// through the core, downloads the sealed blob from the server's blob store, opens it on this device and
// hands text back inline and images as an image block; any other type is refused with a text that asks
// the user to open the file in the application.

#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include <boost/beast/http/status.hpp>
#include <boost/url/encode.hpp>
#include <boost/url/rfc/unreserved_chars.hpp>
#include <fmt/format.h>

#include "base/text.h"
#include "core/keys/blob_sealing.h"
#include "decorations/text_match.h"
#include "crypto/base64.h"
#include "desktop/mcp/mcp_core_access.h"
#include "desktop/mcp/mcp_records.h"
#include "desktop/mcp/mcp_tool_args.h"
#include "desktop/mcp/mcp_tool_bodies.h"
#include "desktop/state/app_state.h"
#include "http/http_client.h"
#include "native/commands/request_helpers.h"
#include "shell/ipc/run_blocking.h"

namespace velnor::desktop {

namespace {

constexpr std::size_t kMaxBlobBytes = 8 * 1024 * 1024;   // the sealed blob as downloaded
constexpr std::size_t kMaxImageBytes = 4 * 1024 * 1024;  // an image as it is handed back
constexpr std::size_t kMaxTextBytes = 256 * 1024;        // the text handed back; the rest is cut off
constexpr std::uint32_t kOpenAttachmentsFetch = 500;     // newest attachment posts looked at in an open channel
// The whole download, reply body included.
constexpr std::chrono::milliseconds kAttachmentFetchTimeLimit{60'000};

constexpr std::string_view kNoAttachment = "no attachment on that message (or it isn't on this device)";
constexpr std::string_view kBlobExpired = "attachment expired (blob retention or deletion)";
constexpr std::string_view kFetchFailed = "attachment fetch failed: ";

// A blob id written by the sender goes into the download URL as one path segment: everything but the
// unreserved characters is percent-encoded, the dot included, so that no id reads as "." or "..".
constexpr auto kBlobIdChars = boost::urls::unreserved_chars - boost::urls::grammar::lut_chars('.');

bool is_text_mime(std::string_view mime) noexcept {
  return mime.starts_with("text/") || mime.ends_with("+json") || mime.ends_with("+xml") ||
         mime == "application/json" || mime == "application/xml" || mime == "application/javascript" ||
         mime == "application/x-sh";
}

Result<std::string, std::string> attachment_meta_str(const json::Value& meta, std::string_view field) {
  const json::Value* v = meta.is_object() ? meta.find(field) : nullptr;
  if (v == nullptr || !v->is_string()) return unexpected(fmt::format("attachment metadata missing {}", field));
  return v->as_string();
}

std::string attachment_meta_or(const json::Value& meta, std::string_view field, std::string_view fallback) {
  const json::Value* v = meta.is_object() ? meta.find(field) : nullptr;
  return v != nullptr && v->is_string() ? v->as_string() : std::string(fallback);
}

/// "HTTP 410 Gone"; a code without a standard phrase reads "<unknown status code>".
std::string http_status_text(unsigned status) {
  const auto reason = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status));
  const bool known = boost::beast::http::int_to_status(status) != boost::beast::http::status::unknown;
  return fmt::format("HTTP {} {}", status, known ? std::string_view(reason.data(), reason.size())
                                                 : std::string_view("<unknown status code>"));
}

/// The Content-Length the reply declared, when it declared one that reads.
std::optional<std::uint64_t> declared_length(const http::HttpResponse& response) {
  for (const auto& [name, value] : response.headers) {
    if (!ascii_case_equal(name, "content-length")) continue;
    std::uint64_t n = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec == std::errc() && end == value.data() + value.size()) return n;
  }
  return std::nullopt;
}

std::string too_large_to_inline(std::string_view name, std::uint64_t size) {
  return fmt::format("\"{}\" is too large to inline ({} bytes) — ask the user to open it in Velnor", name, size);
}

json::Value text_attachment(std::string name, std::string mime, const std::vector<std::uint8_t>& plain) {
  const std::size_t shown = std::min(plain.size(), kMaxTextBytes);
  json::Value o = json::Value::object();
  o.set("name", std::move(name));
  o.set("mime", std::move(mime));
  o.set("size", plain.size());
  o.set("truncated", plain.size() > kMaxTextBytes);
  o.set("text", utf8_lossy(std::span<const std::uint8_t>(plain.data(), shown)));
  return o;
}

json::Value image_block(std::string mime, const std::vector<std::uint8_t>& plain) {
  json::Value block = json::Value::object();
  block.set("type", "image");
  block.set("data", crypto::base64_encode(std::span<const std::uint8_t>(plain)));
  block.set("mimeType", std::move(mime));
  return json::Value::array().push_back(std::move(block));
}

}  // namespace

McpToolTask tool_read_attachment(platform::App& app, const json::Value& args) {
  auto conv = required_str_arg(args, "conversation_id");
  if (!conv) co_return ToolOutcome::error(std::move(conv).error());
  auto message = required_str_arg(args, "message_id");
  if (!message) co_return ToolOutcome::error(std::move(message).error());
  auto sender = core_handle_for_mcp(app);
  if (!sender) co_return ToolOutcome::error(std::move(sender).error());

  auto source = co_await history_source_for_mcp(*sender, *conv);
  if (!source) co_return ToolOutcome::error(std::move(source).error());
  std::optional<WireMessage> found;
  if (*source == McpHistory::Server) {
    auto page = co_await request_open_attachments(*sender, *conv, 0, kOpenAttachmentsFetch);
    if (!page) co_return ToolOutcome::error(std::move(page).error());
    auto& records = page->messages;
    const auto it =
        std::find_if(records.begin(), records.end(), [&](const WireMessage& m) { return m.id == *message; });
    if (it != records.end()) found = std::move(*it);
  } else {
    // The first listed record with the id, looked up by it in the store.
    auto record = co_await request_listed_message(*sender, *conv, *message);
    if (!record) co_return ToolOutcome::error(std::move(record).error());
    found = std::move(*record);
  }
  if (!found || !found->attachment) co_return ToolOutcome::error(std::string(kNoAttachment));

  auto meta = json::parse(*found->attachment);
  if (!meta) co_return ToolOutcome::error("unreadable attachment metadata: " + meta.error().text());
  auto blob_id = attachment_meta_str(*meta, "blob_id");
  if (!blob_id) co_return ToolOutcome::error(std::move(blob_id).error());
  auto key = attachment_meta_str(*meta, "key");
  if (!key) co_return ToolOutcome::error(std::move(key).error());
  auto nonce = attachment_meta_str(*meta, "nonce");
  if (!nonce) co_return ToolOutcome::error(std::move(nonce).error());
  std::string name = attachment_meta_or(*meta, "name", "attachment");
  std::string mime = attachment_meta_or(*meta, "mime", "application/octet-stream");
  const bool text = is_text_mime(mime);
  if (!text && !mime.starts_with("image/")) {
    co_return ToolOutcome::error(fmt::format(
        "'{}' attachments can't be inlined — only text and images. Ask the user to open \"{}\" in Velnor.", mime,
        name));
  }

  const auto state = app.state.get<AppState>();
  if (!state) co_return ToolOutcome::error("Velnor is still starting");
  http::HttpRequest request;
  request.url = state->http_url_value() + "/blobs/" + boost::urls::encode(*blob_id, kBlobIdChars);
  auto client = http::HttpClient::build(http::HttpOptions{kAttachmentFetchTimeLimit, kMaxBlobBytes, std::nullopt});
  if (!client) co_return ToolOutcome::error(std::string(kFetchFailed) + client.error());
  auto response = co_await client->send(std::move(request));
  if (!response) co_return ToolOutcome::error(std::string(kFetchFailed) + http::http_error_text(response.error()));
  if (response->status == 404) co_return ToolOutcome::error(std::string(kBlobExpired));
  if (!response->is_success()) co_return ToolOutcome::error(std::string(kFetchFailed) + http_status_text(response->status));
  // A declared length over the limit is refused unread; any other body stops at the limit.
  if (const auto declared = declared_length(*response); declared && *declared > kMaxBlobBytes)
    co_return ToolOutcome::error(too_large_to_inline(name, *declared));
  if (response->body_error)
    co_return ToolOutcome::error(std::string(kFetchFailed) + http::http_error_text(*response->body_error));
  if (response->body.size() > kMaxBlobBytes) co_return ToolOutcome::error(too_large_to_inline(name, response->body.size()));

  // Opening the blob holds a worker of the blocking pool, not one of the task threads.
  std::string sealed = std::move(response->body);
  auto open = [&key, &nonce, &sealed] {
    return open_blob(*key, *nonce,
                     std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(sealed.data()), sealed.size()));
  };
  CoreResult<std::vector<std::uint8_t>> plain = unexpected(CoreError::other(""));
  if (shell::CommandRuntime* runtime = shell::registered_runtime(app)) {
    plain = co_await shell::run_blocking(*runtime, open);
  } else {
    plain = open();
  }
  if (!plain) co_return ToolOutcome::error(core_error_text(std::move(plain).error()));

  if (text) co_return ToolOutcome::json(text_attachment(std::move(name), std::move(mime), *plain));
  if (plain->size() > kMaxImageBytes) {
    co_return ToolOutcome::error(
        fmt::format("\"{}\" is too large to inline as an image ({} bytes)", name, plain->size()));
  }
  co_return ToolOutcome::content(image_block(std::move(mime), *plain));
}

}  // namespace velnor::desktop
