#pragma once
// The web bundle compiled into the program (bundle/): its files by path, each with its media type. The
// bundle is a page of our own that shows the program's state through its commands and its events.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velnor::platform::gtk {

struct BundleFile {
  std::span<const std::uint8_t> bytes;
  std::string_view mime;  // every text file is UTF-8
};

/// The file at `path` of the bundle ("/index.html"; "/" is the index), or none.
std::optional<BundleFile> bundle_file(std::string_view path);

/// The Content-Security-Policy every bundle response carries: the bundle's own scripts, styles and images
/// only, no frames, no objects, no connections elsewhere.
inline constexpr std::string_view kBundleContentPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' data: blob:; connect-src 'self'; "
    "frame-src 'none'; frame-ancestors 'none'; object-src 'none'; base-uri 'none'; form-action 'none'";

}  // namespace velnor::platform::gtk
