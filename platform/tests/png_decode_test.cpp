#include "platform/image/png_decode.h"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

namespace velnor::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A PNG written by libpng itself: `rows` holds the samples of each row as the colour type and depth lay
// them out (16-bit samples big-endian).
struct PngSpec {
  std::uint32_t width = 1;
  std::uint32_t height = 1;
  int color_type = PNG_COLOR_TYPE_RGBA;
  int bit_depth = 8;
  std::vector<Bytes> rows;
  std::vector<png_color> palette;
  Bytes trns;  // palette alpha values
};

extern "C" void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
extern "C" void no_flush(png_structp) {}

PngSpec spec(std::uint32_t width, int color_type, int bit_depth, std::vector<Bytes> rows,
             std::vector<png_color> palette = {}, Bytes trns = {}) {
  const auto height = static_cast<std::uint32_t>(rows.size());
  return PngSpec{width, height, color_type, bit_depth, std::move(rows), std::move(palette), std::move(trns)};
}

Bytes encode(const PngSpec& spec) {
  auto out = std::make_unique<Bytes>();
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    ADD_FAILURE() << "libpng could not write the test image";
    return {};
  }
  png_set_write_fn(png, out.get(), append_bytes, no_flush);
  png_set_IHDR(png, info, spec.width, spec.height, spec.bit_depth, spec.color_type, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (!spec.palette.empty())
    png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
  if (!spec.trns.empty())
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  png_write_info(png, info);
  for (const auto& row : spec.rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return *out;
}

// A signature, an IHDR chunk claiming `width` × `height` RGBA pixels and an empty IDAT chunk.
Bytes header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  for (const std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);
  const auto crc = crc32(0, out.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  const std::uint8_t idat[] = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xaf, 0x06, 0x1e};
  out.insert(out.end(), std::begin(idat), std::end(idat));
  return out;
}

TEST(DecodePng, EveryColourTypeBecomesRgba) {
  struct Case {
    const char* name;
    PngSpec png;
    Bytes rgba;
  };
  const Case cases[] = {
      {"rgba 8", spec(2, PNG_COLOR_TYPE_RGBA, 8, {{1, 2, 3, 4, 250, 251, 252, 0}}), {1, 2, 3, 4, 250, 251, 252, 0}},
      {"rgb 8", spec(1, PNG_COLOR_TYPE_RGB, 8, {{9, 8, 7}}), {9, 8, 7, 255}},
      {"grey 8", spec(2, PNG_COLOR_TYPE_GRAY, 8, {{0, 200}}), {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey 1", spec(2, PNG_COLOR_TYPE_GRAY, 1, {{0b01000000}}), {0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey alpha 16", spec(1, PNG_COLOR_TYPE_GRAY_ALPHA, 16, {{0xab, 0xcd, 0x12, 0x34}}), {0xab, 0xab, 0xab, 0x12}},
      {"rgba 16", spec(1, PNG_COLOR_TYPE_RGBA, 16, {{1, 0, 2, 0, 3, 0, 4, 0}}), {1, 2, 3, 4}},
      {"palette with transparency",
       spec(2, PNG_COLOR_TYPE_PALETTE, 8, {{1, 0}}, {{10, 20, 30}, {40, 50, 60}}, {128}),
       {40, 50, 60, 255, 10, 20, 30, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode_png(encode(c.png));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, c.png.width);
    EXPECT_EQ(image->height, c.png.height);
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

TEST(DecodePng, DamagedInputFailsWithTheDecodersText) {
  const Bytes good = encode(spec(1, PNG_COLOR_TYPE_RGB, 8, {{1, 2, 3}}));
  EXPECT_EQ(decode_png({}).error(), "Read Error");
  EXPECT_EQ(decode_png(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}).error(), "Not a PNG file");
  EXPECT_EQ(decode_png(std::span(good).first(good.size() - 20)).error(), "Read Error");
  Bytes bad_crc = good;
  bad_crc[29] ^= 0xff;  // inside IHDR's CRC
  EXPECT_FALSE(decode_png(bad_crc).has_value());
}

TEST(DecodePng, PixelsBeyondTheMemoryLimitAreRefusedBeforeAllocating) {
  // 4096 × 4096 × 4 is exactly the limit: the header passes, and only the missing data fails.
  const auto at_limit = decode_png(header_only(4096, 4096));
  ASSERT_FALSE(at_limit.has_value());
  EXPECT_NE(at_limit.error(), "image too large: its pixels exceed the decoder's memory limit");
  EXPECT_EQ(decode_png(header_only(4096, 4097)).error(),
            "image too large: its pixels exceed the decoder's memory limit");
  EXPECT_FALSE(decode_png(header_only(0x7fffffff, 1)).has_value());  // beyond libpng's own user limit
}

}  // namespace
}  // namespace velnor::platform
