#pragma once
// The generic protobuf codec: decoding and encoding of any message whose table is in proto/schema.h.
// Internal to the protocol module and its tests; callers use decode_stream_frame and encode_client_frame
// (the client's direction) or decode_client_frame and encode_stream_frame (the server's).
//
// Decoding follows proto3 with these rules, which decide which frames are dropped:
// - a varint has at most ten bytes and a tenth byte above 1 is an overflow ("invalid varint");
// - a key above 32 bits, a wire type of 6 or 7 and field number 0 fail, checked in that order;
// - every known field accepts exactly one wire type; map fields read their entry as length-delimited
//   whatever the key says;
// - a string must be UTF-8; bytes are taken as they are; 32-bit integers keep the low 32 bits;
// - entering a nested message, a map entry or a map's message value spends one level of the recursion
//   budget and needs a budget above 0; skipping an unknown field needs a budget above 0 too, and each
//   field inside a skipped group spends one more level;
// - unknown fields are skipped and dropped;
// - reads are bounded by the end of the whole frame, and a nested message must end exactly at its declared
//   length ("delimited length exceeded" when its last field runs past it);
// - the memory of decoded lists is bounded by the frame's length: before a repeated field's list grows or
//   a map takes an entry, what that takes is drawn from the frame's allowance (kListAllowanceFloor plus
//   kListAllowanceFactor bytes per byte of the frame), and a frame that would exceed it fails with
//   "memory allowance exceeded".
// A failing known field appends its (message, field) pair to the error on the way out.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <span>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/text.h"
#include "proto/decode_error.h"
#include "proto/message_lists.h"
#include "proto/schema.h"

