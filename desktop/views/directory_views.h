#pragma once
// The conversation directory as `sync_conversations` answers it: the core's listing and its copy of the
// per-workspace profiles turned into the interface's SyncSnapshot, field by field.

#include "desktop/views/view_records.h"
#include "native/commands/reply_records.h"
#include "proto/messages.h"

namespace velnor::desktop {

/// Every conversation of `listing` as its view, in listing order; its names, its profiles and the
/// workspace profiles copied unchanged (nothing filtered, merged or defaulted), except that a workspace
/// profile without a user profile shows the empty one.
SyncSnapshot sync_snapshot_view(commands::SyncSnapshot&& listing,
                                commands::TextMap<commands::TextMap<proto::WorkspaceProfile>>&& workspace_profiles);

}  // namespace velnor::desktop
