// The search index of the stored messages (message_search.h): building and updating a conversation's
// entries, keeping them exact through removals, and the search itself.

#include "native/sqlcipher/message_search.h"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <span>
#include <tuple>
#include <unordered_map>
#include <utility>

#include "base/text.h"
#include "core/message_authorship.h"
#include "core/message_filters.h"
#include "decorations/text_match.h"
#include "native/sqlcipher/message_queries.h"
#include "native/sqlcipher/rows.h"
#include "native/sqlcipher/statement.h"

namespace velnor::native {

const char* const kSearchSchemaScript = R"sql(
CREATE TABLE IF NOT EXISTS search_conv (
  conv TEXT PRIMARY KEY,
  num INTEGER NOT NULL UNIQUE,
  indexed_below INTEGER NOT NULL,
  fresh INTEGER NOT NULL
);
CREATE VIRTUAL TABLE IF NOT EXISTS message_search USING fts5(
  folded, tokenize = 'trigram case_sensitive 1', detail = none, columnsize = 0
);
CREATE TRIGGER IF NOT EXISTS search_conv_stale AFTER INSERT ON message
  WHEN EXISTS (SELECT 1 FROM search_conv WHERE conv = NEW.conv AND fresh = 1)
BEGIN
  UPDATE search_conv SET fresh = 0 WHERE conv = NEW.conv;
END;
)sql";

namespace {

// An entry's rowid: the conversation's number above the record's idx, which takes the low 40 bits (a
// conversation reaches that many records after a trillion messages).
constexpr int kSearchIdxBits = 40;
constexpr std::int64_t kIdxMask = (std::int64_t{1} << kSearchIdxBits) - 1;
// The most candidates the whole index is asked for at once. A needle with fewer is found in one query and
// its candidates checked in the conversations' order; one with more is common, and each conversation is
// asked in turn, its candidates checked as they come, until the results are full.
constexpr std::int64_t kWholeIndexCandidates = 500;
// The most trigrams of a needle the index is asked for: more narrow the candidates no further worth the
// reading.
constexpr std::size_t kNeedleTrigrams = 32;
// The trigram table tokenizes by characters: a needle of fewer has no trigram to look up.
constexpr std::size_t kTrigramChars = 3;

constexpr std::string_view kConvEntry = "SELECT num, indexed_below, fresh FROM search_conv WHERE conv = ?1";
constexpr std::string_view kNextNum = "SELECT COALESCE(MAX(num), 0) + 1 FROM search_conv";
constexpr std::string_view kAddConv =
    "INSERT INTO search_conv (conv, num, indexed_below, fresh) VALUES (?1, ?2, ?3, 1)";
constexpr std::string_view kSetFresh = "UPDATE search_conv SET indexed_below = ?2, fresh = 1 WHERE conv = ?1";
constexpr std::string_view kLowerIndexedBelow =
    "UPDATE search_conv SET indexed_below = MIN(indexed_below,"
    " (SELECT COALESCE(MAX(idx), -1) + 1 FROM message WHERE conv = ?1)) WHERE conv = ?1";
constexpr std::string_view kNextIdx = "SELECT COALESCE(MAX(idx), -1) + 1 FROM message WHERE conv = ?1";
constexpr std::string_view kPutEntry = "INSERT OR REPLACE INTO message_search (rowid, folded) VALUES (?1, ?2)";
constexpr std::string_view kDropEntry = "DELETE FROM message_search WHERE rowid = ?1";
constexpr std::string_view kEntryText = "SELECT folded FROM message_search WHERE rowid = ?1";
constexpr std::string_view kMatchWhole =
    "SELECT rowid FROM message_search WHERE message_search MATCH ?1 ORDER BY rowid LIMIT ?2";
constexpr std::string_view kMatchRange =
    "SELECT rowid, folded FROM message_search WHERE message_search MATCH ?1 AND rowid BETWEEN ?2 AND ?3"
    " ORDER BY rowid";
constexpr std::string_view kScanRange =
    "SELECT rowid, folded FROM message_search WHERE rowid BETWEEN ?1 AND ?2 ORDER BY rowid";
// The records that will expire, of every conversation (the sweep before a search took those due).
// The message columns (rows.h), then the conversation as column 27.
const std::string kExpiring = "SELECT " + std::string(kMessageColumns) +
                              ", conv FROM message INDEXED BY message_expiry WHERE expire_at IS NOT NULL";
// Dropping the whole index frees its pages, which the database overwrites (secure_delete): nothing of a
// forgotten conversation stays in it, as deleting its entries one by one would leave their trigrams in
// the older segments.
constexpr const char* kDropIndex = "DROP TABLE IF EXISTS message_search; DELETE FROM search_conv;";

struct ConvEntry {
  std::int64_t num = 0;
  std::int64_t indexed_below = 0;  // the records below this idx are folded into the entries
  bool fresh = false;              // no record was stored in the conversation since (search_conv_stale)
};

std::int64_t entry_key(std::int64_t num, std::int64_t idx) { return (num << kSearchIdxBits) | (idx & kIdxMask); }
std::int64_t first_key(std::int64_t num) { return num << kSearchIdxBits; }
std::int64_t last_key(std::int64_t num) { return (num << kSearchIdxBits) | kIdxMask; }

CoreResult<std::optional<ConvEntry>> conv_entry(sqlite3* c, const std::string& conv) {
  CoreResult<Statement> st = Statement::prepare(c, kConvEntry);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, conv);
  return first_row(*st, [](RowReader& r) { return ConvEntry{r.int64(0), r.int64(1), r.boolean(2)}; });
}

