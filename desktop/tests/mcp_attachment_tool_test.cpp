// read_attachment against a fake core and an HTTP server of the tests that serves sealed blobs: the
// text and image limits, the media types that cannot be inlined, the download's statuses and limits, and
// the blob id kept to one path segment.

#include <algorithm>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/keys/blob_sealing.h"
#include "crypto/base64.h"
#include "desktop/mcp/mcp_core_access.h"
#include "desktop/tests/mcp_tool_test_support.h"
#include "testing/http/http_test_server.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;
using velnor::testing::HttpTestReply;
using velnor::testing::HttpTestRequest;
using velnor::testing::HttpTestServer;

constexpr std::size_t kMiB = 1024 * 1024;
// The same answer covers a message without an attachment, an id that dm:1 does not hold, and an
// open channel post that is missing from the returned attachment posts.
constexpr std::string_view kNoAttachment = "no attachment on that message (or it isn't on this device)";

/// The sealed blobs of a server's blob store, by request target; any other target is 404.
class BlobStore {
 public:
  // The handler looks up the whole request target as it arrived, so a percent-encoded path misses
  // an entry stored under its plain form. It takes the lock because a test may replace a reply
  // between two reads.
  BlobStore()
      : server_([this](const HttpTestRequest& r) {
          std::lock_guard lock(mutex_);
          const auto it = replies_.find(r.target);
          return it == replies_.end() ? HttpTestReply::json("{}", 404) : it->second;
        }) {}

  /// Seals `plain` and serves it under `blob_id`; the attachment metadata of the blob, with `name` and
  /// `mime` when they are given.
  std::string put(std::string blob_id, std::string_view plain, std::optional<std::string> mime = "text/plain",
                  std::optional<std::string> name = "notes.txt") {
    auto sealed = seal_blob(std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_TRUE(sealed);
    // The id goes into the target unescaped. For plain ids this equals what the tool requests; for
    // an id with reserved characters the two differ, which the "climb" case relies on.
    serve("/blobs/" + blob_id,
          HttpTestReply::text("application/octet-stream", std::string(sealed->sealed.begin(), sealed->sealed.end())));
    json::Value meta = json::Value::object();
    meta.set("blob_id", blob_id);
    meta.set("key", sealed->key);
    meta.set("nonce", sealed->nonce);
    if (name) meta.set("name", *name);
    if (mime) meta.set("mime", *mime);
    // The size is that of the plain text, not of the sealed bytes that are served.
    meta.set("size", plain.size());
    return json::to_json(meta);
  }
  // A second call for the same target replaces the reply, so a test can keep one message and its
  // metadata while the server's answer changes.
  void serve(std::string target, HttpTestReply reply) {
    std::lock_guard lock(mutex_);
    replies_.insert_or_assign(std::move(target), std::move(reply));
  }
  std::vector<std::string> targets() const {
    std::vector<std::string> out;
    for (const auto& r : server_.requests()) out.push_back(r.target);
    return out;
  }
  std::string base_url() const { return server_.base_url(); }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, HttpTestReply> replies_;
  // Declared last, so it is destroyed first: its handler uses `mutex_` and `replies_`, which must
  // outlive it.
  HttpTestServer server_;
};

/// The program over a fake core whose dm:1 holds one message per attachment put in `messages`, and
/// whose server's HTTP base is the blob store.
struct AttachmentShell {
  AttachmentShell() {
    // Points downloads at the blob store; this has to happen before the first read.
    s.shell.state().server.with([&](ServerPart& p) { p.http_base = blobs.base_url(); });
    s.core().on<c::ConversationMetaSnapshot>([](const auto&) {
      c::MetaSnapshot snap;
      snap.conversations = {conv_meta("dm:1", "dm"), conv_meta("open:1", "open")};
      return snap;
    });
    // Finds the message by id alone and answers with an empty optional when there is none, which
    // the tool reports as a missing attachment. The conversation in the request is not compared.
    s.core().on<c::ListedMessage>([this](const c::ListedMessage& p) {
      std::lock_guard lock(mutex);
      const auto it =
          std::find_if(messages.begin(), messages.end(), [&](const WireMessage& m) { return m.id == p.id; });
      return it == messages.end() ? std::optional<WireMessage>() : std::optional<WireMessage>(*it);
    });
  }
  /// A message `id` of dm:1 carrying `meta`.
  void attach(std::string id, std::optional<std::string> meta) {
    // With `meta` empty the message exists but carries no attachment, a different case from an id
    // that was never added.
    std::lock_guard lock(mutex);
    messages.push_back(changed(wire(std::move(id), "see attached"), [&](auto& m) { m.attachment = std::move(meta); }));
  }
  ToolAnswer read(std::string_view message) {
    // The id is pasted into the JSON as it is, so it must not need escaping.
    return s.call("read_attachment", R"({"conversation_id":"dm:1","message_id":")" + std::string(message) + "\"}");
  }

