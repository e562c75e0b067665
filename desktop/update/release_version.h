#pragma once
// Release versions and their order: dot-separated decimal numbers ("1.4.0"), then optionally "-" and a
// pre-release tag of dot-separated identifiers ("1.4.0-beta.2"), then optionally "+" and build data,
// which the order ignores. Numbers compare numerically part by part (a missing part counts as 0); at equal
// numbers a pre-release comes before the release, and two tags compare identifier by identifier (numeric
// ones numerically and before alphanumeric ones, which compare by their bytes; a tag that is a prefix of
// the other comes first).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::desktop {

struct ReleaseVersion {
  std::vector<std::uint64_t> numbers;
  std::vector<std::string> pre_release;
};

/// The version of `text`; none when it is not one.
std::optional<ReleaseVersion> parse_release_version(std::string_view text);

/// Negative, zero or positive as `a` comes before, with or after `b`.
int compare_release_versions(const ReleaseVersion& a, const ReleaseVersion& b);

}  // namespace velnor::desktop
