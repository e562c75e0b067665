/*
 * Keeps a per-user record of fingerprints and distrust flags, and turns it into JSON and back.
 * Every value is a register stamped with a time and a device, so copies changed in different
 * places can be merged register by register. The Record tables drive both reading and writing; the
 * trust_ functions stamp single registers, and merge_trust_doc folds a parsed document into the
 * local map. Writers go through user_entry and device_entry, which create what is absent, while
 * the lookups never insert.
 */
#include "core/trust/trust_doc.h"

#include <algorithm>

#include "core/ids.h"
#include "core/settings/document_json.h"

namespace velnor {
namespace {

// Upper limit on the key bytes that enter a fingerprint: a 32-byte key gives its first 8, a 5-byte
// key all 5.
constexpr std::size_t kFingerprintBytes = 8;
// Initial capacity only; longer documents make the string grow.
constexpr std::size_t kTrustWriterStart = 128;

}  // namespace
}  // namespace velnor

namespace velnor::json {

// The quoted names are the JSON keys for both directions, so renaming one changes the stored
// format. The specialization has to be declared before anything encodes or decodes a UserTrust,
// which is why the namespaces are closed and reopened around it.
template <>
struct Record<UserTrust> {
  static constexpr std::string_view expecting = "struct UserTrust";
  static constexpr Field<UserTrust> fields[] = {
      field<&UserTrust::verified_fp>("verified_fp"),
      field<&UserTrust::last_seen_fp>("last_seen_fp"),
      field<&UserTrust::distrusted>("distrusted"),
      field<&UserTrust::acknowledged_fp>("acknowledged_fp"),
      coded_field<&UserTrust::distrusted_devices, LaterWinsMap>("distrusted_devices"),
  };
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Codec for the users map: one JSON object keyed by user id, with each value written through
// Record<UserTrust>. It must precede Record<TrustDoc>, which names it.
struct UserMap {
  template <class Src>
  static Result<void, json::Error> read(Src& s, TrustUsers& m) {
    return read_later_wins_map(s, m);
  }
  static void write(json::Writer& w, const TrustUsers& m) {
    w.begin_object();
    for (const auto& [id, entry] : m) {
      w.key(id);
      json::encode(w, entry);
    }
    w.end_object();
  }
};

}  // namespace
}  // namespace velnor

namespace velnor::json {

template <>
struct Record<TrustDoc> {
  static constexpr std::string_view expecting = "struct TrustDoc";
  static constexpr Field<TrustDoc> fields[] = {field<&TrustDoc::version>("version"),
                                               coded_field<&TrustDoc::users, UserMap>("users")};
};

}  // namespace velnor::json

