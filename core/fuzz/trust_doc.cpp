// Any text reads as some trust document, and its written form reads back as the same document.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "core/trust/trust_doc.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velnor::TrustDoc doc = velnor::parse_trust_doc(std::span(data, size));
  if (velnor::parse_trust_doc(velnor::write_trust_doc(doc)) != doc) {
    std::fputs("trust document does not read back as written\n", stderr);
    std::abort();
  }
  return 0;
}
