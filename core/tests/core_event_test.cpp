/*
 * Holds one table of default-made events in the order of their kind numbers and checks each one's
 * number and text against it.
 */
#include "core/events/core_event.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace velnor {
namespace {

// The variant's alternatives, the kind numbers and the interface's kind texts must line up: a swapped
// alternative would hand the interface one event under another's name.
TEST(CoreEvent, EachAlternativeHasItsNumberAndKindText) {
  // The row index is the expected number, so order matters: Typing stands in row 5 and its kind
  // must be 5. The texts mix spellings, as in pluginSignal and read_receipt, and cannot be derived
  // from the type names.
  const std::vector<std::pair<CoreEvent, std::string_view>> cases = {
      {{CoreEvent::Message{}}, "message"},
      {{CoreEvent::Approval{}}, "approval"},
      {{CoreEvent::Settings{}}, "settings"},
      {{CoreEvent::Membership{}}, "membership"},
      {{CoreEvent::Decorations{}}, "decorations"},
      {{CoreEvent::Typing{}}, "typing"},
      {{CoreEvent::PluginSignal{}}, "pluginSignal"},
      {{CoreEvent::ReadReceipt{}}, "read_receipt"},
      {{CoreEvent::Delivered{}}, "delivered"},
      {{CoreEvent::Sent{}}, "sent"},
      {{CoreEvent::Approved{}}, "approved"},
      {{CoreEvent::ApprovalResolved{}}, "approvalResolved"},
      {{CoreEvent::History{}}, "history"},
      {{CoreEvent::Scheduled{}}, "scheduled"},
      {{CoreEvent::Deleted{}}, "deleted"},
      {{CoreEvent::ReadCursor{}}, "readCursor"},
      {{CoreEvent::ConversationArchived{}}, "conversationArchived"},
      {{CoreEvent::OrgSettings{}}, "orgSettings"},
      {{CoreEvent::WorkspaceMembership{}}, "workspaceMembership"},
      {{CoreEvent::Trust{}}, "trust"},
      {{CoreEvent::TrustDoc{}}, "trustdoc"},
      {{CoreEvent::NotDelivered{}}, "notDelivered"},
  };
  // Stops the test when a kind has been added without a row, before the loop could pass on an
  // incomplete table.
  ASSERT_EQ(cases.size(), kCoreEventKindCount);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(cases[i].first.kind()), i);
    EXPECT_EQ(core_event_kind_text(cases[i].first.kind()), cases[i].second);
  }
  // The rows run from 0 to 21, so 22 is the first number without a kind and gives an empty text.
  // It has to move up when a kind is added.
  EXPECT_EQ(core_event_kind_text(static_cast<CoreEventKind>(22)), "");
}

}  // namespace
}  // namespace velnor