CoreResult<std::int64_t> single_int(sqlite3* c, std::string_view sql, const std::string* text) {
  CoreResult<Statement> st = Statement::prepare(c, sql);
  if (!st) return unexpected(std::move(st).error());
  if (text != nullptr) st->bind_text(1, *text);
  auto v = first_row(*st, int64_column);
  if (!v) return unexpected(std::move(v).error());
  return v->value_or(0);
}

CoreResult<void> run_with_text_and_int(sqlite3* c, std::string_view sql, const std::string& text, std::int64_t n) {
  CoreResult<Statement> st = Statement::prepare(c, sql);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, text).bind_int64(2, n);
  return st->run();
}

/// Stores `text`, a search text, as the entry `key`.
CoreResult<void> put_entry(sqlite3* c, std::int64_t key, const std::string& text) {
  CoreResult<Statement> st = Statement::prepare(c, kPutEntry);
  if (!st) return unexpected(std::move(st).error());
  st->bind_int64(1, key).bind_text(2, text);
  return st->run();
}

CoreResult<void> drop_entry(sqlite3* c, std::int64_t key) {
  CoreResult<Statement> st = Statement::prepare(c, kDropEntry);
  if (!st) return unexpected(std::move(st).error());
  st->bind_int64(1, key);
  return st->run();
}

/// Whether a visible message gets an entry: only when nothing it shows will expire, neither its record nor
/// the latest edit whose body it shows. What expires is searched where it is stored (expiring_candidates),
/// so that every text the index ever held, in a live entry or in the trigrams a replaced one leaves in
/// older segments, is the body of a record that stays stored as long: an expiry takes nothing from the
/// index, and removing an entry (its message edited or deleted) leaves nothing the message table does not
/// hold itself.
bool lasting(const WireMessage& m, const WireMessage* latest_edit) {
  return !m.expire_at && !(latest_edit != nullptr && latest_edit->expire_at);
}

/// The folded state of the messages of `conv` with the id `id`: their records, and the edits and deletions
/// that name the id, whether they apply or not (message_authorship.h decides for each record).
struct FoldedId {
  std::string_view conv;
  std::vector<StoredMessage> records;
  std::vector<WireMessage> edits;
  std::vector<WireMessage> deletions;

  /// The latest edit that applies to `m`, or null.
  const WireMessage* latest_edit(const WireMessage& m) const { return latest_applied_edit(m, edits); }

  /// The search text a visible record shows, or none when it shows nothing.
  std::optional<std::string> shown(const WireMessage& m) const {
    if (!is_visible_message(m) || deleted_by_any(conv, m, deletions)) return std::nullopt;
    const WireMessage* edit = latest_edit(m);
    return search_text(edit != nullptr ? edit->body : m.body);
  }
};

