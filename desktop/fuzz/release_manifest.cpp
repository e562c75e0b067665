// The updater's reading of the release manifest its endpoint serves, and of the versions in it. Besides
// crashes and sanitizer reports: a version that reads is equal to itself and orders consistently.
#include <cstdint>
#include <string_view>

#include "base/fuzz/fuzz_require.h"
#include "desktop/update/release_manifest.h"
#include "desktop/update/release_version.h"

using velnor::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::desktop;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto manifest = read_release_manifest(text);
  const std::string_view version_text = manifest ? std::string_view(manifest->version) : text.substr(0, text.find('\n'));
  const auto version = parse_release_version(version_text);
  if (!version) return 0;
  require(compare_release_versions(*version, *version) == 0, "a version is not equal to itself");
  // Against the version of the text's second line: the order is antisymmetric.
  const std::size_t line = text.find('\n');
  if (line == std::string_view::npos) return 0;
  const auto other = parse_release_version(text.substr(line + 1));
  if (!other) return 0;
  const int ab = compare_release_versions(*version, *other);
  const int ba = compare_release_versions(*other, *version);
  require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0), "the order is not antisymmetric");
  return 0;
}
