// Base64 decoding of arbitrary text: what decodes is canonical, so it encodes back to exactly the input,
// and the three decodings (with its reason, plain, wiped) agree.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string_view>

#include "crypto/base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor::crypto;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto checked = base64_decode_checked(text);
  const auto plain = base64_decode(text);
  const auto secret = base64_decode_secret(text);
  if (plain.has_value() != secret.has_value() || plain.has_value() != checked.has_value() ||
      (plain && !std::equal(plain->begin(), plain->end(), secret->begin(), secret->end())) ||
      (plain && !std::equal(plain->begin(), plain->end(), checked->begin(), checked->end()))) {
    std::fputs("the decodings disagree\n", stderr);
    std::abort();
  }
  if (!checked) {
    const Base64Error& e = checked.error();
    const bool names_a_byte =
        e.kind == Base64Error::Kind::InvalidSymbol || e.kind == Base64Error::Kind::InvalidLastSymbol;
    if (names_a_byte && (e.at >= size || data[e.at] != e.symbol)) {
      std::fputs("the refusal names a byte the text does not hold there\n", stderr);
      std::abort();
    }
  }
  if (plain && base64_encode(*plain) != text) {
    std::fputs("decoded text does not encode back to itself\n", stderr);
    std::abort();
  }
  // Any bytes encode to text that decodes back to them.
  const auto again = base64_decode(base64_encode(std::span(data, size)));
  if (!again || !std::equal(again->begin(), again->end(), data, data + size)) {
    std::fputs("encoded bytes do not decode back\n", stderr);
    std::abort();
  }
  return 0;
}
