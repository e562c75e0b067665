/*
 * Compresses and inflates whole buffers in memory with zlib. Both directions run the same kind of
 * loop: hand zlib a piece of input and the free end of a growing vector, then advance in_done and
 * out_done by what it consumed and wrote. The vector is cut to out_done at the end.
 */
#include "crypto/raw_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace velnor::crypto {
namespace {

constexpr int kRawWindowBits = -15;  // negative: no zlib framing
// avail_in and avail_out are uInt fields, so longer buffers go through in pieces.
constexpr std::size_t kMaxStep = UINT_MAX;

std::string zlib_text(const z_stream& zs, int rc) {
  if (zs.msg != nullptr) return zs.msg;
  switch (rc) {
    case Z_MEM_ERROR: return "out of memory";
    case Z_STREAM_ERROR: return "invalid compression parameters";
    case Z_BUF_ERROR: return "no progress possible";
    default: return "compressor error " + std::to_string(rc);
  }
}

}  // namespace

Result<std::vector<std::uint8_t>, std::string> raw_deflate(std::span<const std::uint8_t> data, int level) {
  // The zeroed zalloc, zfree and opaque fields make zlib use its default allocator.
  z_stream zs{};
  int rc = deflateInit2(&zs, level, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY);
  if (rc != Z_OK) return unexpected(zlib_text(zs, rc));
  std::vector<std::uint8_t> out;
  // deflateBound is exact enough for the whole input when it fits one call.
  out.resize(data.size() <= kMaxStep ? deflateBound(&zs, static_cast<uLong>(data.size())) : 0);
  std::size_t in_done = 0;
  std::size_t out_done = 0;
  do {
    const std::size_t in_step = std::min(data.size() - in_done, kMaxStep);
    zs.next_in = const_cast<Bytef*>(data.data() + in_done);
    zs.avail_in = static_cast<uInt>(in_step);
    // Only the piece that reaches the end of the data finishes the stream; empty data gets
    // Z_FINISH on its first round.
    const int flush = in_done + in_step == data.size() ? Z_FINISH : Z_NO_FLUSH;
    do {
      // An empty buffer grows to 64, 128, then 256 bytes. A resize may move the buffer, so
      // next_out is set again each round.
      if (out_done == out.size()) out.resize(std::max<std::size_t>(out.size() * 2, 64));
      zs.next_out = out.data() + out_done;
      zs.avail_out = static_cast<uInt>(std::min(out.size() - out_done, kMaxStep));
      const uInt before = zs.avail_out;
      rc = deflate(&zs, flush);
      out_done += before - zs.avail_out;
      if (rc == Z_STREAM_ERROR) {
        std::string text = zlib_text(zs, rc);
        deflateEnd(&zs);
        return unexpected(std::move(text));
      }
    } while (zs.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    in_done += in_step - zs.avail_in;
  } while (rc != Z_STREAM_END);
  deflateEnd(&zs);
  out.resize(out_done);
  return out;
}

Result<std::vector<std::uint8_t>, std::string> raw_inflate(std::span<const std::uint8_t> stream) {
  const auto corrupt = [] { return unexpected(std::string("corrupt deflate stream")); };
  z_stream zs{};
  if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return unexpected(std::string("out of memory"));
  // Starts at four times the input and doubles when full: 10 bytes of input start with 256, 100
  // with 400. The floor of 256 keeps the doubling from starting at zero.
  std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size() * 4, 256));
  std::size_t in_done = 0;
  std::size_t out_done = 0;
  int rc = Z_OK;
  while (rc != Z_STREAM_END) {
    if (out_done == out.size()) out.resize(out.size() * 2);
    const std::size_t in_step = std::min(stream.size() - in_done, kMaxStep);
    zs.next_in = const_cast<Bytef*>(stream.data() + in_done);
    zs.avail_in = static_cast<uInt>(in_step);
    zs.next_out = out.data() + out_done;
    zs.avail_out = static_cast<uInt>(std::min(out.size() - out_done, kMaxStep));
    const uInt out_before = zs.avail_out;
    rc = inflate(&zs, Z_NO_FLUSH);
    out_done += out_before - zs.avail_out;
    in_done += in_step - zs.avail_in;
    if (rc == Z_MEM_ERROR) {
      inflateEnd(&zs);
      return unexpected(std::string("out of memory"));
    }
    // Z_BUF_ERROR with input left means the output was full; with no input left the stream is cut short.
    const bool stalled = rc == Z_BUF_ERROR && in_done == stream.size() && zs.avail_out != 0;
    // Z_OK with all input consumed and output space left means that the final block never came.
    if (rc == Z_DATA_ERROR || rc == Z_NEED_DICT || rc == Z_STREAM_ERROR || stalled ||
        (rc == Z_OK && in_done == stream.size() && zs.avail_out != 0)) {
      inflateEnd(&zs);
      return corrupt();
    }
  }
  inflateEnd(&zs);
  // zlib stops after the final block, so input still unread here is trailing bytes.
  if (in_done != stream.size()) return corrupt();
  out.resize(out_done);
  return out;
}

}  // namespace velnor::crypto
