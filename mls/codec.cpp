#include "mls/codec.h"

#include <algorithm>

namespace mls {

std::size_t Writer::length_header(std::size_t n, std::uint8_t out[4]) {
  if (n < 0x40) {
    out[0] = static_cast<std::uint8_t>(n);
    return 1;
  }
  if (n < 0x4000) {
    out[0] = static_cast<std::uint8_t>(0x40 | (n >> 8));
    out[1] = static_cast<std::uint8_t>(n);
    return 2;
  }
  // Callers never build a vector of 2^30 bytes or more; such a value would not decode anywhere.
  n = std::min(n, kMaxVectorLength);
  out[0] = static_cast<std::uint8_t>(0x80 | (n >> 24));
  out[1] = static_cast<std::uint8_t>(n >> 16);
  out[2] = static_cast<std::uint8_t>(n >> 8);
  out[3] = static_cast<std::uint8_t>(n);
  return 4;
}

void Writer::length(std::size_t n) {
  std::uint8_t header[4];
  raw(BytesView(header, length_header(n, header)));
}

void Writer::grow_wiped(std::size_t n) {
  Bytes grown;
  grown.reserve(std::max({std::size_t{64}, 2 * out_.capacity(), out_.size() + n}));
  grown.assign(out_.begin(), out_.end());
  secure_wipe(out_.data(), out_.size());
  out_.swap(grown);
}

void Writer::end_vector(std::size_t mark) {
  std::uint8_t header[4];
  const std::size_t h = length_header(out_.size() - mark, header);
  room(h);
  out_.insert(out_.begin() + static_cast<std::ptrdiff_t>(mark), header, header + h);
}

std::uint64_t Reader::get_be(int n) {
  if (err_) return 0;
  if (remaining() < static_cast<std::size_t>(n)) {
    fail(Error::kTruncated);
    return 0;
  }
  std::uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | data_[pos_++];
  return v;
}

BytesView Reader::raw(std::size_t n) {
  if (err_) return {};
  if (remaining() < n) {
    fail(Error::kTruncated);
    return {};
  }
  auto out = data_.subspan(pos_, n);
  pos_ += n;
  return out;
}

std::size_t Reader::length() {
  const std::size_t v = length_header();
  if (v > remaining()) {
    fail(Error::kLengthTooLarge);
    return 0;
  }
  return v;
}

std::size_t Reader::length_header() {
  if (err_) return 0;
  if (empty()) {
    fail(Error::kTruncated);
    return 0;
  }
  const std::uint8_t first = data_[pos_];
  const int prefix = first >> 6;
  if (prefix == 3) {
    fail(Error::kLengthTooLarge);
    return 0;
  }
  const int size = 1 << prefix;
  std::uint64_t v = get_be(size);
  if (err_) return 0;
  v &= (std::uint64_t{1} << (8 * size - 2)) - 1;
  const bool minimal = (size == 1) || (size == 2 && v >= 0x40) || (size == 4 && v >= 0x4000);
  if (!minimal) {
    fail(Error::kNonMinimalLength);
    return 0;
  }
  return static_cast<std::size_t>(v);
}

}  // namespace mls
