#include "native/sqlcipher/rows.h"

namespace velnor::native {

namespace {

/// One column of a row kind: its position in the query and the record member it fills. The reading
/// follows from the member's type.
template <class Record, class T>
struct Column {
  int pos;
  T Record::*member;
};

template <class Record, class T>
constexpr Column<Record, T> col(int pos, T Record::*member) {
  return {pos, member};
}

void read_into(RowReader& r, int pos, std::string& out) { out = r.text(pos); }
void read_into(RowReader& r, int pos, std::optional<std::string>& out) { out = r.opt_text(pos); }
void read_into(RowReader& r, int pos, std::int64_t& out) { out = r.int64(pos); }
void read_into(RowReader& r, int pos, std::optional<std::int64_t>& out) { out = r.opt_int64(pos); }
void read_into(RowReader& r, int pos, bool& out) { out = r.boolean(pos); }
void read_into(RowReader& r, int pos, std::vector<std::uint8_t>& out) { out = r.blob(pos); }

/// Fills `rec` column by column, in the order given; after the first failing reading the reader gives
/// only defaults and keeps that first error.
template <class Record, class... T>
void fill_row(RowReader& r, Record& rec, Column<Record, T>... columns) {
  (read_into(r, columns.pos, rec.*columns.member), ...);
}

/// A new record filled by fill_row.
template <class Record, class... T>
Record map_row(RowReader& r, Column<Record, T>... columns) {
  Record rec{};
  fill_row(r, rec, columns...);
  return rec;
}

}  // namespace

WireMessage message_from_row(RowReader& r) {
  WireMessage m;
  read_message_row(r, m);
  return m;
}

void read_message_row(RowReader& r, WireMessage& m) {
  // Fields are read in the record's declared order, which is not the query's column order.
  using M = WireMessage;
  fill_row(r, m, col(2, &M::id), col(0, &M::sender), col(4, &M::sender_user), col(1, &M::body),
                 col(5, &M::reply_to), col(6, &M::react_target), col(7, &M::react_remove),
                 col(8, &M::edit_target), col(9, &M::delete_target), col(10, &M::attachment),
                 col(11, &M::meeting), col(12, &M::link_preview), col(15, &M::is_action),
                 col(18, &M::forwarded_from), col(13, &M::system_action), col(14, &M::system_actor),
                 col(16, &M::expire_at), col(17, &M::expire_timer_ms), col(19, &M::decorations),
                 col(20, &M::poll), col(21, &M::note), col(22, &M::artifact), col(23, &M::reroute),
                 col(24, &M::focus), col(25, &M::imported), col(3, &M::sent_at),
                 col(26, &M::unverified));
}

StoredMessage stored_message_from_row(RowReader& r) {
  StoredMessage s;
  read_message_row(r, s.message);
  s.idx = r.int64(27);
  return s;
}

ScheduledRow scheduled_from_row(RowReader& r) {
  using S = ScheduledRow;
  return map_row(r, col(0, &S::id), col(1, &S::conv), col(2, &S::text), col(3, &S::reply_to),
                 col(4, &S::send_at_ms), col(5, &S::created_at_ms), col(6, &S::recurrence_ms));
}

DeviceOwnerRow device_owner_from_row(RowReader& r) {
  using D = DeviceOwnerRow;
  return map_row(r, col(0, &D::device_id), col(1, &D::user_id), col(2, &D::identity_fp), col(3, &D::attested),
                 col(4, &D::revoked), col(5, &D::leaf_key));
}

std::pair<std::string, std::string> text_pair_from_row(RowReader& r) {
  using P = std::pair<std::string, std::string>;
  return map_row(r, col(0, &P::first), col(1, &P::second));
}

std::string text_from_row(RowReader& r) { return r.text(0); }

}  // namespace velnor::native
