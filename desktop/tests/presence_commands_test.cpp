// The presence commands against the fake core: the payload each sends, field for field, and the answer
// it gives for the core's reply.

#include <gtest/gtest.h>

#include "desktop/tests/core_command_cases.h"

namespace velnor::desktop {
namespace {

using namespace testing;
namespace c = commands;

// Each row gives the command, its JSON arguments, the core's scripted reply, the expected answer
// and, where a payload reaches the core, a reader with the text it must yield. The self_presence
// row that lacks snoozed has nullptr as its reply and no payload, because the argument check ends
// it before the core is asked. The closed() row leaves the payload out too, and the answer is then
// "core actor stopped", distinct from the timeout text that drops() gives for a request that was
// sent but not answered.
TEST(OwnPresenceCommands, SendTheirFieldsAndAnswerTheServersSettings) {
  // The order of the members here fixes the order of the expected text. The row with focused true
  // and snoozed false must read [true,false], so a swap of the two flags would show there, while
  // the rows with equal flags could not reveal it.
  const auto self = fields<&c::SelfPresence::focused, &c::SelfPresence::snoozed>();
  const auto timeout = fields<&c::SetAwayTimeout::minutes>();
  const auto mode = fields<&c::SetPresenceMode::mode>();
  // This payload has no member to compare, so the expected text is the empty list. The row that
  // passes a stray "mode":5 still sends it and expects [], which shows that an argument the
  // command does not know is ignored.
  const auto get = sent_once<c::GetPresenceSettings>();
  // The minutes are tried at both ends of 32 unsigned bits. 4294967295 must come back as that
  // number in the payload and the answer, where a signed conversion would give -1. An empty mode
  // is passed on as it is, and refusing it is left to the reply.
  const CoreCase cases[] = {
      {"self_presence", R"({"focused":false,"snoozed":false})", answers(false), {true, "false"}, self,
       "[false,false]"},
      {"self_presence", R"({"focused":true,"snoozed":true})", answers(true), {true, "true"}, self, "[true,true]"},
      {"self_presence", R"({"focused":true})", nullptr, {false, "command self_presence missing required key snoozed"}},
      {"self_presence", R"({"focused":true,"snoozed":false})", fails("self presence"), {false, "self presence"},
       self, "[true,false]"},
      {"set_away_timeout", R"({"minutes":0})", answers(proto::PresenceSettings{"", 0}),
       {true, R"({"mode":"","awayAfterMinutes":0})"}, timeout, "[0]"},
      {"set_away_timeout", R"({"minutes":4294967295})", answers(proto::PresenceSettings{"auto", 4294967295u}),
       {true, R"({"mode":"auto","awayAfterMinutes":4294967295})"}, timeout, "[4294967295]"},
      {"set_away_timeout", R"({"minutes":5})", fails("transport error: closed awaiting set away timeout"),
       {false, "transport error: closed awaiting set away timeout"}, timeout, "[5]"},
      {"get_presence_settings", "{}", answers(proto::PresenceSettings{"dnd", 15}),
       {true, R"({"mode":"dnd","awayAfterMinutes":15})"}, get, "[]"},
      {"get_presence_settings", R"({"mode":5})", fails("transport error: not connected"),
       {false, "transport error: not connected"}, get, "[]"},
      {"set_presence_mode", R"({"mode":""})", fails("request refused (set presence mode)"),
       {false, "request refused (set presence mode)"}, mode, R"([""])"},
      {"set_presence_mode", R"({"mode":"away"})", answers(proto::PresenceSettings{"away", 10}),
       {true, R"({"mode":"away","awayAfterMinutes":10})"}, mode, R"(["away"])"},
      {"set_presence_mode", R"({"mode":"away"})", drops(), {false, "core command timed out or the core actor stopped"},
       mode, R"(["away"])"},
      {"get_presence_settings", "{}", closed(), {false, "core actor stopped"}},
  };
  run_cases(cases);
}

// The two list commands answer in different shapes. list_presence keeps the reply's order as an
// array, so "me" stays before "bob", while list_user_presence turns its entries into an object
// keyed by user.
TEST(PresenceListCommands, SendTheirFieldsAndAnswerTheServersLists) {
  const auto online = fields<&c::ListPresence::conversation>();
  // The request carries the ids untouched, so ["b","a","b","c"] goes out with its duplicate. In
  // the answer the later entry for b replaces the earlier one, giving offline instead of active,
  // and c is absent because the reply had no entry for it. An empty reply is {} and not [].
  const auto users = fields<&c::ListUserPresence::users>();
  // A typing notice has no result of its own, so success is answered with null. A lost connection
  // is still reported as a failure.
  const auto typing = fields<&c::SendTyping::conv>();
  using Entries = std::vector<proto::UserPresence>;
  const CoreCase cases[] = {
      {"list_presence", R"({"conversation":"open:1"})", answers(std::vector<std::string>{}), {true, "[]"}, online,
       R"(["open:1"])"},
      {"list_presence", R"({"conversation":""})", answers(std::vector<std::string>{"me", "bob"}),
       {true, R"(["me","bob"])"}, online, R"([""])"},
      {"list_presence", R"({"conversation":"c"})", fails("not a member"), {false, "not a member"}, online,
       R"(["c"])"},
      {"list_user_presence", R"({"users":[]})", answers(Entries{}), {true, "{}"}, users, "[[]]"},
      {"list_user_presence", R"({"users":["b","a","b","c"]})",
       answers(Entries{{"b", "active", false}, {"a", "away", true}, {"b", "offline", true}}),
       {true, R"({"a":{"state":"away","snoozed":true},"b":{"state":"offline","snoozed":true}})"}, users,
       R"([["b","a","b","c"]])"},
      {"list_user_presence", R"({"users":"a"})", nullptr,
       {false, R"(invalid args `users` for command `list_user_presence`: invalid type: string "a", expected a sequence)"}},
      {"list_user_presence", R"({"users":["a"]})", fails("request refused (list user presence)"),
       {false, "request refused (list user presence)"}, users, R"([["a"]])"},
      {"send_typing", R"({"conv":"udm:1"})", succeeds(), {true, "null"}, typing, R"(["udm:1"])"},
      {"send_typing", "{}", nullptr, {false, "command send_typing missing required key conv"}},
      {"send_typing", R"({"conv":"open:1"})", fails("transport error: not connected"),
       {false, "transport error: not connected"}, typing, R"(["open:1"])"},
      {"send_typing", R"({"conv":"open:1"})", drops(), {false, "core command timed out or the core actor stopped"},
       typing, R"(["open:1"])"},
      {"list_presence", R"({"conversation":"c"})", closed(), {false, "core actor stopped"}},
  };
  run_cases(cases);
}

}  // namespace
}  // namespace velnor::desktop
