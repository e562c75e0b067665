#pragma once
// Tables of core-backed command cases against the fake core: each case invokes one command by name,
// scripts the core's answer, and checks the exact answer and the exact fields the core received.
//
//   const CoreCase kCases[] = {
//       {"send_reply", R"({"conv":"c","body":"b","replyTo":"m"})", answers("msg:1"), {true, R"("msg:1")"},
//        fields<&commands::SendReply::conv, &commands::SendReply::body, &commands::SendReply::reply_to>(),
//        R"(["c","b","m"])"},
//   };
//   run_cases(kCases);
//
// The fields are written as one JSON array of the named members' values (texts as strings, none as null,
// lists as arrays), so that order, duplicates and empty texts show. A case whose payload is null expects
// nothing to reach the core.

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <utility>

#include "base/gcc_false_alarm.h"
#include "desktop/tests/fake_core.h"
#include "json/record.h"
#include "platform/ipc/invoke.h"

namespace velnor::desktop::testing {

struct CoreCase {
  const char* command;
  const char* args;
  std::function<void(FakeCore&)> script;
  platform::ReplyOutcome answer;
  std::function<std::string(const FakeCore&)> sent;  // the fields received; empty when nothing is sent
  const char* payload = nullptr;
};

template <class V>
std::function<void(FakeCore&)> answers(V value) {
  return [value](FakeCore& core) { core.reply(value); };
}
inline std::function<void(FakeCore&)> answers(const char* text) { return answers(std::string(text)); }
/// A command that answers nothing succeeds.
inline std::function<void(FakeCore&)> succeeds() {
  return [](FakeCore& core) { core.reply(); };
}
inline std::function<void(FakeCore&)> fails(std::string text) {
  return [text](FakeCore& core) { core.fail(text); };
}
inline std::function<void(FakeCore&)> drops() {
  return [](FakeCore& core) { core.drop(); };
}
/// The core's queue is closed before the call.
inline std::function<void(FakeCore&)> closed() {
  return [](FakeCore& core) { core.close(); };
}

/// The members `M` of the payload received, as one JSON array.
template <auto M0, auto... M>
std::function<std::string(const FakeCore&)> fields() {
  using P = typename json::detail::MemberOf<M0>::Class;
  return [](const FakeCore& core) {
    if (core.count_of<P>() != 1) return std::string("not sent once");
    const P& p = core.sent<P>();
    // GCC 12's false -Wrestrict on a literal joined to a string (base/gcc_false_alarm.h).
    VELNOR_GCC_FALSE_ALARM("-Wrestrict")
    std::string out = "[" + json::to_text(p.*M0);
    VELNOR_GCC_FALSE_ALARM_END
    ((out += "," + json::to_text(p.*M)), ...);
    return out + "]";
  };
}

/// Names a payload without fields.
template <commands::Payload P>
std::function<std::string(const FakeCore&)> sent_once() {
  return [](const FakeCore& core) { return std::string(core.count_of<P>() == 1 ? "[]" : "not sent once"); };
}

/// Runs every case on one shell, each against a fresh fake core.
inline void run_cases(std::span<const CoreCase> cases) {
  FakeCoreShell shell;
  for (const CoreCase& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args);
    FakeCore& core = shell.fresh_core();
    if (c.script) c.script(core);
    const platform::ReplyOutcome got = shell.invoke(c.command, c.args);
    EXPECT_EQ(got, c.answer) << (got.ok ? "answered " : "failed ") << got.body;
    if (c.sent) {
      EXPECT_EQ(core.count(), 1u);
      EXPECT_EQ(c.sent(core), c.payload != nullptr ? c.payload : "(no fields given)");
    } else {
      EXPECT_EQ(core.count(), 0u) << "nothing reaches the core";
    }
  }
}

}  // namespace velnor::desktop::testing
