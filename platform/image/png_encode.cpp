#include "platform/image/png_encode.h"

#include <png.h>

#include <csetjmp>
#include <memory>
#include <string>

namespace velnor::platform {
namespace {

// Everything the encoder touches lives here, on the heap, so that nothing on the stack of encode_png is
// modified between setjmp and a longjmp out of libpng.
struct EncodeState {
  const RgbaImage* image = nullptr;
  std::vector<std::uint8_t> out;
  std::string error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<png_bytep> rows;

  ~EncodeState() {
    if (png != nullptr) png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  }
};

extern "C" void on_png_encode_error(png_structp png, png_const_charp message) {
  auto* st = static_cast<EncodeState*>(png_get_error_ptr(png));
  st->error = message != nullptr ? message : "PNG encoding failed";
  png_longjmp(png, 1);
}

extern "C" void on_png_encode_warning(png_structp, png_const_charp) {}

extern "C" void on_png_write(png_structp png, png_bytep data, png_size_t length) {
  auto* st = static_cast<EncodeState*>(png_get_io_ptr(png));
  st->out.insert(st->out.end(), data, data + length);
}

extern "C" void on_png_flush(png_structp) {}

// The libpng part; returns false with st.error set on failure.
bool run_encoder(EncodeState& st) {
  st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &st, on_png_encode_error, on_png_encode_warning);
  if (st.png == nullptr) {
    st.error = "out of memory";
    return false;
  }
  st.info = png_create_info_struct(st.png);
  if (st.info == nullptr) {
    st.error = "out of memory";
    return false;
  }
  if (setjmp(png_jmpbuf(st.png))) return false;

  const RgbaImage& image = *st.image;
  // libpng's own default caps a side at a million pixels; the format's limit is the only one here.
  png_set_user_limits(st.png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_write_fn(st.png, &st, on_png_write, on_png_flush);
  png_set_IHDR(st.png, st.info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(st.png, st.info);
  const std::size_t row_bytes = std::size_t{image.width} * 4;
  st.rows.resize(image.height);
  // libpng filters a copy of each row: the pixels are only read.
  auto* pixels = const_cast<std::uint8_t*>(image.pixels.data());
  for (std::uint32_t y = 0; y < image.height; ++y) st.rows[y] = pixels + row_bytes * y;
  png_write_image(st.png, st.rows.data());
  png_write_end(st.png, nullptr);
  return true;
}

}  // namespace

PlatformResult<std::vector<std::uint8_t>> encode_png(const RgbaImage& image) {
  if (image.width == 0 || image.height == 0) return unexpected(std::string(kPngEmptyImageText));
  if (!has_rgba_pixels(image)) return unexpected(std::string(kPngPixelsMismatchText));
  const auto st = std::make_unique<EncodeState>();
  st->image = &image;
  if (!run_encoder(*st)) return unexpected(std::move(st->error));
  return std::move(st->out);
}

}  // namespace velnor::platform