  BlobStore blobs;
  std::mutex mutex;
  std::vector<WireMessage> messages;
  // Declared after the members that its core's handlers reach through `this`, so it is destroyed
  // before them.
  McpToolShell s;
};

// Parses an answer's text. Text that is not JSON fails the test and yields a null value.
json::Value attachment_json(const ToolAnswer& a) {
  auto v = json::parse(a.text);
  EXPECT_TRUE(v) << a;
  return v ? std::move(*v) : json::Value(nullptr);
}

TEST(McpAttachmentTool, TextIsInlinedUpToItsLimit) {
  AttachmentShell a;
  // The plain text is 12 bytes: 5 for "hello", the stray 0xFF, the space and 5 for "world". The
  // expected answer keeps size 12 although the invalid byte becomes U+FFFD, which takes three
  // bytes in the text. The absent name turns into "attachment".
  a.attach("small", a.blobs.put("b1", "hello\xff world", "application/ld+json", std::nullopt));
  a.attach("exact", a.blobs.put("b2", std::string(256 * 1024, 'a')));
  a.attach("over", a.blobs.put("b3", std::string(256 * 1024 - 1, 'a') + "é"));  // é cut in two at the limit
  a.attach("svg", a.blobs.put("b4", "<svg/>", "image/svg+xml", "logo.svg"));

  EXPECT_EQ(a.read("small"),
            json_answer(R"({"mime":"application/ld+json","name":"attachment","size":12,"text":"hello)"
                        "\xEF\xBF\xBD"
                        R"( world","truncated":false})"));
  // The conversation is looked up before the message, and an ordinary read of a direct message
  // needs no other core command.
  EXPECT_EQ(a.s.sent(), "ConversationMetaSnapshot ListedMessage");
  const json::Value exact = attachment_json(a.read("exact"));
  // Exactly 262144 bytes is still within the limit, so nothing is cut.
  EXPECT_FALSE(exact.find("truncated")->as_bool());
  EXPECT_EQ(exact.find("text")->as_string().size(), 256u * 1024);
  const json::Value over = attachment_json(a.read("over"));
  EXPECT_TRUE(over.find("truncated")->as_bool());
  // The size is that of the whole attachment, 262143 + 2 = 262145 bytes, not of the part that was
  // returned.
  EXPECT_EQ(json::to_json(*over.find("size")), "262145");
  // The cut after 262144 bytes keeps the first byte of the two-byte é. That half character becomes
  // U+FFFD, so the answer's text is 262143 + 3 = 262146 bytes long, slightly more than the limit
  // on the input.
  EXPECT_EQ(over.find("text")->as_string(), std::string(256 * 1024 - 1, 'a') + "\xEF\xBF\xBD");
  EXPECT_EQ(attachment_json(a.read("svg")).find("text")->as_string(), "<svg/>") << "image/svg+xml is text-like";
}

