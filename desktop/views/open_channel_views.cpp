/*
 * Encodes open-channel replies in two ways. Pages, channels and search hits are moved into view
 * records with named keys. The small results are written directly through a json::Writer as arrays
 * without names, so there the order of the calls is the format, and swapping two of them changes
 * what the interface finds at each position.
 */
#include "desktop/views/open_channel_views.h"

#include <utility>

#include "desktop/views/message_view.h"
#include "desktop/views/view_records.h"
#include "json/record.h"

namespace velnor::desktop {

std::string open_channel_list_json(std::vector<ConvMeta>&& channels) {
  std::vector<ConvMetaView> views;
  views.reserve(channels.size());
  for (ConvMeta& c : channels) views.push_back(conv_meta_view(std::move(c)));
  return list_result(std::move(views));
}

// The unqualified HistoryPage is the view being built, commands::HistoryPage the reply. Only the
// messages need wrapping; the marks are moved over as they are and must stay in step with the
// messages.
std::string history_page_json(commands::HistoryPage&& page) {
  return record_result(HistoryPage{MessageList{to_message_views(std::move(page.messages))}, page.oldest_seq,
                                   page.newest_seq, page.has_more, std::move(page.marks)});
}

std::string context_page_json(commands::ContextPage&& page) {
  return record_result(ContextPage{MessageList{to_message_views(std::move(page.messages))},
                                   std::move(page.anchor_id), page.oldest_seq, page.newest_seq,
                                   page.has_more_before, page.has_more_after, std::move(page.marks)});
}

// The root is a single message with marks of its own, so it stays out of the reply list, and
// `marks` covers the replies alone.
std::string thread_page_json(commands::ThreadPage&& page) {
  return record_result(ThreadPageView{std::move(page.root), std::move(page.root_marks),
                                      MessageList{to_message_views(std::move(page.replies))}, std::move(page.marks)});
}

std::string search_hit_list_json(std::vector<commands::SearchHit>&& hits) {
  std::vector<OpenSearchHit> views;
  views.reserve(hits.size());
  for (auto& h : hits) views.push_back(OpenSearchHit{std::move(h.conversation), std::move(h.message)});
  return open_search_hit_list_json(views);
}

// An enabled view with the token t1 gives [true,"t1"].
std::string public_view_json(commands::PublicView&& view) {
  std::string out;
  json::Writer w(out);
  w.begin_array().boolean(view.enabled).string(view.token).end_array();
  return out;
}

std::string reroute_result_json(commands::RerouteResult&& result) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  // encode writes the list through the same writer, which makes it the first element of the open
  // array. Ids a and b, a count of 2 and root r give [["a","b"],2,"r"].
  json::encode(w, result.moved_ids);
  w.u64(result.moved).string(result.root_id).end_array();
  return out;
}

// The name general with 12 moved and 3 members added gives ["general",12,3]; the two counts can be
// told apart only by position.
std::string merge_result_json(commands::MergeResult&& result) {
  std::string out;
  json::Writer w(out);
  w.begin_array().string(result.name).u64(result.moved).u64(result.members_added).end_array();
  return out;
}

// The root id comes first here, whereas reroute_result_json puts it last: root r with a and b
// folded gives ["r",["a","b"],2].
std::string consolidate_result_json(commands::ConsolidateResult&& result) {
  std::string out;
  json::Writer w(out);
  w.begin_array().string(result.root_id);
  json::encode(w, result.folded_ids);
  w.u64(result.folded).end_array();
  return out;
}

std::string removed_messages_json(std::vector<commands::RemovedMessage>&& removed) {
  std::string out;
  out.reserve(kResultReserve);
  json::Writer w(out);
  w.begin_array();
  // The conversation is repeated in each pair and nothing is grouped: two messages of c1 give
  // [["c1","m1"],["c1","m2"]]. With nothing removed the loop adds nothing and [] remains.
  for (const auto& r : removed) w.begin_array().string(r.conversation).string(r.message_id).end_array();
  w.end_array();
  return out;
}

}  // namespace velnor::desktop
