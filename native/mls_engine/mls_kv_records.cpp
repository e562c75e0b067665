/*
 * Converts between MLS record bytes and the text and byte forms stored as row keys and values,
 * without touching the database. The key forms are built from json_byte_array and joined to a
 * label by storage_key. Values go out through record_value or write_kept_list and come back
 * through the matching readers, which give none for input they can't parse in full.
 */
#include "native/mls_engine/mls_kv_records.h"

#include "json/reader.h"

namespace velnor::native {

namespace {

// The tail every row key ends with.
constexpr std::uint8_t kKeySuffix[] = {0x00, 0x01};
// The first byte of a plain record's binary form, which no JSON text begins with.
constexpr std::uint8_t kBinaryValueMark = 0x00;

// Shared by key_form_group_id and read_hash_ref_form, so what one writes the other can strip
// again.
constexpr std::string_view kVecOpen = "{\"value\":{\"vec\":";
constexpr std::string_view kVecClose = "}}";

KvView text_bytes(std::string_view s) { return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}; }
std::string_view bytes_text(KvView b) { return {reinterpret_cast<const char*>(b.data()), b.size()}; }

/// Reads one array of integers 0..255 at the reader's position, each integer one byte of `out`.
template <class Out>
bool read_byte_array(json::Reader& r, Out& out) {
  if (!r.begin_array()) return false;
  for (;;) {
    auto more = r.next_element();
    if (!more) return false;
    if (!*more) return true;
    auto n = r.read_number();
    if (!n) return false;
    // A negative, fractional or too large number must fail here rather than be cut down to a byte
    // by the cast below.
    auto v = n->to_u64();
    if (!v || *v > 255) return false;
    out.push_back(static_cast<typename Out::value_type>(*v));
  }
}

}  // namespace

std::string json_byte_array(KvView bytes) {
  std::string out;
  // A byte takes at most three digits and a comma, so the buffer never regrows: two bytes of 255
  // reserve 10 and use 9, as [255,255].
  out.reserve(2 + bytes.size() * 4);
  out += '[';
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(bytes[i]);
  }
  out += ']';
  return out;
}

std::optional<KvBytes> read_json_byte_array(KvView json) {
  json::Reader r(bytes_text(json), 1);
  KvBytes out;
  // The array alone isn't enough: finish() refuses text left after it, so [1]2 gives none.
  if (!read_byte_array(r, out) || !r.finish()) return std::nullopt;
  return out;
}

KvBytes record_value(KvView bytes) {
  KvBytes out;
  out.reserve(1 + bytes.size());
  out.push_back(kBinaryValueMark);
  out.insert(out.end(), bytes.begin(), bytes.end());
  return out;
}

std::optional<KvBytes> read_record_value(KvView row) {
  // A row holding just the mark is a record of no bytes, while an empty row falls through to the
  // JSON reader and gives none.
  if (!row.empty() && row.front() == kBinaryValueMark) return KvBytes(row.begin() + 1, row.end());
  return read_json_byte_array(row);
}

std::string key_form_group_id(KvView group_id) {
  std::string out(kVecOpen);
  out += json_byte_array(group_id);
  out += kVecClose;
  return out;
}

std::string key_form_hash_ref(KvView reference) { return key_form_group_id(reference); }

std::string key_form_signature_key(KvView public_key) { return "{\"value\":" + json_byte_array(public_key) + "}"; }

std::string key_form_encryption_key(KvView public_key) {
  return "{\"key\":{\"vec\":" + json_byte_array(public_key) + "}}";
}

std::string key_form_group_proposal(KvView group_id, KvView reference) {
  return "[" + key_form_group_id(group_id) + "," + key_form_hash_ref(reference) + "]";
}

std::string key_form_group_epoch_leaf(KvView group_id, std::uint64_t epoch, std::uint32_t leaf) {
  return key_form_group_id(group_id) + std::to_string(epoch) + std::to_string(leaf);
}

std::string key_form_sender_ratchet(KvView group_id, std::uint64_t epoch, std::uint32_t leaf, bool handshake) {
  return "[" + key_form_group_id(group_id) + "," + std::to_string(epoch) + "," + std::to_string(leaf) +
         (handshake ? ",\"handshake\"]" : ",\"application\"]");
}

std::string key_form_psk_id(KvView psk_id) { return json_byte_array(psk_id); }

// Nothing separates label and key form, but the labels are letters only and every key form starts
// with a brace or bracket, so the border stays clear. Label Tree with group id byte 7 gives 4 + 21
// + 2 = 27 bytes.
KvBytes storage_key(std::string_view label, std::string_view key_form) {
  KvBytes out;
  out.reserve(label.size() + key_form.size() + sizeof kKeySuffix);
  out.insert(out.end(), label.begin(), label.end());
  out.insert(out.end(), key_form.begin(), key_form.end());
  out.insert(out.end(), std::begin(kKeySuffix), std::end(kKeySuffix));
  return out;
}

std::optional<KvBytes> read_hash_ref_form(std::string_view text) {
  // The match is on exact text, so equivalent JSON with added spaces is refused. From
  // {"value":{"vec":[1,2]}} the part [1,2] is left to parse.
  if (text.size() < kVecOpen.size() + kVecClose.size() || !text.starts_with(kVecOpen) || !text.ends_with(kVecClose))
    return std::nullopt;
  text.remove_prefix(kVecOpen.size());
  text.remove_suffix(kVecClose.size());
  return read_json_byte_array(text_bytes(text));
}

// Each inner array holds the character codes of one element's JSON text: [[91,49,93]] gives the
// single string [1]. One bad element fails the whole list, and [] gives an empty one.
std::optional<std::vector<std::string>> read_kept_list(KvView row) {
  json::Reader r(bytes_text(row), 2);
  std::vector<std::string> out;
  if (!r.begin_array()) return std::nullopt;
  for (;;) {
    auto more = r.next_element();
    if (!more) return std::nullopt;
    if (!*more) break;
    std::string element;
    if (!read_byte_array(r, element)) return std::nullopt;
    out.push_back(std::move(element));
  }
  if (!r.finish()) return std::nullopt;
  return out;
}

std::string write_kept_list(const std::vector<std::string>& elements) {
  std::string out = "[";
  for (std::size_t i = 0; i < elements.size(); ++i) {
    if (i) out += ',';
    out += json_byte_array(text_bytes(elements[i]));
  }
  out += ']';
  return out;
}

}  // namespace velnor::native
