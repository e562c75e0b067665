/*
 * Recognises loopback hosts by parsing the text with inet_pton and comparing address bytes, so
 * different spellings of one address agree. No name is looked up.
 */
#include "base/loopback.h"

#include <arpa/inet.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"

namespace velnor {

bool is_loopback_host(std::string_view host) {
  if (ascii_lower(host) == "localhost") return true;
  char text[INET6_ADDRSTRLEN] = {};
  // inet_pton reads a C string: text after an embedded NUL would go unseen, and the copy needs
  // room for its terminator.
  if (host.size() >= sizeof text || host.find('\0') != std::string_view::npos) return false;
  std::memcpy(text, host.data(), host.size());
  std::array<std::uint8_t, 4> v4{};
  if (inet_pton(AF_INET, text, v4.data()) == 1) return v4[0] == 127;
  std::array<std::uint8_t, 16> v6{};
  if (inet_pton(AF_INET6, text, v6.data()) != 1) return false;
  constexpr std::array<std::uint8_t, 16> kLoopback6{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  constexpr std::array<std::uint8_t, 12> kMappedPrefix{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (v6 == kLoopback6) return true;
  return std::memcmp(v6.data(), kMappedPrefix.data(), kMappedPrefix.size()) == 0 && v6[12] == 127;
}

}  // namespace velnor