CoreResult<FoldedId> folded_id(sqlite3* c, const std::string& conv, const std::string& id) {
  FoldedId f;
  f.conv = conv;
  auto records = stored_with_id(c, conv, id);
  if (!records) return unexpected(std::move(records).error());
  f.records = std::move(*records);
  if (f.records.empty()) return f;
  auto deletions = deletions_of(c, conv, id);
  if (!deletions) return unexpected(std::move(deletions).error());
  f.deletions = std::move(*deletions);
  auto edits = edits_of(c, conv, id);
  if (!edits) return unexpected(std::move(edits).error());
  f.edits = std::move(*edits);
  return f;
}

/// Makes the entries of the records of `conv` with the id `id` what the folded history says of them: the
/// search text of the latest applying edit's body (or their own) for each visible, lasting one while no
/// applying deletion names it, none otherwise.
CoreResult<void> refold(sqlite3* c, const std::string& conv, std::int64_t num, const std::string& id) {
  auto f = folded_id(c, conv, id);
  if (!f) return unexpected(std::move(f).error());
  for (const StoredMessage& r : f->records) {
    const std::int64_t key = entry_key(num, r.idx);
    std::optional<std::string> text = f->shown(r.message);
    CoreResult<void> done =
        (text && lasting(r.message, f->latest_edit(r.message))) ? put_entry(c, key, *text) : drop_entry(c, key);
    if (!done) return done;
  }
  return {};
}

/// The entries of a conversation new to the index, from the whole history folded in memory, as the
/// folded timeline reads it.
CoreResult<void> build_entries(sqlite3* c, const std::string& conv, std::int64_t num) {
  auto records = stored_from(c, conv, 0);
  if (!records) return unexpected(std::move(records).error());
  HistoryActions actions(conv);
  for (const StoredMessage& r : *records) actions.add(r.message);
  for (const StoredMessage& r : *records) {
    const WireMessage& m = r.message;
    if (!is_visible_message(m) || actions.deleted(m)) continue;
    const WireMessage* latest = actions.latest_edit(m);
    if (!lasting(m, latest)) continue;
    CoreResult<void> put = put_entry(c, entry_key(num, r.idx), search_text(latest ? latest->body : m.body));
    if (!put) return put;
  }
  return {};
}

/// Folds into the index the records of `conv` stored since it was last brought up to date.
CoreResult<void> add_new_records(sqlite3* c, const std::string& conv, const ConvEntry& entry) {
  auto records = stored_from(c, conv, entry.indexed_below);
  if (!records) return unexpected(std::move(records).error());
  std::set<std::string> touched;  // the ids whose entries the new records change
  for (const StoredMessage& r : *records) {
    const WireMessage& m = r.message;
    if (is_visible_message(m)) touched.insert(m.id);
    if (m.edit_target) touched.insert(*m.edit_target);
    if (m.delete_target) touched.insert(*m.delete_target);
  }
  for (const std::string& id : touched) {
    if (CoreResult<void> r = refold(c, conv, entry.num, id); !r) return r;
  }
  return {};
}

/// The conversation's number in the index, its entries brought up to date first (made, for a
/// conversation the index does not hold yet). A conversation in which nothing was stored since it was last
/// brought up to date (its entry fresh) is taken as it is, nothing of its history read.
CoreResult<std::int64_t> caught_up(sqlite3* c, const std::string& conv, const std::optional<ConvEntry>& entry) {
  if (entry && entry->fresh) return entry->num;
  auto next_idx = single_int(c, kNextIdx, &conv);
  if (!next_idx) return unexpected(std::move(next_idx).error());

  CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
  if (!tx) return unexpected(std::move(tx).error());
  std::int64_t num = 0;
  if (entry) {
    num = entry->num;
    if (entry->indexed_below < *next_idx) {
      if (CoreResult<void> r = add_new_records(c, conv, *entry); !r) return unexpected(std::move(r).error());
    }
    if (CoreResult<void> r = run_with_text_and_int(c, kSetFresh, conv, std::max(entry->indexed_below, *next_idx)); !r)
      return unexpected(std::move(r).error());
  } else {
    auto next_num = single_int(c, kNextNum, nullptr);
    if (!next_num) return unexpected(std::move(next_num).error());
    num = *next_num;
    if (CoreResult<void> r = build_entries(c, conv, num); !r) return unexpected(std::move(r).error());
    CoreResult<Statement> st = Statement::prepare(c, kAddConv);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv).bind_int64(2, num).bind_int64(3, *next_idx);
    if (CoreResult<void> r = st->run(); !r) return unexpected(std::move(r).error());
  }
  if (CoreResult<void> r = tx->commit(); !r) return unexpected(std::move(r).error());
  return num;
}

