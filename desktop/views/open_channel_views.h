#pragma once
// The named encoders of the open-channel commands whose answer reshapes the core's reply: the channel list as
// conversation views, pages of history and context, search hits, and the pairs and triples the server
// reports, written as JSON arrays in a fixed order (desktop/road/core_road.h).

#include <string>
#include <vector>

#include "core/conv_meta.h"
#include "native/commands/reply_records.h"

namespace velnor::desktop {

/// `list_open_channels`: one ConvMetaView per channel, in the server's order ([] for none).
std::string open_channel_list_json(std::vector<ConvMeta>&& channels);

/// `open_history`, `open_history_after`, `open_attachments`: {messages, oldestSeq, newestSeq, hasMore, marks}.
std::string history_page_json(commands::HistoryPage&& page);

/// `open_context`: {messages, anchorId, oldestSeq, newestSeq, hasMoreBefore, hasMoreAfter, marks}.
std::string context_page_json(commands::ContextPage&& page);

/// `open_thread`: {root (a message view, or null), rootMarks, replies, marks}.
std::string thread_page_json(commands::ThreadPage&& page);

/// `search_open`: one flat object per hit, "conversation" then the message's 27 keys ([] for none).
std::string search_hit_list_json(std::vector<commands::SearchHit>&& hits);

/// `get_public_view`, `set_public_view`: [enabled, token].
std::string public_view_json(commands::PublicView&& view);

/// `reroute_messages`: [movedIds, moved, rootId].
std::string reroute_result_json(commands::RerouteResult&& result);

/// `merge_channels`: [name, moved, membersAdded].
std::string merge_result_json(commands::MergeResult&& result);

/// `consolidate_thread`: [rootId, foldedIds, folded].
std::string consolidate_result_json(commands::ConsolidateResult&& result);

/// `purge_expired`: [[conversation, message id], ...] in the store's order ([] for none).
std::string removed_messages_json(std::vector<commands::RemovedMessage>&& removed);

}  // namespace velnor::desktop
