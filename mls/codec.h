#pragma once
// The TLS presentation language as MLS uses it (RFC 9420 §2.1): big-endian integers, variable-length vectors
// whose length header is a QUIC-style varint of 1, 2 or 4 bytes, optional values behind a presence byte, and
// structs as the concatenation of their fields.
//
// A struct takes part by declaring its fields once with MLS_TLS_FIELDS(a, b, c); the same list drives
// encoding and decoding. Types with a select (variants) provide tls_write/tls_read overloads of their own,
// found by argument-dependent lookup. An enum whose values are a closed set provides
// `constexpr bool tls_valid(E)`; decoding refuses any other value.
//
// Decoding is strict: a length header must use the fewest bytes, stay within 2^30 - 1 and within the input,
// and decode() refuses bytes after the value. A Reader keeps the first error and ignores all later reads.
//
// The memory of decoded vectors is bounded by the input: before a vector grows, what the growth takes is
// drawn from the allowance of the outermost reader (kDecodeAllowanceFloor plus kDecodeAllowanceFactor
// bytes per input byte), shared by every reader nested in it; overdrawing it fails with
// kAllowanceExceeded.

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <tuple>
#include <type_traits>
#include <vector>

#include "mls/bytes.h"
#include "mls/error.h"

#define MLS_TLS_FIELDS(...)                                   \
  auto tls_fields() { return std::tie(__VA_ARGS__); }         \
  auto tls_fields() const { return std::tie(__VA_ARGS__); }

namespace mls {

inline constexpr std::size_t kMaxVectorLength = (std::size_t{1} << 30) - 1;

/// What a decoded value's vectors may take in memory: 16 MiB, plus 8 bytes for every byte of the input.
/// A blank tree node or an empty proposal reference takes one or two bytes on the wire and hundreds in
/// memory, so without a bound a message would make the decoder allocate hundreds of times its length.
/// Honest values stay within a few times their length (spare capacity and a vector's move to a larger
/// buffer included); the floor covers the sparse trees of groups that shrank, up to some thousands of
/// leaves.
inline constexpr std::size_t kDecodeAllowanceFloor = std::size_t{16} << 20;
inline constexpr std::size_t kDecodeAllowanceFactor = 8;

/// Encodes into a growing buffer. A writer made by for_secrets() is for values that hold keys or secrets:
/// every buffer it outgrows is wiped before it is freed, and so is its last one when the writer goes, so no
/// copy of what it wrote stays in freed memory. Read such a writer's bytes() before it goes; take() hands
/// the buffer over with the duty to wipe it.
class Writer {
 public:
  Writer() = default;
  static Writer for_secrets() {
    Writer w;
    w.wipe_ = true;
    return w;
  }
  Writer(Writer&& other) noexcept : out_(std::move(other.out_)), wipe_(other.wipe_) {}
  Writer& operator=(Writer&&) = delete;
  Writer(const Writer&) = delete;
  ~Writer() {
    if (wipe_) secure_wipe(out_.data(), out_.size());
  }

  /// Makes room for n more bytes at once, for a caller that knows what it will write.
  void reserve(std::size_t n) {
    if (wipe_) {
      room(n);
    } else {
      out_.reserve(out_.size() + n);
    }
  }
  /// The size of the varint length header of a vector of n bytes.
  static constexpr std::size_t length_size(std::size_t n) { return n < 0x40 ? 1 : n < 0x4000 ? 2 : 4; }
  /// Writes that header into out, returning its size.
  static std::size_t length_header(std::size_t n, std::uint8_t out[4]);

  void u8(std::uint8_t v) {
    room(1);
    out_.push_back(v);
  }
  void u16(std::uint16_t v) { put_be(v, 2); }
  void u32(std::uint32_t v) { put_be(v, 4); }
  void u64(std::uint64_t v) { put_be(v, 8); }
  void raw(BytesView b) {
    room(b.size());
    out_.insert(out_.end(), b.begin(), b.end());
  }
  /// Writes the varint length header of a vector of n bytes.
  void length(std::size_t n);
  /// opaque data<V>
  void opaque(BytesView b) {
    length(b.size());
    raw(b);
  }
  /// Starts a vector whose length is known only after its elements are written.
  std::size_t begin_vector() const { return out_.size(); }
  /// Puts the length header in front of everything written since begin_vector.
  void end_vector(std::size_t mark);