/// caught_up() of every conversation of `convs` that can be read, in order, each once.
std::vector<std::pair<const std::string*, std::int64_t>> caught_up_all(sqlite3* c,
                                                                       const std::vector<std::string>& convs) {
  std::vector<std::pair<const std::string*, std::int64_t>> out;
  std::set<std::int64_t> seen;
  for (const std::string& conv : convs) {
    auto entry = conv_entry(c, conv);
    if (!entry) continue;  // a conversation whose records cannot be read is left out
    auto num = caught_up(c, conv, *entry);
    if (!num) continue;
    if (seen.insert(*num).second) out.emplace_back(&conv, *num);
  }
  return out;
}

/// Whether the index can narrow the search for `needle`: a well-formed text of at least three characters
/// without NUL (the trigram tokenizer skips NUL characters, so a needle holding one has pieces no entry
/// lists).
bool indexable(std::string_view needle) {
  if (!is_valid_utf8(needle) || needle.find('\0') != std::string_view::npos) return false;
  std::size_t chars = 0;
  for (const char ch : needle) chars += (static_cast<unsigned char>(ch) & 0xC0) != 0x80 ? 1 : 0;
  return chars >= kTrigramChars;
}

/// The FTS5 query asking for every entry that holds each of the needle's first kNeedleTrigrams distinct
/// three-character pieces: each piece a quoted string (a quote doubled), joined by AND, as detail=none
/// allows. `needle` is indexable().
std::string trigram_query(std::string_view needle) {
  std::vector<std::size_t> starts;  // the byte offset of each character
  for (std::size_t i = 0; i < needle.size(); ++i)
    if ((static_cast<unsigned char>(needle[i]) & 0xC0) != 0x80) starts.push_back(i);
  starts.push_back(needle.size());
  std::set<std::string_view> seen;
  std::string query;
  for (std::size_t i = 0; i + kTrigramChars < starts.size() && seen.size() < kNeedleTrigrams; ++i) {
    const std::string_view piece = needle.substr(starts[i], starts[i + kTrigramChars] - starts[i]);
    if (!seen.insert(piece).second) continue;
    if (!query.empty()) query += " AND ";
    query += '"';
    for (const char ch : piece) {
      if (ch == '"') query += '"';
      query += ch;
    }
    query += '"';
  }
  return query;
}

/// One conversation to search, in the order asked.
struct SearchedConv {
  const std::string* conv;
  std::int64_t num;
};

/// Collects the hits of one search: each candidate entry checked against the substring rule, and the
/// record of each hit read from the message table.
class HitCollector {
 public:
  HitCollector(sqlite3* c, const std::string& needle, std::uint32_t limit) : c_(c), needle_(needle), limit_(limit) {}

  bool full() const { return hits_.size() >= limit_; }

  /// Adds the record behind `key` when `text`, its entry, holds the needle.
  CoreResult<void> check(const std::string& conv, std::int64_t key, std::string_view text) {
    if (find_text(text, needle_) == std::string_view::npos) return {};
    auto stored = stored_at(c_, conv, key & kIdxMask);
    if (!stored) return unexpected(std::move(stored).error());
    if (*stored) hits_.push_back(StoredHit{conv, std::move(**stored)});
    return {};
  }

