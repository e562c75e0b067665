/*
 * Turns durations and caught exceptions into diagnostic text, and writes a finished line to
 * standard error with an immediate flush.
 */
#include "native/actor/actor_text.h"

#include <cstdio>
#include <string>

namespace velnor::actor {

std::string format_duration(std::chrono::nanoseconds d) {
  using namespace std::chrono;
  if (d.count() < 0) d = nanoseconds::zero();
  const auto whole = duration_cast<seconds>(d);
  auto frac = static_cast<long long>((d - whole).count());
  std::string out = std::to_string(whole.count());
  if (frac != 0) {
    std::string digits = std::to_string(frac);
    // For 6.00025s frac is 250000, so three zeros go in front to keep its place value, and
    // stripping the tail leaves 00025.
    digits.insert(0, 9 - digits.size(), '0');
    while (digits.back() == '0') digits.pop_back();
    out += '.';
    out += digits;
  }
  out += 's';
  return out;
}

std::string panic_payload_text(std::exception_ptr payload) {
  if (!payload) return "<non-string panic payload>";
  try {
    std::rethrow_exception(payload);
  } catch (const std::exception& e) {
    return e.what();
  } catch (const char* text) {
    // Building a std::string from a null pointer is undefined, so a thrown null gets the fallback
    // text.
    return text ? std::string(text) : std::string("<non-string panic payload>");
  } catch (const std::string& text) {
    return text;
  } catch (...) {
    return "<non-string panic payload>";
  }
}

void write_stderr_line(std::string_view line) {
  std::string buf;
  buf.reserve(line.size() + 1);
  buf.append(line);
  buf.push_back('\n');
  std::fwrite(buf.data(), 1, buf.size(), stderr);
  std::fflush(stderr);
}

}  // namespace velnor::actor
