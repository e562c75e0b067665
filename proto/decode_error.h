#pragma once
// The error of every decoder of the server protocol.

#include <string>
#include <string_view>
#include <vector>

namespace velnor::proto {

/// One step of the path to the field that failed: the protocol's name of the message and of its field.
struct DecodeContext {
  std::string_view message;
  std::string_view field;
  bool operator==(const DecodeContext&) const = default;
};

/// Why a frame could not be decoded. `description` is one of the decoder's fixed texts (such as
/// "buffer underflow" or "recursion limit reached"); `context` lists the (message, field) pairs from the
/// innermost field outwards, so a failure inside a payload ends with ("StreamFrame", "payload"). Neither
/// part ever quotes the input's bytes.
struct ProtoDecodeError {
  std::string description;
  std::vector<DecodeContext> context;

  /// One line: the description, then the path as "Message.field" pairs, innermost first.
  std::string to_string() const;
  bool operator==(const ProtoDecodeError&) const = default;
};

}  // namespace velnor::proto
