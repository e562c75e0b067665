// The reads of a stored conversation's visible messages by stored position (a page, the window around a
// message, one listed record, the search through the search index) against the reference they replace:
// the whole listing folded as a reader sees it, paged by counting from the newest end, and every visible
// message lower-cased and matched. Histories of every kind of record (reactions, edits and deletions
// before and after what they name, duplicate ids, notices, timer changes, disappearing messages) are
// compared after each change that the index must follow: records added after a search, expiries,
// a replaced history, a forgotten conversation, a profile made before the index.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/api/local_state.h"
#include "core/api/message_history.h"
#include "core/message_authorship.h"
#include "core/message_filters.h"
#include "core/message_reactions.h"
#include "core/state/core_state.h"
#include "decorations/text_match.h"
#include "native/tests/store_test_support.h"
#include "testing/core/recording_mls_engine.h"
#include "testing/core/run_op.h"
#include "testing/core/scripted_transport.h"

namespace velnor::native {
namespace {

namespace messaging = api::messaging;
using velnor::testing::run_op;

// ---- The reference: the whole listing folded in memory, as the readers of the history computed it before.

std::vector<WireMessage> folded_listing(CoreState& state, const std::string& conv) {
  auto listed = run_op(messaging::messages(state, conv));
  EXPECT_TRUE(listed) << listed.error().text;
  if (!listed) return {};
  return fold_timeline(conv, std::move(*listed));
}

/// The marks of each of `messages` (visible ones of `conv`) as the whole listing gives them: edited when an
/// edit that applies to it names it (its author's), and the reactions of every reaction record naming it.
std::vector<MessageMarks> reference_marks(CoreState& state, const std::string& conv,
                                          const std::vector<WireMessage>& messages) {
  auto listed = run_op(messaging::messages(state, conv));
  HistoryActions actions(conv);
  std::map<std::string, std::vector<WireMessage>> reactions;
  for (const WireMessage& r : *listed) {
    actions.add(r);
    if (r.react_target) reactions[*r.react_target].push_back(r);
  }
  std::vector<MessageMarks> out;
  for (const WireMessage& m : messages) {
    MessageMarks marks;
    marks.edited = actions.latest_edit(m) != nullptr;
    if (const auto it = reactions.find(m.id); it != reactions.end())
      marks.reactions = fold_reactions(it->second, core_self_user_id(state));
    out.push_back(std::move(marks));
  }
  return out;
}

/// The pages of `visible`, newest first, each `limit` long, the next one `skip` visible messages in.
std::vector<VisiblePage> reference_pages(const std::vector<WireMessage>& visible, std::uint32_t limit) {
  std::vector<VisiblePage> pages;
  std::size_t skip = 0;
  for (;;) {
    const std::size_t end = skip > visible.size() ? 0 : visible.size() - skip;
    const std::size_t start = end < limit ? 0 : end - limit;
    VisiblePage page;
    page.messages.assign(visible.begin() + static_cast<std::ptrdiff_t>(start),
                         visible.begin() + static_cast<std::ptrdiff_t>(end));
    page.has_more = start > 0;
    pages.push_back(std::move(page));
    if (start == 0) return pages;
    skip += end - start;
  }
}

std::optional<VisibleWindow> reference_window(const std::vector<WireMessage>& visible, const std::string& anchor,
                                              std::size_t radius) {
  const auto it = std::find_if(visible.begin(), visible.end(), [&](const WireMessage& m) { return m.id == anchor; });
  if (it == visible.end()) return std::nullopt;
  const auto i = static_cast<std::size_t>(it - visible.begin());
  const std::size_t start = i < radius ? 0 : i - radius;
  const std::size_t end = std::min(i + radius + 1, visible.size());
  VisibleWindow w;
  w.messages.assign(visible.begin() + static_cast<std::ptrdiff_t>(start),
                    visible.begin() + static_cast<std::ptrdiff_t>(end));
  w.has_more_before = start > 0;
  w.has_more_after = end < visible.size();
  return w;
}

std::vector<SearchHit> reference_search(CoreState& state, const std::vector<std::string>& convs,
                                        const std::string& query, std::size_t limit) {
  const std::string needle = unicode_lower(query).value_or(query);
  std::vector<SearchHit> hits;
  for (const std::string& conv : convs) {
    for (WireMessage& m : folded_listing(state, conv)) {
      if (hits.size() >= limit) return hits;
      if (find_text(unicode_lower(m.body).value_or(m.body), needle) == std::string_view::npos) continue;
      hits.push_back({conv, std::move(m)});
    }
  }
  return hits;
}

std::string ids(const std::vector<WireMessage>& messages) {
  std::string out;
  for (const auto& m : messages) out += m.id + "(" + m.body + ") ";
  return out;
}

std::string ids(const std::vector<SearchHit>& hits) {
  std::string out;
  for (const auto& h : hits) out += h.conversation + "/" + h.message.id + " ";
  return out;
}

// ---- Histories.

constexpr std::int64_t kStart = 1'700'000'000'000;

const std::vector<std::string> kBodies = {
    "Un ÉTÉ chaud",  "l'été dernier", "hiver",       "Straße",        "STRASSE",  "ΟΔΟΣ ΚΑΙ ΔΡΟΜΟΣ",
    "İstanbul",      "🎉 party time", "会议明天上午", "naïve café",    "TEST test TeSt", "a \"quoted\" word",
    "*star* [bracket] ?q", "ok",      "deploy the build", "the meeting moved", "lunch?", "x",
};
const std::vector<std::string> kQueries = {
    "",      "été",    "ÉTÉ",  "t",       "te",   "tes",  "test", "straße", "STRASSE", "strasse", "οδος",
    "ΟΔΟΣ",  "δρομος", "i̇st", "会议",    "会议明", "🎉",   "*star*", "\"quoted\"", "[bracket]", "?q", "zzz",
    "naïve", "café",   "the",  "meeting", "ok",   "fixed", "EDITED", "aïv",
};

/// `n` records of every kind, in an order a conversation can hold them; `tag` keeps ids apart.
std::vector<WireMessage> random_history(std::mt19937& rng, int n, const std::string& tag) {
  std::vector<WireMessage> out;
  std::vector<std::string> ids;
  const auto pick = [&](const std::vector<std::string>& from) { return from[rng() % from.size()]; };
  const auto some_id = [&] {
    if (ids.empty() || rng() % 8 == 0) return tag + "-later" + std::to_string(rng() % 6);  // not stored (yet)
    return ids[rng() % ids.size()];
  };
  for (int i = 0; i < n; ++i) {
    WireMessage m;
    m.id = (rng() % 20 == 0 && !ids.empty()) ? ids[rng() % ids.size()] : tag + "-" + std::to_string(i);
    if (rng() % 40 == 0) m.id = tag + "-later" + std::to_string(rng() % 6);
    m.sender = "dev:" + std::to_string(rng() % 3);
    m.sender_user = "user" + std::to_string(rng() % 3);
    m.unverified = rng() % 6 == 0;  // the server's word for the user: only its device is its author
    m.sent_at = kStart + i;
    switch (rng() % 14) {
      case 0: m.react_target = some_id(); m.body = "👍"; break;
      case 1:
      case 2: m.edit_target = some_id(); m.body = pick(kBodies) + (rng() % 2 ? " edited" : ""); break;
      case 3: m.delete_target = some_id(); break;
      case 4: m.system_action = rng() % 2 ? "joined" : "pinned"; m.system_actor = "user1"; break;
      case 5: m.expire_timer_ms = 60'000; break;
      case 6: if (rng() % 2) m.attachment = R"({"blob_id":"b"})"; break;  // an empty body: shown only so
      default: m.body = pick(kBodies); if (rng() % 5 == 0) m.reply_to = some_id(); break;
    }
    if (rng() % 7 == 0) m.expire_at = kStart + 1000 * static_cast<std::int64_t>(rng() % 4);
    ids.push_back(m.id);
    out.push_back(std::move(m));
  }
  return out;
}

// ---- The fixture: a core over the suite's profile database, with a clock of its own.

class VisibleMessagesTest : public testing::SharedDbTest {
 protected:
  void SetUp() override {
    SharedDbTest::SetUp();
    state_ = new_core_state(handle(), std::make_unique<velnor::testing::ScriptedTransport>(),
                            std::make_unique<velnor::testing::RecordingMlsEngine>());
    state_->clock = [this] { return now_; };
    now_ = kStart - 1;
    known_ids_.clear();
  }

