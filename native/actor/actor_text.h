#pragma once
// Texts of the actor's diagnostics: the duration form, the text of a caught failure, and the writer of one
// diagnostic line.

#include <chrono>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace velnor::actor {

/// Whole seconds, then a point and up to nine fraction digits without trailing zeros when the fraction is
/// not zero, then "s": 30s, 5.5s, 6.00025s. Negative durations print as 0s.
std::string format_duration(std::chrono::nanoseconds d);

/// The text of a caught failure: the exception's what() (or the thrown text itself), else
/// "<non-string panic payload>".
std::string panic_payload_text(std::exception_ptr payload);

/// Receives the actor's diagnostic lines (without the newline).
using DiagnosticSink = std::function<void(std::string_view line)>;

/// Writes `line` and a newline to standard error in one write.
void write_stderr_line(std::string_view line);

}  // namespace velnor::actor
