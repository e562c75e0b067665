#pragma once
// PNG files for tests, written by libpng itself from the samples a test lays out, and a reader of a PNG
// file's chunk list, so that a test can see what an encoder wrote.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace velnor::testing {

using Bytes = std::vector<std::uint8_t>;

/// The colour types of the PNG format (IHDR's colour type byte).
enum class PngColour : std::uint8_t { Grey = 0, Rgb = 2, Palette = 3, GreyAlpha = 4, Rgba = 6 };

struct PngSpec {
  std::uint32_t width = 1;
  PngColour colour = PngColour::Rgba;
  int bit_depth = 8;
  std::vector<Bytes> rows;  // each row's samples as the colour type and depth lay them out (16-bit big-endian)
  std::vector<std::array<std::uint8_t, 3>> palette;
  Bytes trns;  // alpha values of the palette's entries
};

/// The PNG file of `spec` (as many rows high as it has rows); empty when libpng refuses it.
Bytes write_png(const PngSpec& spec);

struct PngChunk {
  std::string type;  // "IHDR", "IDAT", ...
  Bytes data;
};

/// The chunks of a PNG file in their order; empty when the signature or a chunk's length is wrong.
std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> png);

}  // namespace velnor::testing