TEST(McpAttachmentTool, ImagesAreImageBlocksUpToFourMebibytes) {
  AttachmentShell a;
  a.attach("png", a.blobs.put("p1", "\x89PNG", "image/png", "face.png"));
  a.attach("exact", a.blobs.put("p2", std::string(4 * kMiB, 'x'), "image/jpeg"));
  a.attach("over", a.blobs.put("p3", std::string(4 * kMiB + 1, 'x'), "image/jpeg", "big.jpg"));

  // The four bytes 89 50 4E 47 encode to eight base64 characters, two of them padding. An image
  // answer is a list of content blocks and carries no name or size.
  EXPECT_EQ(a.read("png"), (ToolAnswer{"content", R"([{"data":"iVBORw==","mimeType":"image/png","type":"image"}])"}));
  const ToolAnswer exact = a.read("exact");
  ASSERT_EQ(exact.kind, "content");
  // Base64 turns each started group of 3 bytes into 4 characters: 4194304 bytes make 1398102
  // groups, hence 5592408 characters. The limit therefore applies to the image's bytes, not to the
  // longer encoded text.
  EXPECT_EQ(attachment_json(exact).as_array()[0].find("data")->as_string().size(), 5592408u);
  // One byte over the limit is refused outright; unlike text, an image is not truncated.
  EXPECT_EQ(a.read("over"), error_answer("\"big.jpg\" is too large to inline as an image (4194305 bytes)"));
}

TEST(McpAttachmentTool, WhatCannotBeInlinedIsRefusedBeforeTheDownload) {
  AttachmentShell a;
  // Media types are compared with regard to case, so "TEXT/PLAIN" and "Image/png" are refused
  // although their lowercase forms are accepted. A missing type counts as
  // application/octet-stream, and a missing name as "attachment".
  const struct {
    const char* id;
    std::optional<std::string> mime;
    std::optional<std::string> name;
    std::string error;
  } cases[] = {
      {"pdf", "application/pdf", "report.pdf",
       "'application/pdf' attachments can't be inlined — only text and images. Ask the user to open \"report.pdf\" "
       "in Velnor."},
      {"upper", "TEXT/PLAIN", "a.txt",
       "'TEXT/PLAIN' attachments can't be inlined — only text and images. Ask the user to open \"a.txt\" in Velnor."},
      {"mixed", "Image/png", "a.png",
       "'Image/png' attachments can't be inlined — only text and images. Ask the user to open \"a.png\" in Velnor."},
      {"bare", std::nullopt, std::nullopt,
       "'application/octet-stream' attachments can't be inlined — only text and images. Ask the user to open "
       "\"attachment\" in Velnor."},
  };
  for (const auto& k : cases) {
    // A real blob is served for each case, so a download would succeed; the refusal has to come
    // from the metadata.
    a.attach(k.id, a.blobs.put(k.id, "data", k.mime, k.name));
    EXPECT_EQ(a.read(k.id), error_answer(k.error)) << k.id;
  }
  a.attach("none", std::nullopt);
  a.attach("broken", "{\"blob_id\":");
  a.attach("nokey", R"({"blob_id":"b","nonce":"n","mime":"text/plain"})");
  a.attach("numbers", R"({"blob_id":7,"key":"k","nonce":"n"})");
  EXPECT_EQ(a.read("none"), error_answer(std::string(kNoAttachment)));
  EXPECT_EQ(a.read("elsewhere"), error_answer(std::string(kNoAttachment)));
  const ToolAnswer broken = a.read("broken");
  EXPECT_TRUE(broken.text.starts_with("unreadable attachment metadata: ")) << broken;
  EXPECT_EQ(a.read("nokey"), error_answer("attachment metadata missing key"));
  // A blob_id that is a number counts as missing. This metadata has no media type either, yet the
  // error is about the id, so the required fields are checked before the type.
  EXPECT_EQ(a.read("numbers"), error_answer("attachment metadata missing blob_id"));
  EXPECT_TRUE(a.blobs.targets().empty()) << "nothing was downloaded";
  EXPECT_EQ(a.s.call("read_attachment", R"({"conversation_id":"dm:1"})"),
            error_answer("missing required argument: message_id"));
}

