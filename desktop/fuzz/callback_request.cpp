// The sign-in callback's reading of a request, which any local program can send: besides crashes and
// sanitizer reports, the provider's error text comes out escaped and bounded, and the redirect is known
// only by its path.
#include <cstdint>
#include <string_view>

#include "base/fuzz/fuzz_require.h"
#include "base/text.h"
#include "desktop/oidc/callback_request.h"

using velnor::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velnor;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto params = desktop::read_callback_request(text);
  if (!params || !params->error) return 0;
  const std::string& error = *params->error;
  require(is_valid_utf8(error), "the error text is not UTF-8");
  for (const char c : error) require(static_cast<unsigned char>(c) >= 0x20 && c != 0x7F, "a control character is shown");
  require(count_scalars(error) <= desktop::kCallbackErrorShownScalars + 1, "the error text is not bounded");
  return 0;
}