  /// check() of the entry `key`, its text read from the index.
  CoreResult<void> check_entry(const std::string& conv, std::int64_t key) {
    CoreResult<Statement> st = Statement::prepare(c_, kEntryText);
    if (!st) return unexpected(std::move(st).error());
    st->bind_int64(1, key);
    auto text = first_row(*st, text_column);
    if (!text) return unexpected(std::move(text).error());
    if (!*text) return {};
    return check(conv, key, **text);
  }

  std::vector<StoredHit> take() { return std::move(hits_); }

 private:
  static std::string text_column(RowReader& r) { return r.text(0); }

  sqlite3* c_;
  const std::string& needle_;
  std::uint32_t limit_;
  std::vector<StoredHit> hits_;
};

/// A visible message of a searched conversation that shows what will expire, which has no entry
/// (lasting()): its place among the searched conversations, its idx and the search text it shows.
struct ExpiringCandidate {
  std::size_t place;
  std::int64_t idx;
  std::string text;
  friend bool operator<(const ExpiringCandidate& a, const ExpiringCandidate& b) {
    return std::tie(a.place, a.idx) < std::tie(b.place, b.idx);
  }
};

/// The messages of the searched conversations that show what will expire, in their order: those whose
/// record will, and those whose latest edit will. One look-up when nothing expires.
CoreResult<std::vector<ExpiringCandidate>> expiring_candidates(
    sqlite3* c, const std::unordered_map<std::string_view, std::size_t>& place_of) {
  std::set<std::pair<std::string, std::string>> ids;  // (conversation, id) to look at
  {
    CoreResult<Statement> st = Statement::prepare(c, kExpiring);
    if (!st) return unexpected(std::move(st).error());
    auto rows = collect_rows(*st, [](RowReader& r) {
      return std::pair<std::string, WireMessage>(r.text(27), message_from_row(r));
    });
    if (!rows) return unexpected(std::move(rows).error());
    for (auto& [conv, m] : *rows) {
      if (!place_of.contains(conv)) continue;
      if (is_visible_message(m)) ids.emplace(conv, m.id);
      if (m.edit_target) ids.emplace(conv, *m.edit_target);
    }
  }
  std::set<ExpiringCandidate> out;
  for (const auto& [conv, id] : ids) {
    auto f = folded_id(c, conv, id);
    if (!f) return unexpected(std::move(f).error());
    for (const StoredMessage& r : f->records) {
      std::optional<std::string> text = f->shown(r.message);
      if (!text || lasting(r.message, f->latest_edit(r.message))) continue;
      out.insert(ExpiringCandidate{place_of.at(conv), r.idx, std::move(*text)});
    }
  }
  return std::vector<ExpiringCandidate>(out.begin(), out.end());
}

/// The candidates of the whole index for `query`, when there are at most kWholeIndexCandidates.
CoreResult<std::optional<std::vector<std::int64_t>>> whole_index_candidates(sqlite3* c, const std::string& query) {
  CoreResult<Statement> st = Statement::prepare(c, kMatchWhole);
  if (!st) return unexpected(std::move(st).error());
  st->bind_text(1, query).bind_int64(2, kWholeIndexCandidates + 1);
  auto keys = collect_rows(*st, int64_column);
  if (!keys) return unexpected(std::move(keys).error());
  if (static_cast<std::int64_t>(keys->size()) > kWholeIndexCandidates) return std::optional<std::vector<std::int64_t>>();
  return std::optional<std::vector<std::int64_t>>(std::move(*keys));
}