  const Bytes& bytes() const& { return out_; }
  Bytes&& take() && { return std::move(out_); }

 private:
  void put_be(std::uint64_t v, int n) {
    room(static_cast<std::size_t>(n));
    for (int i = n - 1; i >= 0; --i) out_.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
  /// Makes room for n more bytes; a writer for secrets moves to a larger buffer itself, wiping the old one.
  void room(std::size_t n) {
    if (wipe_ && out_.capacity() - out_.size() < n) grow_wiped(n);
  }
  void grow_wiped(std::size_t n);
  Bytes out_;
  bool wipe_ = false;
};

class Reader {
 public:
  /// An outermost reader, with the allowance of its input's length.
  explicit Reader(BytesView data)
      : data_(data), own_allowance_(kDecodeAllowanceFloor + kDecodeAllowanceFactor * data.size()) {}

  bool ok() const { return !err_; }
  bool empty() const { return pos_ == data_.size(); }
  std::size_t remaining() const { return data_.size() - pos_; }
  std::optional<Error> error() const { return err_; }
  void fail(Error e) {
    if (!err_) err_ = e;
  }

  std::uint8_t u8() { return static_cast<std::uint8_t>(get_be(1)); }
  std::uint16_t u16() { return static_cast<std::uint16_t>(get_be(2)); }
  std::uint32_t u32() { return static_cast<std::uint32_t>(get_be(4)); }
  std::uint64_t u64() { return get_be(8); }
  /// n raw bytes; an empty view after an error.
  BytesView raw(std::size_t n);
  /// A varint length header, checked for minimal form and the 2^30 - 1 bound.
  std::size_t length_header();
  /// A length header that must also fit in the remaining input.
  std::size_t length();
  /// opaque data<V>
  Bytes opaque() {
    auto b = raw(length());
    return Bytes(b.begin(), b.end());
  }
  /// The body of a vector: a Reader over exactly its bytes, empty after an error, drawing on this
  /// reader's allowance. It must not outlive the outermost reader.
  Reader vector_body() {
    const BytesView body = raw(length());
    return Reader(body, &allowance());
  }
  /// Draws `bytes` from the outermost reader's allowance; fails with kAllowanceExceeded (and takes
  /// nothing) when it would be overdrawn.
  bool take_allowance(std::size_t bytes) {
    if (err_) return false;
    std::size_t& left = allowance();
    if (bytes > left) {
      fail(Error::kAllowanceExceeded);
      return false;
    }
    left -= bytes;
    return true;
  }
  /// Returns to the allowance what a freed buffer had drawn.
  void give_back(std::size_t bytes) { allowance() += bytes; }
  /// Takes the first error of a nested reader.
  void merge(const Reader& inner) {
    if (inner.err_) fail(*inner.err_);
  }
  /// The bytes read so far, from the given position.
  BytesView consumed_since(std::size_t start) const { return data_.subspan(start, pos_ - start); }
  std::size_t position() const { return pos_; }

