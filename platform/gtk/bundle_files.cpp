/*
 * Finds a request path among the compiled-in entries by exact, case-sensitive match and gives a
 * view of its bytes, not a copy, with the media type of its extension.
 */
#include "platform/gtk/bundle_files.h"

#include <utility>

namespace velnor::platform::gtk {

std::optional<std::string_view> bundle_mime(std::string_view path) {
  constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
      {".html", "text/html"},
      {".js", "text/javascript"},
      {".css", "text/css"},
  };
  for (const auto& [extension, mime] : kTypes)
    if (path.ends_with(extension)) return mime;
  return std::nullopt;
}

std::optional<BundleFile> bundle_file(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  for (const BundleEntry& f : bundle_entries()) {
    if (f.path != path) continue;
    const auto mime = bundle_mime(path);
    // An extension outside kTypes makes the file count as absent.
    if (!mime) return std::nullopt;
    return BundleFile{{f.bytes, f.size}, *mime};
  }
  return std::nullopt;
}

}  // namespace velnor::platform::gtk
