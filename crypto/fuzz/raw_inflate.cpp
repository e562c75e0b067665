// Inflating arbitrary bytes either fails cleanly or gives data that deflates and inflates back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "crypto/raw_deflate.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto out = velnor::crypto::raw_inflate(std::span(data, size));
  if (!out) return 0;
  const auto again = velnor::crypto::raw_deflate(*out);
  if (!again || velnor::crypto::raw_inflate(*again) != out) {
    std::fputs("inflated data does not survive a round trip\n", stderr);
    std::abort();
  }
  return 0;
}
