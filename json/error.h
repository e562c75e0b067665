#pragma once
// json::Error: why a JSON text or value could not be read. The message never quotes the input of a syntax
// error (texts can hold key material); record-level messages name keys and the value found, in the fixed
// vocabulary of record.h. Errors found in text carry the line and column where reading stopped.

#include <cstddef>
#include <string>

namespace velnor::json {

struct Error {
  std::string message;
  std::size_t line = 0;    // 1-based; 0 when the error has no position (read from a value, not from text)
  std::size_t column = 0;  // bytes of that line read when reading stopped (the offending byte included)

  bool has_position() const noexcept { return line != 0; }

  /// The one-line text of the error: the message, then " at line L column C" when it has a position.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

}  // namespace velnor::json