/// Checks one conversation's candidates in idx order: its entries (all of them or, with a query, those the
/// index gives) and `expiring`, its messages outside the index, merged.
CoreResult<void> check_conversation(sqlite3* c, const SearchedConv& sc, const std::string* query,
                                    std::span<const ExpiringCandidate> expiring, HitCollector& hits) {
  CoreResult<Statement> st = Statement::prepare(c, query != nullptr ? kMatchRange : kScanRange);
  if (!st) return unexpected(std::move(st).error());
  int param = 1;
  if (query != nullptr) st->bind_text(param++, *query);
  st->bind_int64(param, first_key(sc.num)).bind_int64(param + 1, last_key(sc.num));
  auto next = expiring.begin();
  const auto check_expiring_before = [&](std::int64_t idx) -> CoreResult<void> {
    for (; next != expiring.end() && next->idx < idx && !hits.full(); ++next) {
      if (CoreResult<void> r = hits.check(*sc.conv, entry_key(sc.num, next->idx), next->text); !r) return r;
    }
    return {};
  };
  while (!hits.full()) {
    CoreResult<bool> row = st->step();
    if (!row) return unexpected(std::move(row).error());
    if (!*row) break;
    const std::int64_t key = sqlite3_column_int64(st->handle(), 0);
    if (CoreResult<void> r = check_expiring_before(key & kIdxMask); !r) return r;
    if (hits.full()) break;
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st->handle(), 1));
    const std::string_view entry(text != nullptr ? text : "",
                                 static_cast<std::size_t>(sqlite3_column_bytes(st->handle(), 1)));
    if (CoreResult<void> r = hits.check(*sc.conv, key, entry); !r) return r;
  }
  return check_expiring_before(std::numeric_limits<std::int64_t>::max());
}

/// The hits of `needle` among the entries of `held`, conversation by conversation in their order.
CoreResult<std::vector<StoredHit>> find_in(sqlite3* c, const std::vector<std::pair<const std::string*, std::int64_t>>& held,
                                           const std::string& needle, std::uint32_t limit) {
  std::vector<SearchedConv> searched;
  std::unordered_map<std::int64_t, std::size_t> place;  // num → its place in `searched`
  std::unordered_map<std::string_view, std::size_t> place_of;  // conversation → its place
  for (const auto& [conv, num] : held) {
    place.emplace(num, searched.size());
    place_of.emplace(*conv, searched.size());
    searched.push_back({conv, num});
  }

  HitCollector hits(c, needle, limit);
  if (searched.empty()) return hits.take();
  auto expiring = expiring_candidates(c, place_of);
  if (!expiring) return unexpected(std::move(expiring).error());
  std::optional<std::string> query;
  if (indexable(needle)) {
    query = trigram_query(needle);
    auto candidates = whole_index_candidates(c, *query);
    if (!candidates) return unexpected(std::move(candidates).error());
    if (*candidates) {
      // Few enough: checked in the conversations' order, then in idx order (the rowid order within one),
      // the messages outside the index among them.
      struct Ordered {
        std::size_t place;
        std::int64_t idx;
        std::int64_t key;                  // the entry, or
        const ExpiringCandidate* expiring;  // the message outside the index
      };
      std::vector<Ordered> ordered;
      for (const std::int64_t key : **candidates) {
        const auto it = place.find(key >> kSearchIdxBits);
        if (it != place.end()) ordered.push_back({it->second, key & kIdxMask, key, nullptr});
      }
      for (const ExpiringCandidate& e : *expiring) ordered.push_back({e.place, e.idx, 0, &e});
      std::sort(ordered.begin(), ordered.end(),
                [](const Ordered& a, const Ordered& b) { return std::tie(a.place, a.idx) < std::tie(b.place, b.idx); });
      for (const Ordered& o : ordered) {
        if (hits.full()) break;
        const SearchedConv& sc = searched[o.place];
        CoreResult<void> r = o.expiring != nullptr ? hits.check(*sc.conv, entry_key(sc.num, o.idx), o.expiring->text)
                                                   : hits.check_entry(*sc.conv, o.key);
        if (!r) return unexpected(std::move(r).error());
      }
      return hits.take();
    }
  }
  auto from = expiring->begin();
  for (std::size_t at = 0; at < searched.size() && !hits.full(); ++at) {
    const auto to = std::find_if(from, expiring->end(), [&](const ExpiringCandidate& e) { return e.place != at; });
    if (CoreResult<void> r = check_conversation(c, searched[at], query ? &*query : nullptr,
                                                std::span<const ExpiringCandidate>(from, to), hits);
        !r)
      return unexpected(std::move(r).error());
    from = to;
  }
  return hits.take();
}

}  // namespace