namespace velnor {
namespace {

// Finds or creates. The reference points into the map, and an entry made here stays even if the
// caller then changes nothing in it.
UserTrust& user_entry(TrustUsers& users, std::string_view user_id) {
  auto it = users.find(std::string(user_id));
  if (it == users.end()) it = users.emplace(std::string(user_id), UserTrust{}).first;
  return it->second;
}

Lww<bool>& device_entry(UserTrust& user, const std::string& device_id) {
  auto it = user.distrusted_devices.find(device_id);
  if (it == user.distrusted_devices.end()) it = user.distrusted_devices.emplace(device_id, Lww<bool>{}).first;
  return it->second;
}

}  // namespace

std::string write_trust_doc(const TrustDoc& doc) {
  // Writing a document held in memory cannot fail, so the "{}" a failing writer would stand for never arises.
  std::string out;
  out.reserve(kTrustWriterStart);
  json::write(out, doc);
  return out;
}

// Gives the whole document or TrustDoc{}: a failed decode or finish discards whatever was already
// read into doc, so no half-read document gets out.
TrustDoc parse_trust_doc(std::string_view text) {
  json::Reader reader(text, json::kRecordMaxDepth);
  TrustDoc doc;
  // Set before decoding so that a version in the text overwrites it.
  doc.version = 1;  // when the key is absent
  if (!json::decode(reader, doc) || !reader.finish()) return TrustDoc{};
  return doc;
}

TrustDoc parse_trust_doc(std::span<const std::uint8_t> bytes) {
  return parse_trust_doc(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// Merges register by register and returns how many were skipped for a time after latest_ts. With
// latest_ts 100, a user whose verified_fp has ts 100, distrusted 101 and one device 150 gives 2,
// and verified_fp is still merged because the limit is inclusive.
std::size_t merge_trust_doc(TrustUsers& local, const TrustDoc& incoming, std::int64_t latest_ts) {
  std::size_t skipped = 0;
  // Generic because the registers hold different value types.
  const auto merge = [&](auto& mine, const auto& theirs) {
    if (theirs.ts > latest_ts) {
      ++skipped;
      return;
    }
    mine.merge(theirs);
  };
  for (const auto& [user_id, theirs] : incoming.users) {
    // The reference stays usable through the loop body, since device_entry inserts into this
    // user's own device map and not into local.
    UserTrust& mine = user_entry(local, user_id);
    merge(mine.verified_fp, theirs.verified_fp);
    merge(mine.last_seen_fp, theirs.last_seen_fp);
    merge(mine.distrusted, theirs.distrusted);
    merge(mine.acknowledged_fp, theirs.acknowledged_fp);
    for (const auto& [device_id, reg] : theirs.distrusted_devices) {
      // Checked before device_entry, so a skipped register leaves no empty device entry behind.
      if (reg.ts > latest_ts) {
        ++skipped;
        continue;
      }
      device_entry(mine, device_id).merge(reg);
    }
  }
  return skipped;
}

UserTrust find_user_trust(const TrustUsers& users, std::string_view user_id) {
  const auto it = users.find(std::string(user_id));
  return it == users.end() ? UserTrust{} : it->second;
}

// An unknown user, an unknown device and a register holding false all give false.
bool is_device_distrusted(const TrustUsers& users, std::string_view user_id, std::string_view device_id) {
  const auto user = users.find(std::string(user_id));
  if (user == users.end()) return false;
  const auto dev = user->second.distrusted_devices.find(std::string(device_id));
  return dev != user->second.distrusted_devices.end() && dev->second.value;
}

// Stamps all three registers with the same time and device. The acknowledgement is set to nullopt
// rather than removed, so the clearing has a stamp of its own and takes part in merges. The
// distrusted flag is left alone.
void trust_mark_user(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                     std::string_view device) {
  UserTrust& u = user_entry(users, user_id);
  u.verified_fp.set(std::string(fp), ts, device);
  u.last_seen_fp.set(std::string(fp), ts, device);
  u.acknowledged_fp.set(std::nullopt, ts, device);
}

void trust_set_user_a(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                      std::string_view device) {
  user_entry(users, user_id).acknowledged_fp.set(std::string(fp), ts, device);
}

void trust_set_user_b(TrustUsers& users, std::string_view user_id, bool flag, std::int64_t ts,
                      std::string_view device) {
  user_entry(users, user_id).distrusted.set(flag, ts, device);
}

// Returns true only when a different fingerprint was there before. On a new user "aa" is stored
// and gives false, "aa" again writes nothing, not even a newer time, and "bb" then gives true.
bool trust_set_user_c(TrustUsers& users, std::string_view user_id, std::string_view fp, std::int64_t ts,
                      std::string_view device) {
  auto& seen = user_entry(users, user_id).last_seen_fp;
  if (seen.value && *seen.value == fp) return false;
  // Must be read before set, after which a value would be present in either case.
  const bool replaced = seen.value.has_value();
  seen.set(std::string(fp), ts, device);
  return replaced;
}

// device_id is the device being judged, device the one stamped on the change; both are string
// views, so swapped arguments would still compile.
void trust_set_devices(TrustUsers& users, std::string_view user_id, std::string_view device_id, bool flag,
                       std::int64_t ts, std::string_view device) {
  device_entry(user_entry(users, user_id), std::string(device_id)).set(flag, ts, device);
}

// Appends one row per device in the given order and does not clear out first.
void encode_trust_rows(std::span<const ListedDevice> devices, const TrustUsers& users, std::string_view user_id,
                       std::vector<DeviceTrustRow>& out) {
  for (const auto& d : devices)
    out.push_back({std::string(d.device_id), fmt_identity_fingerprint(d.key),
                   is_device_distrusted(users, user_id, d.device_id)});
}

std::string fmt_identity_fingerprint(std::span<const std::uint8_t> key) {
  std::string out;
  // The min is needed because taking more bytes than the span holds is undefined.
  fmt_u128_hex(key.first(std::min(key.size(), kFingerprintBytes)), out);
  return out;
}

}  // namespace velnor
