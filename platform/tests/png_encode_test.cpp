/*
 * Encodes RGBA images, then inspects the chunks of the file and decodes it again to see that the
 * pixels survive. Images whose sides and pixel count disagree must be refused with a fixed text.
 */
#include "platform/image/png_encode.h"

#include <gtest/gtest.h>

#include "platform/image/png_decode.h"
#include "testing/image/png_files.h"

namespace velnor::platform {
namespace {

using testing::Bytes;
using testing::png_chunks;

std::vector<std::string> chunk_types(const Bytes& png) {
  std::vector<std::string> types;
  for (const auto& chunk : png_chunks(png)) types.push_back(chunk.type);
  return types;
}

TEST(EncodePng, WritesRgbaOfDepthEightInThreeKindsOfChunkAndReadsBack) {
  RgbaImage image{3, 2, {}};
  // Gives 3 × 2 × 4 = 24 distinct bytes; the largest, 23 × 11 = 253, still fits in a byte, so
  // swapped channels or rows would show.
  for (std::uint8_t i = 0; i < 24; ++i) image.pixels.push_back(static_cast<std::uint8_t>(i * 11));
  const auto png = encode_png(image);
  ASSERT_TRUE(png) << png.error();
  const auto chunks = png_chunks(*png);
  ASSERT_FALSE(chunks.empty());
  EXPECT_EQ(chunks.front().type, "IHDR");
  // Width and height are big-endian, followed by bit depth 8 and colour type 6, which is RGBA.
  EXPECT_EQ(chunks.front().data, (Bytes{0, 0, 0, 3, 0, 0, 0, 2, 8, 6, 0, 0, 0}));
  EXPECT_EQ(chunks.back().type, "IEND");
  for (std::size_t i = 1; i + 1 < chunks.size(); ++i) EXPECT_EQ(chunks[i].type, "IDAT") << i;
  const auto decoded = decode_png(*png);
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(*decoded, image);
}

TEST(EncodePng, RefusesImagesWithoutPixelsOrWithPixelsThatDoNotMatch) {
  // Zero sides need zero bytes, which an empty buffer matches, so the size comparison alone would
  // let these through.
  EXPECT_EQ(encode_png(RgbaImage{0, 5, {}}).error(), kPngEmptyImageText);
  EXPECT_EQ(encode_png(RgbaImage{5, 0, {}}).error(), kPngEmptyImageText);
  // The sides need 2 × 2 × 4 = 16 bytes; one less and one more are both refused.
  EXPECT_EQ(encode_png(RgbaImage{2, 2, Bytes(15)}).error(), kPngPixelsMismatchText);
  EXPECT_EQ(encode_png(RgbaImage{2, 2, Bytes(17)}).error(), kPngPixelsMismatchText);
  // Sides whose pixels could never be held: refused without reading past what is there.
  EXPECT_EQ(encode_png(RgbaImage{0xffffffff, 0xffffffff, Bytes(4)}).error(), kPngPixelsMismatchText);
  EXPECT_FALSE(rgba_byte_count(0xffffffff, 0xffffffff));
  // 65535 × 65536 × 4 does not fit in 32 bits, so the product must be formed in a wider type.
  EXPECT_EQ(rgba_byte_count(0xffff, 0x10000), std::size_t{0x400000000} - 0x40000);
}

TEST(EncodePng, SetsNoSizeLimitOfItsOwn) {
  // Wider than libpng's default cap of a million pixels a row.
  const RgbaImage wide{1'000'001, 1, Bytes(4'000'004, 7)};
  const auto png = encode_png(wide);
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(chunk_types(*png).front(), "IHDR");
  EXPECT_EQ(chunk_types(*png).back(), "IEND");
}

}  // namespace
}  // namespace velnor::platform
