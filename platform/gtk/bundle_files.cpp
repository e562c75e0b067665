#include "platform/gtk/bundle_files.h"

#include <cstddef>

namespace velnor::embedded {
extern const std::uint8_t kBundleIndexHtml[];
extern const std::size_t kBundleIndexHtmlSize;
extern const std::uint8_t kBundleBridgeJs[];
extern const std::size_t kBundleBridgeJsSize;
extern const std::uint8_t kBundleStateJs[];
extern const std::size_t kBundleStateJsSize;
extern const std::uint8_t kBundleStateCss[];
extern const std::size_t kBundleStateCssSize;
}  // namespace velnor::embedded

namespace velnor::platform::gtk {

std::optional<BundleFile> bundle_file(std::string_view path) {
  using namespace velnor::embedded;
  struct Entry {
    std::string_view path;
    const std::uint8_t* bytes;
    const std::size_t& size;
    std::string_view mime;
  };
  static const Entry kFiles[] = {
      {"/index.html", kBundleIndexHtml, kBundleIndexHtmlSize, "text/html"},
      {"/bridge.js", kBundleBridgeJs, kBundleBridgeJsSize, "text/javascript"},
      {"/state.js", kBundleStateJs, kBundleStateJsSize, "text/javascript"},
      {"/state.css", kBundleStateCss, kBundleStateCssSize, "text/css"},
  };
  if (path.empty() || path == "/") path = "/index.html";
  for (const auto& f : kFiles)
    if (f.path == path) return BundleFile{{f.bytes, f.size}, f.mime};
  return std::nullopt;
}

}  // namespace velnor::platform::gtk
