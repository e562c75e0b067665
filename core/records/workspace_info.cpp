/*
 * Writes and reads the workspace list as a pair whose two elements differ in type, so the outer
 * array is walked by hand while the records go through the field table. The position in the array
 * alone decides what an element means. Reading keeps structured errors inside read_workspace_list,
 * and workspaces_from_json flattens them to text at the end.
 */
#include "core/records/workspace_info.h"

#include "json/record.h"

namespace velnor::json {

template <>
struct Record<WorkspaceInfo> {
  static constexpr std::string_view expecting = "struct WorkspaceInfo";
  // A field inserted in the middle would shift the place of each later one in the array form.
  static constexpr Field<WorkspaceInfo> fields[] = {
      field<&WorkspaceInfo::id>("id"),
      field<&WorkspaceInfo::slug>("slug"),
      field<&WorkspaceInfo::name>("name"),
      field<&WorkspaceInfo::icon>("icon"),
      field<&WorkspaceInfo::restrict_create_public>("restrict_create_public"),
      field<&WorkspaceInfo::restrict_create_private>("restrict_create_private"),
      field<&WorkspaceInfo::restrict_invite_member>("restrict_invite_member"),
      field<&WorkspaceInfo::restrict_invite_guest>("restrict_invite_guest"),
      field<&WorkspaceInfo::your_role>("your_role"),
      field<&WorkspaceInfo::directory_enabled>("directory_enabled"),
      field<&WorkspaceInfo::restrict_directory_opt_out>("restrict_directory_opt_out"),
      field<&WorkspaceInfo::enabled_plugins>("enabled_plugins"),
      field<&WorkspaceInfo::auto_join_all_users>("auto_join_all_users"),
      field<&WorkspaceInfo::auto_join_domains>("auto_join_domains"),
      field<&WorkspaceInfo::auto_join_mode>("auto_join_mode"),
      field<&WorkspaceInfo::join_policy>("join_policy"),
  };
};

}  // namespace velnor::json

namespace velnor {

namespace {

constexpr std::string_view kPair = "a tuple of size 2";

Result<WorkspaceList, json::Error> read_workspace_list(std::string_view doc) {
  json::Reader r(doc, json::kRecordMaxDepth);
  auto t = r.peek();
  if (!t) return unexpected(std::move(t).error());
  if (*t != json::Type::Array) return unexpected(json::type_error(r, kPair));
  if (auto b = r.begin_array(); !b) return unexpected(std::move(b).error());
  WorkspaceList out;
  std::size_t given = 0;
  // `given` both picks the target and counts finished elements: for [[],"w1"] it is 0 for the
  // records, 1 for the id, and 2 when the loop breaks.
  for (;; ++given) {
    auto more = r.next_element();
    if (!more) return unexpected(std::move(more).error());
    if (!*more) break;
    Result<void, json::Error> item = given == 0   ? json::decode(r, out.workspaces)
                                     : given == 1 ? json::decode(r, out.active_id)
                                                  : Result<void, json::Error>(unexpected(r.error_here("trailing characters")));
    if (!item) return unexpected(std::move(item).error());
  }
  // Catches short arrays: [] arrives here with 0 and [[]] with 1. Longer ones have already failed
  // in the loop at their third element.
  if (given < 2) return unexpected(r.error_here(json::invalid_length(given, kPair)));
  if (auto e = r.finish(); !e) return unexpected(std::move(e).error());
  return out;
}

}  // namespace

std::string workspaces_to_json(const std::vector<WorkspaceInfo>& workspaces, std::string_view active_id) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  json::encode(w, workspaces);
  w.string(active_id);
  w.end_array();
  return out;
}

Result<WorkspaceList, std::string> workspaces_from_json(std::string_view doc) {
  auto list = read_workspace_list(doc);
  if (!list) return unexpected(list.error().text());
  // The value is moved into a new Result because the two functions differ in error type.
  return std::move(*list);
}

}  // namespace velnor
