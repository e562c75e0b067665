#pragma once
// One call of the web interface into the native side, as the IPC bridge hands it over: the command name,
// the calling webview and page, the argument payload and the reply channel. The handler takes the invoke
// over; whoever holds it last answers it, at most once.
//
// Reply: the caller's success and error callbacks. A success carries the JSON text of the value; a failure
// carries the error text, which the bridge hands to the page as a JSON string. A reply that is destroyed
// unanswered fails the call with kUnansweredText, so a caller never waits for ever. Thread-safe: a reply may
// be answered from any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "json/value.h"

namespace velnor::platform {

/// The failure of a call whose reply was dropped without an answer.
inline constexpr std::string_view kUnansweredText = "the command ended without answering";

/// The outcome delivered to the caller: ok with the JSON text of the value, or not ok with the error text.
struct ReplyOutcome {
  bool ok = false;
  std::string body;

  friend bool operator==(const ReplyOutcome&, const ReplyOutcome&) = default;
};

class Reply {
 public:
  using Deliver = std::function<void(ReplyOutcome)>;

  /// A reply that answers nobody.
  Reply() = default;
  explicit Reply(Deliver deliver);
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&& other) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  /// Answers with success; `json` is the compact JSON text of the value.
  void resolve(std::string json);
  /// Answers with failure; `error` is the plain error text.
  void reject(std::string error);
  /// True until the reply has answered.
  bool pending() const noexcept { return deliver_ != nullptr; }

 private:
  void finish(ReplyOutcome outcome);
  std::unique_ptr<Deliver> deliver_;
};

/// The argument payload: a JSON value (an object with one member per argument, members in ascending
/// byte order of their keys) or a raw byte body.
using Payload = std::variant<json::Value, std::vector<std::uint8_t>>;

struct Invoke {
  std::string command;
  std::string webview;   // label of the calling window
  std::string page_url;  // the URL of the calling page
  Payload payload;
  Reply reply;
};

}  // namespace velnor::platform
