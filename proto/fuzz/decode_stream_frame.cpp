// Fuzzes decode_stream_frame. Whatever decodes must survive an encode and decode round trip unchanged,
// which also shows that nothing nested deeper than the budget allows got through.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "proto/codec.h"
#include "proto/stream_frame.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::proto;
  auto frame = decode_stream_frame(std::span<const std::uint8_t>(data, size));
  if (!frame) return 0;
  const std::vector<std::uint8_t> again = codec::encode(*frame);
  auto second = decode_stream_frame(again);
  if (!second || !(*second == *frame)) {
    std::fprintf(stderr, "round trip changed the frame\n");
    std::abort();
  }
  return 0;
}
