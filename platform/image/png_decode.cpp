#include "platform/image/png_decode.h"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <memory>
#include <vector>

namespace velnor::platform {
namespace {

// Everything the decoder touches lives here, on the heap, so that nothing on the stack of decode_png is
// modified between setjmp and a longjmp out of libpng.
struct DecodeState {
  std::span<const std::uint8_t> input;
  std::size_t offset = 0;
  std::string error;
  png_structp png = nullptr;
  png_infop info = nullptr;
  std::vector<std::uint8_t> frame;  // the decoded rows as libpng gives them
  std::vector<png_bytep> rows;
  RgbaImage image;

  ~DecodeState() {
    if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
  }
};

extern "C" void on_png_error(png_structp png, png_const_charp message) {
  auto* st = static_cast<DecodeState*>(png_get_error_ptr(png));
  st->error = message != nullptr ? message : "PNG decoding failed";
  png_longjmp(png, 1);
}

extern "C" void on_png_warning(png_structp, png_const_charp) {}

extern "C" void on_png_read(png_structp png, png_bytep out, png_size_t length) {
  auto* st = static_cast<DecodeState*>(png_get_io_ptr(png));
  if (length > st->input.size() - st->offset) png_error(png, "Read Error");
  std::memcpy(out, st->input.data() + st->offset, length);
  st->offset += length;
}

// Converts the decoded rows of `channels` bytes per pixel to RGBA.
void to_rgba(DecodeState& st, std::uint32_t width, std::uint32_t height, int channels) {
  const std::size_t pixels = std::size_t{width} * height;
  st.image.width = width;
  st.image.height = height;
  st.image.pixels.resize(pixels * 4);
  std::uint8_t* out = st.image.pixels.data();
  const std::uint8_t* in = st.frame.data();
  for (std::size_t i = 0; i < pixels; ++i, in += channels, out += 4) {
    switch (channels) {
      case 1: out[0] = out[1] = out[2] = in[0]; out[3] = 255; break;
      case 2: out[0] = out[1] = out[2] = in[0]; out[3] = in[1]; break;
      case 3: out[0] = in[0]; out[1] = in[1]; out[2] = in[2]; out[3] = 255; break;
      default: std::memcpy(out, in, 4); break;
    }
  }
}

// The libpng part; returns false with st.error set on failure.
bool run_decoder(DecodeState& st) {
  st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &st, on_png_error, on_png_warning);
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

  // No single dimension beyond what the memory limit could ever hold; no chunk buffer beyond it either.
  png_set_user_limits(st.png, kPngMemoryLimit / 4, kPngMemoryLimit / 4);
  png_set_chunk_malloc_max(st.png, kPngMemoryLimit);
  png_set_read_fn(st.png, &st, on_png_read);

  png_read_info(st.png, st.info);
  const std::uint32_t width = png_get_image_width(st.png, st.info);
  const std::uint32_t height = png_get_image_height(st.png, st.info);
  if (std::uint64_t{width} * height * 4 > kPngMemoryLimit)
    png_error(st.png, "image too large: its pixels exceed the decoder's memory limit");

  png_set_expand(st.png);
  png_set_strip_16(st.png);
  png_set_interlace_handling(st.png);
  png_read_update_info(st.png, st.info);

  const int color_type = png_get_color_type(st.png, st.info);
  if (color_type == PNG_COLOR_TYPE_PALETTE) {
    st.error = "unexpected indexed PNG after EXPAND";
    return false;
  }
  const int channels = png_get_channels(st.png, st.info);
  const std::size_t row_bytes = png_get_rowbytes(st.png, st.info);
  if (channels < 1 || channels > 4 || png_get_bit_depth(st.png, st.info) != 8 ||
      row_bytes != std::size_t{width} * static_cast<std::size_t>(channels))
    png_error(st.png, "unexpected PNG layout after the transformations");

  st.frame.resize(row_bytes * height);
  st.rows.resize(height);
  for (std::uint32_t y = 0; y < height; ++y) st.rows[y] = st.frame.data() + row_bytes * y;
  png_read_image(st.png, st.rows.data());
  to_rgba(st, width, height, channels);
  return true;
}

}  // namespace

PlatformResult<RgbaImage> decode_png(std::span<const std::uint8_t> png) {
  const auto st = std::make_unique<DecodeState>();
  st->input = png;
  if (!run_decoder(*st)) return unexpected(std::move(st->error));
  return std::move(st->image);
}

}  // namespace velnor::platform