TEST(McpAttachmentTool, DownloadStatusesAndLimits) {
  AttachmentShell a;
  const std::string meta = a.blobs.put("gone", "x");
  a.attach("m", meta);
  // Swaps the reply behind the one blob and reads the same message again; key and nonce stay
  // valid, so differences in the answers come from the reply.
  const auto served = [&](HttpTestReply reply) {
    a.blobs.serve("/blobs/gone", std::move(reply));
    return a.read("m");
  };
  // 404 has a message of its own. Other failing statuses are reported by number and reason phrase,
  // with a placeholder when the number has no registered phrase, as with 477.
  EXPECT_EQ(served(HttpTestReply::json("{}", 404)), error_answer("attachment expired (blob retention or deletion)"));
  EXPECT_EQ(served(HttpTestReply::json("{}", 410)), error_answer("attachment fetch failed: HTTP 410 Gone"));
  EXPECT_EQ(served(HttpTestReply::json("{}", 477)),
            error_answer("attachment fetch failed: HTTP 477 <unknown status code>"));
  const ToolAnswer closed = served(HttpTestReply::close());
  // Just the prefix is compared, since the rest is the transport's own wording for a closed
  // connection.
  EXPECT_TRUE(closed.text.starts_with("attachment fetch failed: ")) << closed;
  // The download succeeds with status 200 here; it is the decryption that rejects the body.
  EXPECT_EQ(served(HttpTestReply::text("application/octet-stream", "not a sealed blob at all")),
            error_answer("crypto error: blob decryption failed (wrong key or tampered ciphertext)"));

  // A blob of exactly 8 MiB is opened; one byte more is refused unread when its length is declared, and
  // stops at the limit when it is not.
  a.attach("full", a.blobs.put("full", std::string(8 * kMiB - 16, 't')));
  // Sealing adds 16 bytes, so 8388592 bytes of text make a blob of exactly 8388608. It is opened
  // and then cut to the text limit, hence truncated.
  EXPECT_TRUE(attachment_json(a.read("full")).find("truncated")->as_bool());
  a.attach("big", a.blobs.put("big", "y", "text/plain", "big.log"));
  // The metadata still says 1 byte, from sealing "y". The 8388609 in the error is thus the length
  // the server declares, not the sender's claim.
  a.blobs.serve("/blobs/big", HttpTestReply::text("application/octet-stream", std::string(8 * kMiB + 1, 'z')));
  EXPECT_EQ(a.read("big"),
            error_answer("\"big.log\" is too large to inline (8388609 bytes) — ask the user to open it in Velnor"));
  // The first part fills the limit exactly and the second exceeds it by one byte, without a
  // declared length to refuse beforehand.
  a.blobs.serve("/blobs/big", HttpTestReply::in_parts({std::string(8 * kMiB, 'z'), "z"}, {}, false));
  const ToolAnswer stopped = a.read("big");
  EXPECT_TRUE(stopped.text.starts_with("attachment fetch failed: ")) << stopped;
  EXPECT_TRUE(stopped.text.ends_with("the reply body exceeds the limit of 8388608 bytes")) << stopped;
}

