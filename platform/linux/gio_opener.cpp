/*
 * Hands URIs to GIO's default-application launch and turns a GError into the result's error text.
 * Paths are first made into file URIs, so URLs, files and the folder fallback of reveal_path share
 * launch_uri. The calls are synchronous and block the calling thread.
 */
#include "platform/linux/gio_opener.h"

#include <gio/gio.h>

#include <memory>
#include <string>

namespace velnor::platform {
namespace {

struct GFree {
  void operator()(void* p) const { g_free(p); }
};
struct GUnref {
  void operator()(void* p) const { g_object_unref(p); }
};

PlatformResult<void> launch_uri(const char* uri) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return {};
  // The message belongs to the GError, so it is copied before the error is freed.
  std::string text = error != nullptr ? error->message : "no application can open it";
  if (error != nullptr) g_error_free(error);
  return unexpected(std::move(text));
}

std::unique_ptr<char, GFree> uri_of(const std::filesystem::path& path) {
  const std::unique_ptr<GFile, GUnref> file(g_file_new_for_path(path.c_str()));
  return std::unique_ptr<char, GFree>(g_file_get_uri(file.get()));
}

}  // namespace

PlatformResult<void> GioOpener::open_url(std::string_view url) { return launch_uri(std::string(url).c_str()); }

// The temporary from uri_of lives until the whole return expression is done, so the pointer stays
// valid during the launch.
PlatformResult<void> GioOpener::open_path(const std::filesystem::path& path) { return launch_uri(uri_of(path).get()); }

PlatformResult<void> GioOpener::reveal_path(const std::filesystem::path& path) {
  const auto uri = uri_of(path);
  GError* error = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus != nullptr) {
    // The "^as" format finds the end of the array by its null pointer.
    const char* uris[] = {uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    g_object_unref(bus);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
  }
  // Reached without a session bus, on a D-Bus error, or after 5000 ms without a reply. The error
  // is dropped, and the result is that of opening the parent folder.
  if (error != nullptr) g_error_free(error);
  return launch_uri(uri_of(path.parent_path()).get());
}

}  // namespace velnor::platform
