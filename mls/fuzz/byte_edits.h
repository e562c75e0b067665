#pragma once
// The edit format of the fuzz targets that start from real stored bytes: the input is a list of edits,
// each [which][operation][offset, 2 bytes][length][length bytes]. `which` picks the byte string edited
// (a record, say); the operation overwrites at the offset, inserts there, or cuts the string there.

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace mls::fuzz {

/// Applies the edits of `data` to the strings `pick(which)` gives (each a vector of bytes).
template <class Pick>
void apply_byte_edits(const std::uint8_t* data, std::size_t size, Pick pick) {
  std::size_t i = 0;
  while (i + 5 <= size) {
    auto& value = pick(data[i]);
    const std::uint8_t op = data[i + 1] % 3;
    const std::size_t at = std::min<std::size_t>((std::size_t{data[i + 2]} << 8) | data[i + 3], value.size());
    const std::size_t n = std::min<std::size_t>(data[i + 4], size - i - 5);
    const std::uint8_t* bytes = data + i + 5;
    i += 5 + n;
    if (op == 0) {
      for (std::size_t j = 0; j < n; ++j) {
        if (at + j < value.size()) value[at + j] = bytes[j];
        else value.push_back(bytes[j]);
      }
    } else if (op == 1) {
      value.insert(value.begin() + static_cast<std::ptrdiff_t>(at), bytes, bytes + n);
    } else {
      value.resize(at);
    }
  }
}

}  // namespace mls::fuzz
