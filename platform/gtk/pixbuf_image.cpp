/*
 * Converts between tightly packed RGBA pixels and GdkPixbuf, whose rows may end in padding. Both
 * directions therefore copy by row, using the pixbuf's stride on one side and width times 4 on the
 * other. Sizes and layout are checked before any pixel is touched. save_png goes through
 * pixbuf_of, so it refuses the same images.
 */
#include "platform/gtk/pixbuf_image.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace velnor::platform::gtk {

GdkPixbuf* pixbuf_of(const RgbaImage& image) {
  const std::size_t row = std::size_t{image.width} * 4;
  // GdkPixbuf counts in int: width may be at most 536870911, so that a row of 4 bytes per pixel
  // still fits. The pixel count must match exactly, since the copy below reads row * height bytes;
  // a 4 by 4 image needs 64.
  if (image.width == 0 || image.height == 0 || image.width > 0x7fffffff / 4 || image.height > 0x7fffffff ||
      image.pixels.size() != row * image.height)
    return nullptr;
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(image.width),
                                     static_cast<int>(image.height));
  // The pixbuf's own allocation can fail for a large image.
  if (!pixbuf) return nullptr;
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  guchar* out = gdk_pixbuf_get_pixels(pixbuf);
  for (std::uint32_t y = 0; y < image.height; ++y) std::memcpy(out + y * stride, image.pixels.data() + y * row, row);
  return pixbuf;
}

std::optional<RgbaImage> image_of(GdkPixbuf* pixbuf) {
  if (!pixbuf || gdk_pixbuf_get_colorspace(pixbuf) != GDK_COLORSPACE_RGB ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8)
    return std::nullopt;
  const int channels = gdk_pixbuf_get_n_channels(pixbuf);
  const bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
  // The channel count and the alpha flag must agree, because the loop below steps by one and reads
  // the fourth byte by the other.
  if (!((channels == 4 && alpha) || (channels == 3 && !alpha))) return std::nullopt;
  const int width = gdk_pixbuf_get_width(pixbuf);
  const int height = gdk_pixbuf_get_height(pixbuf);
  const int row_stride = gdk_pixbuf_get_rowstride(pixbuf);
  // Compared in 64 bits, as width * channels could overflow an int. A stride shorter than a row
  // would make rows overlap.
  if (width <= 0 || height <= 0 || std::int64_t{row_stride} < std::int64_t{width} * channels) return std::nullopt;
  const auto bytes = rgba_byte_count(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
  if (!bytes) return std::nullopt;
  RgbaImage image;
  image.width = static_cast<std::uint32_t>(width);
  image.height = static_cast<std::uint32_t>(height);
  image.pixels.resize(*bytes);
  const auto stride = static_cast<std::size_t>(row_stride);
  const guchar* in = gdk_pixbuf_read_pixels(pixbuf);
  std::uint8_t* out = image.pixels.data();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    // Each row starts at its stride: 5 RGB pixels take 15 bytes, and with a stride of 16 the last
    // byte is skipped.
    const guchar* p = in + y * stride;
    // The input advances by 3 or 4 bytes and the output always by 4: RGB 10, 20, 30 becomes 10,
    // 20, 30, 255.
    for (std::uint32_t x = 0; x < image.width; ++x, p += channels) {
      *out++ = p[0];
      *out++ = p[1];
      *out++ = p[2];
      *out++ = alpha ? p[3] : 0xff;
    }
  }
  return image;
}

PlatformResult<void> save_png(const RgbaImage& image, const std::filesystem::path& path) {
  GdkPixbuf* pixbuf = pixbuf_of(image);
  if (!pixbuf) return unexpected(std::string("the image is empty or its pixels do not match its size"));
  GError* error = nullptr;
  const bool ok = gdk_pixbuf_save(pixbuf, path.c_str(), "png", &error, nullptr);
  // Released before the result is looked at, so both outcomes free it.
  g_object_unref(pixbuf);
  if (ok) return {};
  std::string text = error ? error->message : "the image could not be written";
  if (error) g_error_free(error);
  return unexpected(std::move(text));
}

}  // namespace velnor::platform::gtk
