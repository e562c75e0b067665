/*
 * Turns the power cut's journal records into bytes and back. The encoder builds a record as one
 * string; the reader loads the whole file and walks it with a cursor until a field no longer fits
 * in what is left. Both sides let the kind decide which fields follow the path, so a change to
 * order or width must be made in both.
 */
#include "testing/crash/power_cut_journal.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string_view>

namespace velnor::crash {

namespace {

// Lowest byte first on any machine: 512 in two bytes is 00 02. Higher bits are dropped, so a path
// or image must stay below 65536 bytes.
void put_number(std::string& out, std::uint64_t n, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((n >> (8 * i)) & 0xff));
}

/// Reads the journal's bytes in order; false once they run out.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : rest_(bytes) {}
  bool number(std::uint64_t& out, int bytes) {
    if (rest_.size() < static_cast<std::size_t>(bytes)) return false;
    out = 0;
    // Without the unsigned cast, a byte from 0x80 up could widen as a negative number and set all
    // the higher bits.
    for (int i = 0; i < bytes; ++i) out |= std::uint64_t{static_cast<unsigned char>(rest_[i])} << (8 * i);
    rest_.remove_prefix(static_cast<std::size_t>(bytes));
    return true;
  }
  bool text(std::string& out) {
    std::uint64_t n = 0;
    if (!number(n, 2) || rest_.size() < n) return false;
    out.assign(rest_.substr(0, n));
    rest_.remove_prefix(n);
    return true;
  }
  bool kind(char& out) {
    if (rest_.empty()) return false;
    out = rest_.front();
    rest_.remove_prefix(1);
    return true;
  }

 private:
  std::string_view rest_;
};

}  // namespace

std::string encode_journal_record(const JournalRecord& r) {
  std::string out(1, r.kind);
  put_number(out, r.path.size(), 2);
  out += r.path;
  if (r.kind == 'D') return out;
  put_number(out, r.number, 8);
  if (r.kind != 'P') return out;
  put_number(out, r.bytes.size(), 2);
  out += r.bytes;
  return out;
}

std::vector<JournalRecord> read_journal(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("the power cut's journal cannot be read: " + path.string());
  const std::string bytes{std::istreambuf_iterator<char>(in), {}};
  std::vector<JournalRecord> out;
  Cursor c(bytes);
  for (;;) {
    JournalRecord r;
    // A failed read may have consumed part of a record, so the loop ends here and never resumes.
    if (!c.kind(r.kind) || !c.text(r.path)) break;
    if (r.kind != 'Z' && r.kind != 'P' && r.kind != 'S' && r.kind != 'D')
      throw std::runtime_error("the power cut's journal holds a record of no known kind");
    if (r.kind != 'D' && !c.number(r.number, 8)) break;
    if (r.kind == 'P' && !c.text(r.bytes)) break;
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace velnor::crash