TEST(McpAttachmentTool, KeysAndBlobIdsFromTheSender) {
  AttachmentShell a;
  const std::string good = a.blobs.put("k", "secret");
  auto meta = json::parse(good).value();
  const auto with_key = [&](std::string key, std::string nonce) {
    // Each variant starts from a copy of the valid metadata, so one bad field does not leak into
    // the next case.
    json::Value m = meta;
    m.set("key", std::move(key));
    m.set("nonce", std::move(nonce));
    return json::to_json(m);
  };
  const std::string key = meta.find("key")->as_string();
  const std::string nonce = meta.find("nonce")->as_string();
  a.attach("bad-key", with_key("not base64!", nonce));
  a.attach("short-key", with_key(crypto::base64_encode(std::string_view("short")), nonce));
  a.attach("bad-nonce", with_key(key, "***"));
  EXPECT_EQ(a.read("bad-key"), error_answer("crypto error: bad blob key"));
  // "short" is valid base64 but decodes to 5 bytes, so it passes the decoding and fails the length
  // check.
  EXPECT_EQ(a.read("short-key"), error_answer("crypto error: blob key must be 32 bytes"));
  EXPECT_EQ(a.read("bad-nonce"), error_answer("crypto error: bad blob nonce"));

  // The id is one path segment: nothing in it climbs out of /blobs/ or adds a query.
  a.attach("climb", a.blobs.put("../admin?x=1", "x"));
  // The store holds this blob under the unescaped target, so the escaped request finds nothing and
  // gets 404. Had the id been sent as written, the blob could have been found.
  EXPECT_EQ(a.read("climb"), error_answer("attachment expired (blob retention or deletion)"));
  // The dots are escaped too, because a plain ".." segment could be resolved away from /blobs/.
  EXPECT_EQ(a.blobs.targets().back(), "/blobs/%2E%2E%2Fadmin%3Fx%3D1");
}

TEST(McpAttachmentTool, OpenChannelsLookAtTheirNewestAttachmentPosts) {
  AttachmentShell a;
  const std::string meta = a.blobs.put("o1", "channel file");
  // The replies are queued in the order the tool asks: first the conversations, then the channel's
  // attachment posts.
  a.s.core().reply(c::MetaSnapshot{"alice", {conv_meta("open:1", "open")}, {}});
  a.s.core().reply(c::OpenAttachments::Reply{
      {changed(wire("post", "file"), [&](auto& m) { m.attachment = meta; })}, 0, 0, false});
  const json::Value text = attachment_json(a.s.call("read_attachment", R"({"conversation_id":"open:1","message_id":"post"})"));
  EXPECT_EQ(text.find("text")->as_string(), "channel file");
  // For an open channel the post is searched for in the OpenAttachments reply instead of being
  // asked for with ListedMessage.
  EXPECT_EQ(a.s.sent(), "ConversationMetaSnapshot OpenAttachments");
  EXPECT_EQ(a.s.core().sent<c::OpenAttachments>().before_seq, 0u);
  EXPECT_EQ(a.s.core().sent<c::OpenAttachments>().limit, 500u);

  a.s.core().reply(c::MetaSnapshot{"alice", {conv_meta("open:1", "open")}, {}});
  // An empty page: a post that is not in it is answered like one without an attachment.
  a.s.core().reply(c::OpenAttachments::Reply{});
  EXPECT_EQ(a.s.call("read_attachment", R"({"conversation_id":"open:1","message_id":"older"})"),
            error_answer(std::string(kNoAttachment)));

  // A channel the conversation list does not hold yet is the server's too; an id nobody knows is refused.
  a.s.core().reply(c::MetaSnapshot{"alice", {}, {}});
  a.s.core().reply(c::OpenAttachments::Reply{
      {changed(wire("post", "file"), [&](auto& m) { m.attachment = meta; })}, 0, 0, false});
  EXPECT_EQ(attachment_json(a.s.call("read_attachment", R"({"conversation_id":"open:new","message_id":"post"})"))
                .find("text")
                ->as_string(),
            "channel file");
  // Index 2 is the third OpenAttachments request of this test, after those for "post" and "older".
  EXPECT_EQ(a.s.core().sent<c::OpenAttachments>(2).conv, "open:new");
  a.s.core().reply(c::MetaSnapshot{"alice", {}, {}});
  // Unlike an open: id, a dm: id absent from the snapshot is not taken on trust. The list of ids
  // queued here holds dm:1 but not dm:typo, so the answer is an unknown conversation, not a
  // missing attachment.
  a.s.core().reply(std::vector<std::string>{"dm:1"});
  EXPECT_EQ(a.s.call("read_attachment", R"({"conversation_id":"dm:typo","message_id":"post"})"),
            error_answer(std::string(kUnknownConversation)));
}

}  // namespace
}  // namespace velnor::desktop
