#include "native/sqlcipher/rows.h"

namespace velnor::native {

WireMessage message_from_row(RowReader& r) {
  // Fields are read in the record's declared order, which is not the query's column order.
  WireMessage m;
  m.id = r.text(2);
  m.sender = r.text(0);
  m.sender_user = r.text(4);
  m.body = r.text(1);
  m.reply_to = r.opt_text(5);
  m.react_target = r.opt_text(6);
  m.react_remove = r.boolean(7);
  m.edit_target = r.opt_text(8);
  m.delete_target = r.opt_text(9);
  m.attachment = r.opt_text(10);
  m.meeting = r.opt_text(11);
  m.link_preview = r.opt_text(12);
  m.is_action = r.boolean(15);
  m.forwarded_from = r.opt_text(18);
  m.system_action = r.opt_text(13);
  m.system_actor = r.opt_text(14);
  m.expire_at = r.opt_int64(16);
  m.expire_timer_ms = r.opt_int64(17);
  m.decorations = r.opt_text(19);
  m.poll = r.opt_text(20);
  m.note = r.opt_text(21);
  m.artifact = r.opt_text(22);
  m.reroute = r.opt_text(23);
  m.focus = r.opt_text(24);
  m.imported = r.opt_text(25);
  m.sent_at = r.int64(3);
  return m;
}

ScheduledRow scheduled_from_row(RowReader& r) {
  ScheduledRow s;
  s.id = r.text(0);
  s.conv = r.text(1);
  s.text = r.text(2);
  s.reply_to = r.text(3);
  s.send_at_ms = r.int64(4);
  s.created_at_ms = r.int64(5);
  s.recurrence_ms = r.opt_int64(6);
  return s;
}

DeviceOwnerRow device_owner_from_row(RowReader& r) {
  DeviceOwnerRow d;
  d.device_id = r.text(0);
  d.user_id = r.text(1);
  d.identity_fp = r.text(2);
  d.attested = r.boolean(3);
  d.revoked = r.boolean(4);
  return d;
}

std::pair<std::string, std::string> text_pair_from_row(RowReader& r) {
  std::string first = r.text(0);
  std::string second = r.text(1);
  return {std::move(first), std::move(second)};
}

std::string text_from_row(RowReader& r) { return r.text(0); }

}  // namespace velnor::native
