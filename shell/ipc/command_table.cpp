/*
 * Gathers the rows of every area as pointers, so the row arrays must outlive the table, sorts them
 * once and then finds names by binary search.
 */
#include "shell/ipc/command_table.h"

#include <algorithm>

namespace velnor::shell {
namespace {

// Sorting and searching must share this order, or the search would miss rows. Length decides
// first: `who` (3) comes before `echo` (4), although w sorts after e.
bool shorter_or_before(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

Result<CommandTable, std::string> CommandTable::build(std::span<const std::span<const CommandRow>> areas) {
  CommandTable table;
  for (const auto& area : areas)
    for (const auto& row : area) table.rows_.push_back(&row);
  std::sort(table.rows_.begin(), table.rows_.end(),
            [](const CommandRow* a, const CommandRow* b) { return shorter_or_before(a->name, b->name); });
  // After the sort equal names are neighbours, so one pass finds a repeat, whichever areas it came
  // from.
  const auto twice = std::adjacent_find(table.rows_.begin(), table.rows_.end(),
                                        [](const CommandRow* a, const CommandRow* b) { return a->name == b->name; });
  if (twice != table.rows_.end()) return unexpected("command `" + std::string((*twice)->name) + "` is declared twice");
  return table;
}

const CommandRow* CommandTable::find(std::string_view name) const noexcept {
  const auto it = std::lower_bound(rows_.begin(), rows_.end(), name, [](const CommandRow* row, std::string_view n) {
    return shorter_or_before(row->name, n);
  });
  if (it == rows_.end() || (*it)->name != name) return nullptr;
  return *it;
}

}  // namespace velnor::shell
