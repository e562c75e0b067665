// Decodes arbitrary bytes as an MLSMessage and as a KeyPackage. Whatever decodes must encode back to the
// same bytes, since the decoder accepts only canonical encodings.

#include <cstdio>
#include <cstdlib>

#include "mls/codec.h"
#include "mls/messages.h"

namespace {
template <class T>
void round_trip(mls::BytesView input) {
  auto value = mls::decode<T>(input);
  if (!value) return;
  const mls::Bytes again = mls::encode(*value);
  if (again.size() != input.size() || !std::equal(again.begin(), again.end(), input.begin())) {
    std::fprintf(stderr, "decoded value does not encode back to its input\n");
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const mls::BytesView input(data, size);
  round_trip<mls::MlsMessage>(input);
  round_trip<mls::KeyPackage>(input);
  return 0;
}
