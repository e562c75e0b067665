/*
 * Builds small PNG files in memory, decodes them and compares the result with 8-bit RGBA pixels or
 * with the error text. Valid files come from write_png, while the size-limit cases use a
 * hand-built header, which can claim huge sides without carrying any pixels.
 */
#include "platform/image/png_decode.h"

#include <zlib.h>

#include <array>
#include <vector>

#include <gtest/gtest.h>

#include "testing/image/png_files.h"

namespace velnor::platform {
namespace {

using testing::Bytes;
using testing::PngColour;
using testing::PngSpec;
using testing::write_png;

PngSpec spec(std::uint32_t width, PngColour colour, int bit_depth, std::vector<Bytes> rows,
             std::vector<std::array<std::uint8_t, 3>> palette = {}, Bytes trns = {}) {
  return PngSpec{width, colour, bit_depth, std::move(rows), std::move(palette), std::move(trns)};
}

// A signature, an IHDR chunk claiming `width` × `height` RGBA pixels and an empty IDAT chunk.
Bytes header_only(std::uint32_t width, std::uint32_t height) {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
  for (const std::uint8_t b : {8, 6, 0, 0, 0}) out.push_back(b);
  // A PNG chunk's CRC covers its type and data but not its length: 4 + 13 = 17 bytes, starting
  // after the 8-byte signature and the 4-byte length.
  const auto crc = crc32(0, out.data() + 12, 17);
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(crc >> shift));
  // With no data, the CRC covers only the four type letters, so it can be a constant.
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
  // Samples widen or narrow to 8 bits: the 1-bit pixels 0 and 1 become 0 and 255, and 16-bit
  // 0xabcd becomes 0xab. The one transparency byte belongs to palette entry 0, so entry 1 stays at
  // 255; indices {1, 0} put the opaque pixel first.
  const Case cases[] = {
      {"rgba 8", spec(2, PngColour::Rgba, 8, {{1, 2, 3, 4, 250, 251, 252, 0}}), {1, 2, 3, 4, 250, 251, 252, 0}},
      {"rgb 8", spec(1, PngColour::Rgb, 8, {{9, 8, 7}}), {9, 8, 7, 255}},
      {"grey 8", spec(2, PngColour::Grey, 8, {{0, 200}}), {0, 0, 0, 255, 200, 200, 200, 255}},
      {"grey 1", spec(2, PngColour::Grey, 1, {{0b01000000}}), {0, 0, 0, 255, 255, 255, 255, 255}},
      {"grey alpha 16", spec(1, PngColour::GreyAlpha, 16, {{0xab, 0xcd, 0x12, 0x34}}), {0xab, 0xab, 0xab, 0x12}},
      {"rgba 16", spec(1, PngColour::Rgba, 16, {{1, 0, 2, 0, 3, 0, 4, 0}}), {1, 2, 3, 4}},
      {"palette with transparency",
       spec(2, PngColour::Palette, 8, {{1, 0}}, {{10, 20, 30}, {40, 50, 60}}, {128}),
       {40, 50, 60, 255, 10, 20, 30, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto image = decode_png(write_png(c.png));
    ASSERT_TRUE(image.has_value()) << image.error();
    EXPECT_EQ(image->width, c.png.width);
    EXPECT_EQ(image->height, c.png.rows.size());
    EXPECT_EQ(image->pixels, c.rgba);
  }
}

TEST(DecodePng, DamagedInputFailsWithTheDecodersText) {
  const Bytes good = write_png(spec(1, PngColour::Rgb, 8, {{1, 2, 3}}));
  EXPECT_EQ(decode_png({}).error(), "Read Error");
  EXPECT_EQ(decode_png(Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}).error(), "Not a PNG file");
  // IEND takes the last 12 bytes, so cutting 20 also removes the end of the chunk before it.
  EXPECT_EQ(decode_png(std::span(good).first(good.size() - 20)).error(), "Read Error");
  Bytes bad_crc = good;
  // The signature (8), length (4), type (4) and data (13) put the CRC at offsets 29 to 32.
  bad_crc[29] ^= 0xff;  // inside IHDR's CRC
  EXPECT_FALSE(decode_png(bad_crc).has_value());
}

TEST(DecodePng, PixelsBeyondTheMemoryLimitAreRefusedBeforeAllocating) {
  // 4096 × 4096 × 4 is exactly the limit: the header passes, and only the missing data fails.
  const auto at_limit = decode_png(header_only(4096, 4096));
  ASSERT_FALSE(at_limit.has_value());
  EXPECT_NE(at_limit.error(), "image too large: its pixels exceed the decoder's memory limit");
  // One more row adds 4096 × 4 = 16384 bytes to the 67108864 allowed.
  EXPECT_EQ(decode_png(header_only(4096, 4097)).error(),
            "image too large: its pixels exceed the decoder's memory limit");
  EXPECT_FALSE(decode_png(header_only(0x7fffffff, 1)).has_value());  // beyond libpng's own user limit
}

}  // namespace
}  // namespace velnor::platform