 private:
  Reader(BytesView data, std::size_t* shared) : data_(data), shared_allowance_(shared) {}
  std::size_t& allowance() { return shared_allowance_ ? *shared_allowance_ : own_allowance_; }
  std::uint64_t get_be(int n);
  BytesView data_;
  std::size_t pos_ = 0;
  std::optional<Error> err_;
  std::size_t own_allowance_ = 0;
  std::size_t* shared_allowance_ = nullptr;  // the outermost reader's, for a nested one
};

/// Makes room for one more element of `v`, paying for the grown buffer from the reader's allowance before
/// it is allocated (the vector doubles, as the standard library would grow it); the old buffer's share
/// comes back once it is gone. So what the vectors hold at any moment, both buffers of a move included,
/// stays within the allowance.
template <class T, class A>
bool make_room(Reader& r, std::vector<T, A>& v) {
  if (v.size() < v.capacity()) return true;
  const std::size_t grown = v.empty() ? 1 : 2 * v.size();
  const std::size_t old = v.capacity() * sizeof(T);
  if (!r.take_allowance(grown * sizeof(T))) return false;
  v.reserve(grown);
  r.give_back(old);
  return true;
}

template <class T>
concept TlsStruct = requires(T t) { t.tls_fields(); };

// --- writing ---
inline void tls_write(Writer& w, std::uint8_t v) { w.u8(v); }
inline void tls_write(Writer& w, std::uint16_t v) { w.u16(v); }
inline void tls_write(Writer& w, std::uint32_t v) { w.u32(v); }
inline void tls_write(Writer& w, std::uint64_t v) { w.u64(v); }
inline void tls_write(Writer& w, const Bytes& v) { w.opaque(v); }
inline void tls_write(Writer& w, const SecretBytes& v) { w.opaque(v); }
template <std::size_t N>
void tls_write(Writer& w, const std::array<std::uint8_t, N>& v) {
  w.raw(v);
}
template <class E>
  requires std::is_enum_v<E>
void tls_write(Writer& w, E v) {
  tls_write(w, static_cast<std::underlying_type_t<E>>(v));
}
template <TlsStruct T>
void tls_write(Writer& w, const T& v);
template <class T>
void tls_write(Writer& w, const std::optional<T>& v);
template <class T>
  requires(!std::is_same_v<T, std::uint8_t>)
void tls_write(Writer& w, const std::vector<T>& v) {
  auto mark = w.begin_vector();
  for (const auto& e : v) tls_write(w, e);
  w.end_vector(mark);
}
template <class T>
void tls_write(Writer& w, const std::optional<T>& v) {
  w.u8(v ? 1 : 0);
  if (v) tls_write(w, *v);
}
template <TlsStruct T>
void tls_write(Writer& w, const T& v) {
  std::apply([&w](const auto&... f) { (tls_write(w, f), ...); }, v.tls_fields());
}

// --- reading ---
inline void tls_read(Reader& r, std::uint8_t& v) { v = r.u8(); }
inline void tls_read(Reader& r, std::uint16_t& v) { v = r.u16(); }
inline void tls_read(Reader& r, std::uint32_t& v) { v = r.u32(); }
inline void tls_read(Reader& r, std::uint64_t& v) { v = r.u64(); }
inline void tls_read(Reader& r, Bytes& v) { v = r.opaque(); }
inline void tls_read(Reader& r, SecretBytes& v) {
  auto b = r.raw(r.length());
  v.assign(b.begin(), b.end());
}
template <std::size_t N>
void tls_read(Reader& r, std::array<std::uint8_t, N>& v) {
  auto b = r.raw(N);
  if (b.size() == N) std::copy(b.begin(), b.end(), v.begin());
}
template <class E>
  requires std::is_enum_v<E>
void tls_read(Reader& r, E& v) {
  std::underlying_type_t<E> raw{};
  tls_read(r, raw);
  v = static_cast<E>(raw);
  if (r.ok() && !tls_valid(v)) r.fail(Error::kInvalidEnumValue);
}
template <TlsStruct T>
void tls_read(Reader& r, T& v);
template <class T>
void tls_read(Reader& r, std::optional<T>& v);
template <class T>
  requires(!std::is_same_v<T, std::uint8_t>)
void tls_read(Reader& r, std::vector<T>& v) {
  v.clear();
  Reader body = r.vector_body();
  while (body.ok() && !body.empty()) {
    if (!make_room(body, v)) break;
    T e{};
    tls_read(body, e);
    if (!body.ok()) break;
    v.push_back(std::move(e));
  }
  r.merge(body);
}
template <class T>
void tls_read(Reader& r, std::optional<T>& v) {
  auto present = r.u8();
  if (!r.ok()) return;
  if (present > 1) return r.fail(Error::kInvalidOptional);
  if (present == 0) {
    v.reset();
    return;
  }
  T e{};
  tls_read(r, e);
  v = std::move(e);
}
template <TlsStruct T>
void tls_read(Reader& r, T& v) {
  std::apply([&r](auto&... f) { (tls_read(r, f), ...); }, v.tls_fields());
}

/// The encoding of a value.
template <class T>
Bytes encode(const T& v) {
  Writer w;
  tls_write(w, v);
  return std::move(w).take();
}

/// The encoding of a value that holds secrets, in wiped memory; no buffer the encoding passed through is
/// left unwiped.
template <class T>
SecretBytes encode_secret(const T& v) {
  Writer w = Writer::for_secrets();
  tls_write(w, v);
  return to_secret(w.bytes());
}

/// Decodes one value that must span the whole input.
template <class T>
Result<T> decode(BytesView data) {
  Reader r(data);
  T v{};
  tls_read(r, v);
  if (!r.ok()) return unexpected(*r.error());
  if (!r.empty()) return unexpected(Error::kTrailingBytes);
  return v;
}

}  // namespace mls
