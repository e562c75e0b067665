/*
 * Checks two selections: which messages count as entries of a conversation's listing, and which
 * devices count as approved and secure. The first runs a table of messages, each filled by a small
 * function, through is_listed_message. The second gives approved_secure_devices three devices and
 * looks at which one is kept.
 */
#include "core/message_filters.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace velnor {
namespace {

TEST(MessageFilters, ListedMessages) {
  struct Case {
    const char* name;
    std::function<void(WireMessage&)> fill;
    bool listed;
  };
  const std::string vote = R"({"t":"vote","poll":"p1","choice":[0]})";
  // The choices 0 to 10 make eleven entries, so this vote differs from the valid one in their
  // number alone.
  const std::string eleven = R"({"t":"vote","poll":"p1","choice":[0,1,2,3,4,5,6,7,8,9,10]})";
  // A message needs some content of its own to be listed: a reply target or forward origin adds
  // nothing by itself, and JSON that cannot be read counts as absent. The broken poll with
  // "joined" is still listed, because the system action carries it. Action names must match
  // exactly, including case and blanks.
  const std::vector<Case> cases = {
      {"body", [](WireMessage& m) { m.body = "hi"; }, true},
      {"nothing", [](WireMessage&) {}, false},
      {"only a reply target", [](WireMessage& m) { m.reply_to = "m0"; }, false},
      {"only a forward origin", [](WireMessage& m) { m.forwarded_from = "{}"; }, false},
      {"reaction without body", [](WireMessage& m) { m.react_target = "m0"; }, true},
      {"edit", [](WireMessage& m) { m.edit_target = "m0"; }, true},
      {"deletion", [](WireMessage& m) { m.delete_target = "m0"; }, true},
      {"expiry timer", [](WireMessage& m) { m.expire_timer_ms = 0; }, true},
      {"attachment", [](WireMessage& m) { m.attachment = "{}"; }, true},
      {"valid vote", [&](WireMessage& m) { m.poll = vote; }, true},
      {"vote with eleven choices", [&](WireMessage& m) { m.poll = eleven; }, false},
      {"poll not JSON", [](WireMessage& m) { m.poll = "{"; }, false},
      {"poll not JSON but joined", [](WireMessage& m) { m.poll = "{"; m.system_action = "joined"; }, true},
      {"note not JSON", [](WireMessage& m) { m.note = "nope"; }, false},
      {"artifact not JSON", [](WireMessage& m) { m.artifact = "[1"; }, false},
      {"pinned", [](WireMessage& m) { m.system_action = "pinned"; }, false},
      {"renamed", [](WireMessage& m) { m.system_action = "renamed"; }, false},
      {"role set", [](WireMessage& m) { m.system_action = "role_set:moderator"; }, false},
      {"muted removed", [](WireMessage& m) { m.system_action = "muted:removed"; }, false},
      {"joined", [](WireMessage& m) { m.system_action = "joined"; }, true},
      {"owner transferred", [](WireMessage& m) { m.system_action = "owner_transferred"; }, true},
      {"Joined in other case", [](WireMessage& m) { m.system_action = "Joined"; }, false},
      {"joined with a trailing blank", [](WireMessage& m) { m.system_action = "joined "; }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh message for every case keeps a field set by one row from making the next one listed.
    WireMessage m;
    c.fill(m);
    EXPECT_EQ(is_listed_message(m), c.listed);
  }
}

TEST(MessageFilters, ApprovedSecureDevices) {
  std::vector<proto::DeviceInfo> devices(3);
  devices[0].device_id = "phone";
  devices[0].approved = true;
  // The laptop keeps the default approval, and the web device is approved but has an unsecured
  // platform, so each fails a different condition.
  devices[1].device_id = "laptop";
  devices[2].device_id = "web";
  devices[2].approved = true;
  devices[2].platform = "web-unsecured";
  auto kept = approved_secure_devices(devices);
  ASSERT_EQ(kept.size(), 1u);
  // Comparing addresses shows that the result refers to the caller's own elements instead of
  // copies, so the device vector must outlive it.
  EXPECT_EQ(&kept[0].get(), &devices[0]);
  EXPECT_TRUE(approved_secure_devices({}).empty());
}

}  // namespace
}  // namespace velnor
