#pragma once
// Images between our RGBA form and GdkPixbuf: a pixbuf made from an image owns a copy of its pixels;
// an image read from a pixbuf of 3 channels gets an opaque alpha byte.

#include <gdk-pixbuf/gdk-pixbuf.h>

#include <filesystem>
#include <optional>

#include "platform/image/rgba_image.h"
#include "platform/platform_result.h"

namespace velnor::platform::gtk {

/// A new pixbuf (the caller's reference), or nullptr for an empty or inconsistent image.
GdkPixbuf* pixbuf_of(const RgbaImage& image);

/// The pixels of an 8-bit RGB or RGBA pixbuf; none for any other layout, for an empty one, and for one whose
/// pixels would not fit in memory (nothing is allocated then).
std::optional<RgbaImage> image_of(GdkPixbuf* pixbuf);

/// Writes `image` as a PNG file at `path`, replacing what is there.
PlatformResult<void> save_png(const RgbaImage& image, const std::filesystem::path& path);

}  // namespace velnor::platform::gtk