namespace {

/// What a change of records asks of the index: the conversations concerned (held or not) and the
/// (conversation, id) pairs to fold again, each indexed record's own id and what it edits or deletes.
struct Refolds {
  std::map<std::string, std::optional<ConvEntry>> convs;
  std::set<std::pair<std::string, std::string>> touched;
};

/// Gathers the refolds of `records`; `on_indexed` runs for each record the index has seen (one not indexed
/// yet is folded when it is).
template <class OnIndexed>
CoreResult<Refolds> gather_refolds(sqlite3* c, const std::vector<RemovedRecord>& records, OnIndexed on_indexed) {
  Refolds out;
  for (const RemovedRecord& r : records) {
    auto [it, fresh] = out.convs.try_emplace(r.conv);
    if (fresh) {
      auto entry = conv_entry(c, r.conv);
      if (!entry) return unexpected(std::move(entry).error());
      it->second = *entry;
    }
    const std::optional<ConvEntry>& entry = it->second;
    if (!entry || r.idx >= entry->indexed_below) continue;
    if (CoreResult<void> d = on_indexed(*entry, r); !d) return unexpected(std::move(d).error());
    out.touched.emplace(r.conv, r.id);  // another record of that id may stay
    if (r.edit_target) out.touched.emplace(r.conv, *r.edit_target);
    if (r.delete_target) out.touched.emplace(r.conv, *r.delete_target);
  }
  return out;
}

CoreResult<void> refold_touched(sqlite3* c, const Refolds& refolds) {
  for (const auto& [conv, id] : refolds.touched) {
    if (CoreResult<void> f = refold(c, conv, refolds.convs.at(conv)->num, id); !f) return f;
  }
  return {};
}

}  // namespace

CoreResult<void> search_index_removed(sqlite3* c, const std::vector<RemovedRecord>& removed) {
  CoreResult<Refolds> refolds = gather_refolds(c, removed, [&](const ConvEntry& entry, const RemovedRecord& r) {
    return drop_entry(c, entry_key(entry.num, r.idx));
  });
  if (!refolds) return unexpected(std::move(refolds).error());
  if (CoreResult<void> f = refold_touched(c, *refolds); !f) return f;
  for (const auto& [conv, entry] : refolds->convs) {
    if (!entry) continue;
    CoreResult<Statement> st = Statement::prepare(c, kLowerIndexedBelow);
    if (!st) return unexpected(std::move(st).error());
    st->bind_text(1, conv);
    if (CoreResult<void> r = st->run(); !r) return r;
  }
  return {};
}

CoreResult<void> search_index_reattributed(sqlite3* c, const std::vector<RemovedRecord>& changed) {
  CoreResult<Refolds> refolds =
      gather_refolds(c, changed, [](const ConvEntry&, const RemovedRecord&) { return CoreResult<void>(); });
  if (!refolds) return unexpected(std::move(refolds).error());
  return refold_touched(c, *refolds);
}

CoreResult<void> search_index_drop(sqlite3* c, const std::string& conv) {
  auto entry = conv_entry(c, conv);
  if (!entry) return unexpected(std::move(entry).error());
  if (!*entry) return {};
  if (CoreResult<void> r = exec_batch(c, kDropIndex); !r) return r;
  return exec_batch(c, kSearchSchemaScript);
}

CoreResult<std::vector<StoredHit>> search_index_find(sqlite3* c, const std::vector<std::string>& convs,
                                                     const std::string& needle, std::uint32_t limit) {
  if (limit == 0) return std::vector<StoredHit>();
  // One transaction for the whole search: its readings see one state of the file and take its lock once
  // (each statement on its own would lock and unlock the file again), and the conversations brought up to
  // date are committed together; one that fails is undone alone (its own transaction is a savepoint).
  CoreResult<WriteTransaction> tx = WriteTransaction::begin(c);
  if (!tx) return unexpected(std::move(tx).error());
  CoreResult<std::vector<StoredHit>> hits = find_in(c, caught_up_all(c, convs), needle, limit);
  if (!hits) return hits;
  if (CoreResult<void> r = tx->commit(); !r) return unexpected(std::move(r).error());
  return hits;
}

}  // namespace velnor::native
