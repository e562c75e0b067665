/*
 * Parses version texts into numbers and pre-release identifiers, and orders two parsed versions.
 * parse_release_version cuts the text with split and accepts number parts through number_of;
 * compare_release_versions looks at the numbers first and compares identifiers only when both
 * versions are pre-releases.
 */
#include "desktop/update/release_version.h"

#include <algorithm>
#include <charconv>

#include "base/ascii_digits.h"

namespace velnor::desktop {
namespace {

// Yields at least one piece and keeps empty ones: "1..2" gives "1", "" and "2", and the empty
// piece then makes the parser refuse the text.
std::vector<std::string_view> split(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  for (;;) {
    const std::size_t at = text.find(sep);
    out.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return out;
    text.remove_prefix(at + 1);
  }
}

bool identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

std::optional<std::uint64_t> number_of(std::string_view s) {
  if (!is_ascii_digits(s)) return std::nullopt;
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // A digit string above the 64-bit range fails in from_chars, so the value never wraps.
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Digits too long for 64 bits count as text here, and so sort after the numeric identifiers.
int compare_identifiers(std::string_view a, std::string_view b) {
  const auto na = number_of(a);
  const auto nb = number_of(b);
  if (na && nb) return *na < *nb ? -1 : (*na > *nb ? 1 : 0);
  if (na) return -1;
  if (nb) return 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

}  // namespace

std::optional<ReleaseVersion> parse_release_version(std::string_view text) {
  // Build data is cut off first, because it may hold a '-' of its own: in "1.4.0+a-b" that dash
  // must not start a pre-release tag.
  text = text.substr(0, text.find('+'));
  const std::size_t dash = text.find('-');
  ReleaseVersion v;
  for (std::string_view part : split(text.substr(0, dash), '.')) {
    const auto n = number_of(part);
    if (!n) return std::nullopt;
    v.numbers.push_back(*n);
  }
  if (dash != std::string_view::npos) {
    for (std::string_view id : split(text.substr(dash + 1), '.')) {
      if (id.empty() || !std::all_of(id.begin(), id.end(), identifier_char)) return std::nullopt;
      v.pre_release.emplace_back(id);
    }
  }
  return v;
}

int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b) {
  const std::size_t parts = std::max(a.numbers.size(), b.numbers.size());
  for (std::size_t i = 0; i < parts; ++i) {
    const std::uint64_t x = i < a.numbers.size() ? a.numbers[i] : 0;
    const std::uint64_t y = i < b.numbers.size() ? b.numbers[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.pre_release.empty() || b.pre_release.empty()) {
    return a.pre_release.empty() == b.pre_release.empty() ? 0 : (a.pre_release.empty() ? 1 : -1);
  }
  const std::size_t n = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < n; ++i)
    if (const int c = compare_identifiers(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  // All shared identifiers are equal here, so the length decides: "beta" comes before "beta.2".
  return a.pre_release.size() == b.pre_release.size() ? 0 : (a.pre_release.size() < b.pre_release.size() ? -1 : 1);
}

}  // namespace velnor::desktop