  void add(const std::string& conv, const std::vector<WireMessage>& records) {
    for (const auto& m : records) ASSERT_TRUE(run_op(db().insert_message(conv, m)));
    known_ids_[conv];
    for (const auto& m : records) {
      known_ids_[conv].insert(m.id);
      if (m.edit_target) known_ids_[conv].insert(*m.edit_target);
      if (m.delete_target) known_ids_[conv].insert(*m.delete_target);
    }
  }

  /// Every read of every conversation of `convs`, by position and by the reference, compared.
  void expect_same_answers(const std::vector<std::string>& convs, const std::string& when) {
    for (const std::string& conv : convs) {
      SCOPED_TRACE(when + ", " + conv);
      const std::vector<WireMessage> visible = folded_listing(*state_, conv);
      for (const std::uint32_t limit : {1u, 3u, 50u}) {
        const std::vector<VisiblePage> expected = reference_pages(visible, limit);
        std::uint64_t before = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) {
          auto page = run_op(messaging::message_page(*state_, conv, before, limit));
          ASSERT_TRUE(page) << page.error().text;
          ASSERT_EQ(ids(page->messages), ids(expected[i].messages)) << "limit " << limit << ", page " << i;
          ASSERT_EQ(page->messages, expected[i].messages);
          ASSERT_EQ(page->marks, reference_marks(*state_, conv, page->messages)) << "limit " << limit << ", page " << i;
          ASSERT_EQ(page->has_more, expected[i].has_more) << "limit " << limit << ", page " << i;
          ASSERT_EQ(page->oldest_position != 0, page->has_more);
          before = page->oldest_position;
        }
      }
      std::set<std::string> anchors = known_ids_[conv];
      anchors.insert("nothing");
      for (const std::string& anchor : anchors) {
        for (const std::uint32_t radius : {1u, 2u, 25u}) {
          auto window = run_op(messaging::message_window(*state_, conv, anchor, radius));
          ASSERT_TRUE(window) << window.error().text;
          const auto expected = reference_window(visible, anchor, radius);
          ASSERT_EQ(window->has_value(), expected.has_value()) << anchor;
          if (!expected) continue;
          ASSERT_EQ(ids((*window)->messages), ids(expected->messages)) << anchor << " radius " << radius;
          ASSERT_EQ((*window)->marks, reference_marks(*state_, conv, (*window)->messages)) << anchor;
          // Read on from the window: the page before its oldest position is what comes before it.
          ASSERT_EQ((*window)->oldest_position != 0, expected->has_more_before) << anchor;
          if (expected->has_more_before && radius == 2) {
            auto before = run_op(messaging::message_page(*state_, conv, (*window)->oldest_position, radius));
            ASSERT_TRUE(before) << before.error().text;
            // The window starts `radius` before the anchor's first visible record (ids may repeat).
            const auto back = static_cast<std::ptrdiff_t>(radius);
            const auto at = std::find_if(visible.begin(), visible.end(), [&](const WireMessage& m) { return m.id == anchor; });
            const auto first = at - visible.begin() < back ? visible.begin() : at - back;
            const auto from = first - visible.begin() < back ? visible.begin() : first - back;
            ASSERT_EQ(ids(before->messages), ids(std::vector<WireMessage>(from, first))) << anchor << " radius " << radius;
          }
          VisibleWindow expected_whole = *expected;
          expected_whole.marks = (*window)->marks;
          expected_whole.oldest_position = (*window)->oldest_position;
          ASSERT_EQ(**window, expected_whole) << anchor << " radius " << radius;
        }
        auto listed = run_op(messaging::listed_message(*state_, conv, anchor));
        ASSERT_TRUE(listed) << listed.error().text;
        auto all = run_op(messaging::messages(*state_, conv));
        const auto first = std::find_if(all->begin(), all->end(), [&](const WireMessage& m) { return m.id == anchor; });
        ASSERT_EQ(*listed, first == all->end() ? std::optional<WireMessage>() : std::optional<WireMessage>(*first));
      }
    }
    for (const std::string& query : kQueries) {
      for (const std::uint32_t limit : {50u, 4u}) {
        auto found = run_op(messaging::search_stored(*state_, convs, query, limit));
        ASSERT_TRUE(found) << found.error().text;
        const auto expected = reference_search(*state_, convs, query, limit);
        ASSERT_EQ(ids(*found), ids(expected)) << when << ": \"" << query << "\" limit " << limit;
        for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ((*found)[i].message, expected[i].message);
      }
    }
  }

