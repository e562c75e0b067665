/*
 * Writes small PNG files through libpng into memory and splits PNG bytes back into their chunks.
 * write_png sets up libpng with two callbacks that append to a byte vector, then sends the header,
 * the optional palette and transparency, and the rows. png_chunks works without libpng, walking
 * the length fields from the signature to the end. Both report failure as an empty result.
 */
#include "testing/image/png_files.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <memory>

namespace velnor::testing {
namespace {

extern "C" void append_png_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}
// Must be passed even though it does nothing: given no flush function, libpng falls back on one
// that takes the io pointer for a FILE.
extern "C" void flush_no_png_bytes(png_structp) {}

constexpr std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

std::uint32_t big_endian_u32(const std::uint8_t* p) {
  // The bytes 00 00 01 02 give 258.
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

}  // namespace

Bytes write_png(const PngSpec& spec) {
  // Held on the heap: nothing on this stack changes between setjmp and libpng's longjmp.
  auto out = std::make_unique<Bytes>();
  auto palette = std::make_unique<std::vector<png_color>>();
  for (const auto& [r, g, b] : spec.palette) palette->push_back(png_color{r, g, b});
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A libpng error in any call below jumps back here with a nonzero value; the bytes written so
  // far are dropped.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, out.get(), append_png_bytes, flush_no_png_bytes);
  png_set_IHDR(png, info, spec.width, static_cast<png_uint_32>(spec.rows.size()), spec.bit_depth,
               static_cast<int>(spec.colour), PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  if (!palette->empty()) png_set_PLTE(png, info, palette->data(), static_cast<int>(palette->size()));
  if (!spec.trns.empty())
    png_set_tRNS(png, info, spec.trns.data(), static_cast<int>(spec.trns.size()), nullptr);
  png_write_info(png, info);
  // libpng gets a bare pointer, so every row must hold all the bytes that width, colour type and
  // bit depth call for.
  for (const auto& row : spec.rows) png_write_row(png, row.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return *out;
}

std::vector<PngChunk> png_chunks(std::span<const std::uint8_t> png) {
  if (png.size() < sizeof kSignature || !std::equal(std::begin(kSignature), std::end(kSignature), png.begin()))
    return {};
  std::vector<PngChunk> chunks;
  for (std::size_t at = sizeof kSignature; at < png.size();) {
    // A chunk takes 12 bytes besides its data: length, type and CRC, 4 each. An IHDR with 13 bytes
    // of data therefore moves `at` from 8 to 33.
    if (png.size() - at < 12) return {};
    const std::uint32_t length = big_endian_u32(png.data() + at);
    // Subtracting from what is left, rather than adding to `at`, cannot overflow for any length
    // the file claims. The CRC is stepped over, not checked.
    if (png.size() - at - 12 < length) return {};
    const auto* type = reinterpret_cast<const char*>(png.data() + at + 4);
    const auto* data = png.data() + at + 8;
    chunks.push_back(PngChunk{std::string(type, 4), Bytes(data, data + length)});
    at += 12 + std::size_t{length};
  }
  return chunks;
}

}  // namespace velnor::testing