namespace velnor::proto::codec {

enum class WireType : std::uint8_t {
  Varint = 0,
  SixtyFourBit = 1,
  LengthDelimited = 2,
  StartGroup = 3,
  EndGroup = 4,
  ThirtyTwoBit = 5,
};

/// The name of a wire type as the decode errors spell it.
std::string_view wire_type_name(WireType wt) noexcept;

/// The budget of nesting levels a frame is decoded with.
inline constexpr std::uint32_t kRecursionBudget = 100;

/// The memory a frame's lists may take: 4 MiB, plus 32 bytes for every byte of the frame (at most about
/// 260 MiB for the largest message the link takes). An empty entry takes two bytes on the wire and up to
/// several hundred in memory, so a frame of empty entries would otherwise make the decoder allocate
/// hundreds of times its length; honest entries carry their ids, texts and times and stay within a
/// tenth, a list's spare capacity and its move to a larger buffer included.
inline constexpr std::size_t kListAllowanceFloor = std::size_t{4} << 20;
inline constexpr std::size_t kListAllowanceFactor = 32;

/// What a decoded map spends on each entry besides the entry itself (the tree node's links and colour).
inline constexpr std::size_t kMapNodeOverhead = 32;

/// A cursor over the bytes of one frame. `err` receives the description of the first failure;
/// `allowance` is what the frame's lists may still take in memory (see reader_over); `limit` is the end of
/// the innermost message being decoded (the frame's end at the top), where a list's remaining elements
/// are counted before its buffer is sized.
struct Reader {
  const std::uint8_t* p;
  const std::uint8_t* end;
  ProtoDecodeError* err;
  std::size_t allowance = 0;
  const std::uint8_t* limit = end;
  std::size_t remaining() const noexcept { return static_cast<std::size_t>(end - p); }
};

/// A reader over a whole frame, with the allowance of its length.
inline Reader reader_over(std::span<const std::uint8_t> bytes, ProtoDecodeError& err) {
  return Reader{bytes.data(), bytes.data() + bytes.size(), &err,
                kListAllowanceFloor + kListAllowanceFactor * bytes.size(), bytes.data() + bytes.size()};
}

// ---- primitives (proto/codec.cpp) ----

bool fail(Reader& r, std::string_view description);
bool fail_wire_type(Reader& r, WireType found, WireType expected);
bool read_varint_slow(Reader& r, std::uint64_t& out);

[[gnu::always_inline]] inline bool read_varint(Reader& r, std::uint64_t& out) {
  if (r.p < r.end && *r.p < 0x80) {
    out = *r.p++;
    return true;
  }
  return read_varint_slow(r, out);
}

bool read_key_slow(Reader& r, std::uint32_t& number, WireType& wt);

/// Reads a field key and checks it: above 32 bits, then wire type 6 or 7, then field number 0. Keys of
/// one or two bytes (field numbers below 2048) are read here; longer ones and every failure out of line.
inline bool read_key(Reader& r, std::uint32_t& number, WireType& wt) {
  if (r.remaining() >= 2) {
    std::uint32_t key = r.p[0];
    std::size_t n = 1;
    if (key >= 0x80) {
      if (r.p[1] >= 0x80) return read_key_slow(r, number, wt);
      key = (key & 0x7F) | (static_cast<std::uint32_t>(r.p[1]) << 7);
      n = 2;
    }
    if ((key & 7) <= 5 && key >= 8) {
      number = key >> 3;
      wt = static_cast<WireType>(key & 7);
      r.p += n;
      return true;
    }
  }
  return read_key_slow(r, number, wt);
}

/// How many occurrences of field `number` the innermost message holds from the one whose key was just
/// read up to its end (`r.limit`), that one included; counting stops early, at what it has seen, where
/// the bytes would not decode or a group begins.
std::size_t count_occurrences(const Reader& r, std::uint32_t number) noexcept;

/// Skips the value of an undefined field of wire type `wt` (groups up to their own end-group key).
bool skip_field(WireType wt, std::uint32_t number, Reader& r, std::uint32_t depth);

/// Reads a length prefix that must fit in what is left of the frame.
[[gnu::always_inline]] inline bool read_length(Reader& r, std::size_t& len) {
  std::uint64_t v;
  if (!read_varint(r, v)) return false;
  if (v > r.remaining()) return fail(r, "buffer underflow");
  len = static_cast<std::size_t>(v);
  return true;
}

/// Draws `bytes` from the frame's allowance; "memory allowance exceeded" once it would be overdrawn.
inline bool take_allowance(Reader& r, std::size_t bytes) {
  if (bytes > r.allowance) return fail(r, "memory allowance exceeded");
  r.allowance -= bytes;
  return true;
}

/// Makes room for one more element of `list`, field `number` of the innermost message, paying for the
/// grown buffer from the allowance before it is allocated; the old buffer's share comes back once it is
/// gone. So what the lists hold at any moment, both buffers of a move included, stays within the
/// allowance. A full list is sized for every element still ahead in its message, and at least doubles,
/// so a list is usually allocated once and its elements never moved.
template <class T>
bool make_room(Reader& r, std::vector<T>& list, std::uint32_t number) {
  if (list.size() < list.capacity()) return true;
  const std::size_t counted = list.size() + count_occurrences(r, number);
  const std::size_t doubled = list.empty() ? 1 : 2 * list.size();
  const std::size_t grown = counted > doubled ? counted : doubled;
  const std::size_t old = list.capacity() * sizeof(T);
  if (!take_allowance(r, grown * sizeof(T))) return false;
  list.reserve(grown);
  r.allowance += old;
  return true;
}

inline bool push_context(Reader& r, std::string_view message, std::string_view field) {
  r.err->context.push_back({message, field});
  return false;
}

// ---- traits ----

template <class T>
struct is_vector : std::false_type {};
template <class T>
struct is_vector<std::vector<T>> : std::true_type {};
template <class T>
struct is_optional : std::false_type {};
template <class T>
struct is_optional<std::optional<T>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class V>
struct is_map<std::map<std::string, V>> : std::true_type {};
template <class T>
struct is_oneof : std::false_type {};
template <class T, class V>
struct is_oneof<schema::Oneof<T, V>> : std::true_type {};

template <class T>
constexpr bool is_integer_v = std::is_same_v<T, std::int32_t> || std::is_same_v<T, std::uint32_t> ||
                              std::is_same_v<T, std::int64_t> || std::is_same_v<T, std::uint64_t>;

template <class T>
constexpr bool adds_context() {
  if constexpr (requires { schema::Fields<T>::adds_context; }) {
    return schema::Fields<T>::adds_context;
  } else {
    return true;
  }
}

// ---- entry points, instantiated once per message in proto/instances_*.cpp ----

/// Decodes one field of `msg` with the row that owns `number`, or skips it when no row does (the
/// `*_merge_field` decoders).
template <class T>
bool merge_field(T& msg, std::uint32_t number, WireType wt, Reader& r, std::uint32_t depth);

/// The key loop over a length-prefixed message (the `*_merge_loop` readers); the caller has already spent
/// the level of the budget that the message costs.
template <class T>
bool merge_loop(T& msg, Reader& r, std::uint32_t depth);

/// The length of `msg`'s fields as write_fields writes them.
template <class T>
std::size_t encoded_size(const T& msg);

/// Writes `msg`'s fields in ascending number; the caller has room for encoded_size(msg) bytes.
template <class T>
std::uint8_t* write_fields(const T& msg, std::uint8_t* p);

#define VELNOR_PROTO_DECODE_DECL(T)                                                                  \
  extern template bool merge_field<T>(T&, std::uint32_t, WireType, Reader&, std::uint32_t);          \
  extern template bool merge_loop<T>(T&, Reader&, std::uint32_t);
#define VELNOR_PROTO_ENCODE_DECL(T)                                   \
  extern template std::size_t encoded_size<T>(const T&);              \
  extern template std::uint8_t* write_fields<T>(const T&, std::uint8_t*);
#define VELNOR_PROTO_CODEC_DECL(T) VELNOR_PROTO_DECODE_DECL(T) VELNOR_PROTO_ENCODE_DECL(T)

VELNOR_PROTO_SERVER_MESSAGES(VELNOR_PROTO_CODEC_DECL)
VELNOR_PROTO_REQUEST_BODIES(VELNOR_PROTO_CODEC_DECL)
VELNOR_PROTO_CODEC_DECL(StreamFrame)
VELNOR_PROTO_CODEC_DECL(ClientFrame)
VELNOR_PROTO_DECODE_DECL(schema::MapEntry<std::string>)
VELNOR_PROTO_DECODE_DECL(schema::MapEntry<UserProfile>)

/// The key loop over a whole buffer (a frame).
template <class T>
bool merge_top(T& msg, Reader& r, std::uint32_t depth) {
  while (r.p < r.end) {
    std::uint32_t number;
    WireType wt;
    if (!read_key(r, number, wt)) return false;
    if (!merge_field(msg, number, wt, r, depth)) return false;
  }
  return true;
}

/// Decodes a whole buffer as message T with the frame's budget (tests and tools; frames go through
/// decode_stream_frame).
template <class T>
bool decode(std::span<const std::uint8_t> bytes, T& msg, ProtoDecodeError& err) {
  Reader r = reader_over(bytes, err);
  return merge_top(msg, r, kRecursionBudget);
}

/// The encoding of a whole message, in a vector sized once.
template <class T>
std::vector<std::uint8_t> encode(const T& msg) {
  std::vector<std::uint8_t> out(encoded_size(msg));
  write_fields(msg, out.data());
  return out;
}

}  // namespace velnor::proto::codec