  std::unique_ptr<CoreState> state_;
  std::uint64_t now_ = kStart - 1;
  std::map<std::string, std::set<std::string>> known_ids_;
};

TEST_F(VisibleMessagesTest, TheReadsByPositionAnswerAsTheFoldedListing) {
  for (const unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    SetUp();
    std::mt19937 rng(seed);
    const std::vector<std::string> convs = {"dm:a", "ch:b", "dm:c", "open:d"};
    for (const auto& conv : convs) add(conv, random_history(rng, 90, conv));
    expect_same_answers({"ch:b", "dm:a", "dm:c", "open:d"}, "first records");  // the search builds the index here

    // Records after the index was built: edits and deletions of indexed messages among them.
    for (const auto& conv : convs) add(conv, random_history(rng, 40, conv + "-2"));
    add("dm:a", {[] {
          WireMessage e;
          e.id = "late-edit";
          e.sender = "dev:0";
          e.edit_target = "dm:a-3";
          e.body = "fixed EDITED body";
          return e;
        }()});
    expect_same_answers(convs, "records added");

    // A device's marked records take its attested owner: which edits and deletions apply changes with it.
    for (const auto& conv : convs) ASSERT_TRUE(run_op(db().attribute_unverified(conv, "dev:1", "user0")));
    expect_same_answers(convs, "records attributed");

    // Expiries: messages, and the edits and deletions whose going changes what others show.
    now_ = kStart + 1500;
    expect_same_answers(convs, "first expiry");
    now_ = kStart + 5000;
    expect_same_answers(convs, "everything due expired");
    if (HasFatalFailure()) return;
  }
}

TEST_F(VisibleMessagesTest, AReplacedOrForgottenHistoryIsSearchedAsItNowIs) {
  std::mt19937 rng(7);
  add("dm:a", random_history(rng, 60, "a"));
  add("dm:b", random_history(rng, 60, "b"));
  expect_same_answers({"dm:a", "dm:b"}, "before");

  std::vector<WireMessage> replacement = random_history(rng, 30, "r");
  ASSERT_TRUE(run_op(db().replace_conversation_messages("dm:a", replacement)));
  known_ids_["dm:a"].clear();
  for (const auto& m : replacement) known_ids_["dm:a"].insert(m.id);
  expect_same_answers({"dm:a", "dm:b"}, "replaced");

  ASSERT_TRUE(run_op(db().forget_conversation("dm:b")));
  EXPECT_EQ(testing::query_int(db(), "SELECT count(*) FROM search_conv WHERE conv = 'dm:b'"), 0);
  known_ids_["dm:b"].clear();
  add("dm:b", random_history(rng, 20, "b2"));  // the same id again: its records start over at idx 0
  expect_same_answers({"dm:a", "dm:b"}, "forgotten and begun again");
}

}  // namespace
}  // namespace velnor::native
