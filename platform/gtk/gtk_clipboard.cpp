/*
 * Carries each clipboard call over to the main thread with run_on_main and turns a loop that has
 * ended into an error. Pixbufs serve as the exchange form for images, converted by pixbuf_of and
 * image_of. Conversion for writing happens on the calling thread, conversion after reading on the
 * main thread.
 */
#include "platform/gtk/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <string>

#include "platform/gtk/main_thread.h"
#include "platform/gtk/pixbuf_image.h"

namespace velnor::platform::gtk {
namespace {

GtkClipboard* desktop_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

PlatformResult<void> loop_ended() { return unexpected(std::string(kLoopEndedText)); }

}  // namespace

PlatformResult<void> GtkClipboardAccess::write_text(std::string_view text) {
  const std::string copy(text);
  if (!run_on_main([&] { gtk_clipboard_set_text(desktop_clipboard(), copy.data(), static_cast<gint>(copy.size())); }))
    return loop_ended();
  return {};
}

PlatformResult<void> GtkClipboardAccess::write_image(const RgbaImage& image) {
  GdkPixbuf* pixbuf = pixbuf_of(image);
  if (!pixbuf) return unexpected(std::string("the image is empty or its pixels do not match its size"));
  const bool ran = run_on_main([&] { gtk_clipboard_set_image(desktop_clipboard(), pixbuf); });
  // The clipboard takes its own reference, so ours is dropped whether or not the work ran.
  g_object_unref(pixbuf);
  if (!ran) return loop_ended();
  return {};
}

PlatformResult<std::optional<RgbaImage>> GtkClipboardAccess::read_image() {
  std::optional<RgbaImage> image;
  bool offered = false;  // the clipboard held an image, convertible or not
  if (!run_on_main([&] {
        // Waiting runs the main loop recursively, so other queued work may run before this
        // returns.
        GdkPixbuf* pixbuf = gtk_clipboard_wait_for_image(desktop_clipboard());
        if (!pixbuf) return;
        offered = true;
        image = image_of(pixbuf);
        g_object_unref(pixbuf);
      }))
    return unexpected(std::string(kLoopEndedText));
  // An empty clipboard is no error and gives none; an image that image_of refuses is one.
  if (offered && !image) return unexpected(std::string(kClipboardConversionText));
  return image;
}

}  // namespace velnor::platform::gtk
