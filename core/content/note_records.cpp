/*
 * Reads, writes and checks the records inside note events, without applying them to a note's text.
 * Both decode overloads and read_note_ops go through decode_op, which parses a whole value, picks
 * the variant by its tag and then converts it; they differ in the tag forms they accept. Reading
 * settles form and types alone: limits on characters, lengths and counts sit in the soundness
 * functions, which must be called separately on what was read.
 */
#include "core/content/note_records.h"

#include "base/text.h"

namespace velnor {
namespace {

constexpr std::size_t kMaxSiteChars = 16;
constexpr std::size_t kMaxInsertChars = 8192;
constexpr std::uint32_t kMaxDeleteChars = 64000;
constexpr std::size_t kMaxFileRefChars = 32;
constexpr std::size_t kMaxNoteFileNameChars = 200;

constexpr bool is_lower_alnum(char ch) noexcept { return (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'); }

bool is_lower_alnum_text(std::string_view s, std::size_t max_chars) noexcept {
  if (s.empty() || s.size() > max_chars) return false;
  for (char ch : s) {
    if (!is_lower_alnum(ch)) return false;
  }
  return true;
}

// Events in message content also take the integers 0 (insert) and 1 (delete) as tags; the interface's
// operation lists name their tags only as texts.
enum class TagForms : bool { TextOnly, TextOrIndex };

// The operation is first parsed into a generic value because its tag may stand after other keys,
// so the variant is unknown until all of it is read. `op` is assigned only after the conversion
// succeeds and keeps its old content on failure.
template <class Src>
Result<void, json::Error> decode_op(Src& s, NoteOp& op, TagForms forms) {
  json::Value v;
  if (auto r = json::decode(s, v); !r) return r;
  const json::Value* tag = content_json::find_tag(v, "k");
  bool insert = false;
  if (tag != nullptr && tag->is_string() && (tag->as_string() == "i" || tag->as_string() == "d")) {
    insert = tag->as_string() == "i";
  } else if (forms == TagForms::TextOrIndex && tag != nullptr && tag->is_number() && tag->as_number().to_u64() &&
             *tag->as_number().to_u64() <= 1) {
    // Index 0 gives Insert and 1 gives Delete, the order of the alternatives in NoteOp::kind; 2
    // fails the test above and ends as an invalid tag.
    insert = *tag->as_number().to_u64() == 0;
  } else {
    return unexpected(s.error_here("invalid note operation tag"));
  }
  if (insert) {
    auto ins = json::from_value<NoteOp::Insert>(v);
    if (!ins) return unexpected(std::move(ins).error());
    op.kind = std::move(*ins);
  } else {
    auto del = json::from_value<NoteOp::Delete>(v);
    if (!del) return unexpected(std::move(del).error());
    op.kind = std::move(*del);
  }
  return {};
}

}  // namespace

Result<void, json::Error> decode(json::Reader& s, NoteOp& op) { return decode_op(s, op, TagForms::TextOrIndex); }
Result<void, json::Error> decode(json::ValueReader& s, NoteOp& op) {
  return decode_op(s, op, TagForms::TextOrIndex);
}

void encode(json::Writer& w, const NoteOp& op) {
  std::visit([&](const auto& v) { json::encode(w, v); }, op.kind);
}

Result<std::vector<NoteOp>, json::Error> read_note_ops(std::string_view text) {
  json::Reader r(text, json::kRecordMaxDepth);
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != json::Type::Array) return unexpected(json::type_error(r, "a sequence"));
  if (auto b = r.begin_array(); !b) return unexpected(std::move(b).error());
  std::vector<NoteOp> ops;
  for (;;) {
    auto more = r.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) break;
    NoteOp op;
    if (auto d = decode_op(r, op, TagForms::TextOnly); !d) return unexpected(std::move(d).error());
    ops.push_back(std::move(op));
  }
  // Refuses leftovers after the closing bracket; without this, `[] x` would be taken for an empty
  // list.
  if (auto e = r.finish(); !e) return unexpected(std::move(e).error());
  return ops;
}

Result<NoteState, json::Error> read_note_state(std::string_view text) {
  return json::from_text<NoteState>(text, json::kRecordMaxDepth);
}

bool is_site_text(std::string_view s) noexcept { return is_lower_alnum_text(s, kMaxSiteChars); }

bool is_char_reference(std::string_view s) noexcept {
  // Split at the first dot, "ab.12" gives the site "ab" and the digits "12". "ab.1.2" fails, since
  // its second dot falls among the digits. The digits are not converted here, so counters too big
  // for 64 bits pass.
  const std::size_t dot = s.find('.');
  if (dot == std::string_view::npos || !is_site_text(s.substr(0, dot))) return false;
  const std::string_view digits = s.substr(dot + 1);
  if (digits.empty()) return false;
  for (char ch : digits) {
    if (ch < '0' || ch > '9') return false;
  }
  return true;
}

bool note_op_is_sound(const NoteOp& op) noexcept {
  if (const auto* ins = std::get_if<NoteOp::Insert>(&op.kind)) {
    if (!is_site_text(ins->s)) return false;
    if (!ins->a.empty() && !is_char_reference(ins->a)) return false;
    const std::size_t chars = count_scalars(ins->x);
    return chars >= 1 && chars <= kMaxInsertChars;
  }
  // Delete is the only alternative left here. With a third one in the variant, std::get could
  // throw inside this noexcept function and end the program.
  const auto& del = std::get<NoteOp::Delete>(op.kind);
  return is_site_text(del.s) && del.n >= 1 && del.n <= kMaxDeleteChars;
}

bool note_run_is_sound(const NoteRun& run) noexcept { return is_site_text(run.s) && run.n >= 1; }

bool note_file_is_sound(const NoteFile& file) noexcept {
  return is_lower_alnum_text(file.ref, kMaxFileRefChars) && !is_blank(file.name) &&
         count_scalars(file.name) <= kMaxNoteFileNameChars && file.att.is_object();
}

}  // namespace velnor
