// velnor-ui-seed: fills a stopped program's profile database with stored messages, for the window's tests
// and benchmark. The conversation must hold a message already: the newest one (or the newest from the
// given user) is the pattern every new message copies, so they read as that sender's.
//
//   VELNOR_DB_KEY=<key> velnor-ui-seed <database> <conversation> <count> [--from USER] [--device ID]
//                                      [--unverified] [--text TEXT] [--sent-at MS] [--attachment JSON]
//                                      [--edit-of ID] [--poll JSON] [--note JSON] [--ids PREFIX]
//
// The new messages get ids "<PREFIX>:<n>" (PREFIX defaults to "seed") and bodies "<TEXT> <n>" (TEXT
// defaults to "Stored message"); they are stored after every message the conversation holds, sent one
// millisecond apart after the pattern (after MS with --sent-at). --device gives them another sending
// device than the pattern's; --unverified marks them as from a sender no attested device vouches for;
// --attachment gives each the attachment document JSON; --edit-of makes each an edit of message ID (as
// another member's forged edit would be stored, with --from); --poll and --note make each carry that
// poll or note event, with an empty body. All of them go in one transaction. Prints "seeded <count>".
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/sqlcipher/profile_db.h"

namespace {

using namespace velnor;

template <class T>
CoreResult<T> run(boost::asio::io_context& context, StoreOp<T> op) {
  std::optional<CoreResult<T>> out;
  boost::asio::co_spawn(context, std::move(op), [&](std::exception_ptr, CoreResult<T> r) { out.emplace(std::move(r)); });
  context.restart();
  context.run();
  return std::move(*out);
}

int fail(const std::string& why) {
  std::fprintf(stderr, "velnor-ui-seed: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string_view> args(argv + 1, argv + argc);
  const char* key_text = std::getenv("VELNOR_DB_KEY");
  if (args.size() < 3 || !key_text || !*key_text) {
    std::fprintf(stderr, "usage: VELNOR_DB_KEY=<key> velnor-ui-seed <database> <conversation> <count> [--from USER] "
                         "[--device ID] [--unverified] [--text TEXT] [--sent-at MS] [--attachment JSON] "
                         "[--edit-of ID] [--poll JSON] [--note JSON] [--ids PREFIX]\n");
    return 2;
  }
  const std::string path(args[0]), key(key_text), conv(args[1]);
  long count = 0;
  if (std::from_chars(args[2].data(), args[2].data() + args[2].size(), count).ec != std::errc{} || count < 1)
    return fail("the count is not a positive number");
  std::optional<std::string> from;
  std::string text = "Stored message";
  bool unverified = false;
  std::optional<std::int64_t> sent_at;
  std::optional<std::string> attachment;
  std::optional<std::string> edit_of;
  std::optional<std::string> device;
  std::optional<std::string> poll;
  std::optional<std::string> note;
  std::string ids = "seed";
  for (std::size_t i = 3; i < args.size(); ++i) {
    if (args[i] == "--unverified") unverified = true;
    else if (args[i] == "--from" && i + 1 < args.size()) from = std::string(args[++i]);
    else if (args[i] == "--device" && i + 1 < args.size()) device = std::string(args[++i]);
    else if (args[i] == "--poll" && i + 1 < args.size()) poll = std::string(args[++i]);
    else if (args[i] == "--note" && i + 1 < args.size()) note = std::string(args[++i]);
    else if (args[i] == "--ids" && i + 1 < args.size()) ids = std::string(args[++i]);
    else if (args[i] == "--text" && i + 1 < args.size()) text = std::string(args[++i]);
    else if (args[i] == "--attachment" && i + 1 < args.size()) attachment = std::string(args[++i]);
    else if (args[i] == "--edit-of" && i + 1 < args.size()) edit_of = std::string(args[++i]);
    else if (args[i] == "--sent-at" && i + 1 < args.size()) {
      const std::string_view ms = args[++i];
      std::int64_t at = 0;
      if (std::from_chars(ms.data(), ms.data() + ms.size(), at).ec != std::errc{}) return fail("--sent-at is not a number");
      sent_at = at;
    } else {
      return fail("unknown option " + std::string(args[i]));
    }
  }

  auto db = native::open_profile_db(path, key);
  if (!db) return fail(native::open_profile_db_text(db.error()));
  boost::asio::io_context context;
  auto stored = run(context, (*db)->list_messages(conv, 500));
  if (!stored) return fail("the conversation's messages do not read: " + stored.error().text);
  const WireMessage* pattern = nullptr;
  for (auto it = stored->rbegin(); it != stored->rend() && !pattern; ++it)  // newest last
    if (!from || it->sender_user == *from) pattern = &*it;
  if (!pattern) return fail("the conversation holds no message to copy");

  if (auto begun = (*db)->begin_batch(); !begun) return fail("begin: " + begun.error().text);
  for (long n = 1; n <= count; ++n) {
    WireMessage m = *pattern;
    m.id = ids + ":" + std::to_string(n);
    m.body = poll || note ? std::string() : text + " " + std::to_string(n);
    if (device) m.sender = *device;
    m.reply_to.reset();
    m.attachment = attachment;
    m.edit_target = edit_of;
    m.poll = poll;
    m.note = note;
    m.artifact.reset();
    m.link_preview.reset();
    m.sent_at = sent_at.value_or(pattern->sent_at) + n;
    if (unverified) m.unverified = true;
    if (auto put = run(context, (*db)->insert_message(conv, m)); !put) {
      (*db)->rollback_batch();
      return fail("insert: " + put.error().text);
    }
  }
  if (auto done = (*db)->commit_batch(); !done) return fail("commit: " + done.error().text);
  std::printf("seeded %ld\n", count);
  return 0;
}
