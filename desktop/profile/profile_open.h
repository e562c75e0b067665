#pragma once
// The pieces from which start-up and the server and profile commands open the active profile and start
// its core: the default profile id, the texts of the open failures, and the core thread starter.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "base/result.h"
#include "core/transport.h"
#include "native/commands/core_command.h"
#include "native/sqlcipher/db_key.h"
#include "native/sqlcipher/profile_db.h"
#include "platform/folders/known_folders.h"

namespace velnor::desktop {

/// "default": the profile opened when active_profile names none.
std::string default_profile_id();

/// "couldn't create the profile directory: " and the system's text.
std::string profile_dir_error(std::string_view error);

/// The profile's key, or the display text of the key error.
Result<native::LoadedDbKey, std::string> load_db_key_text(native::KeySources& keys, std::string_view profile_id,
                                                          const std::filesystem::path& sidecar);

struct OpenedProfile {
  native::ProfileDbHandle db;
  native::LoadedDbKey key;
};

/// The open database together with the unchanged key; or the display text of the open error, the key
/// being dropped (and wiped). What an export stopped halfway left goes first (remove_unfinished_export,
/// which looks for its file in the backup folder of `folders`).
Result<OpenedProfile, std::string> open_profile_db_text(const std::filesystem::path& db_path, native::LoadedDbKey key,
                                                        platform::KnownFolders& folders);

/// What a new core actor is started with, in this order.
struct CoreThreadInput {
  std::string ws_url;
  std::string version;
  InboundNotify signal;
  native::ProfileDbHandle db;
};

/// Starts a new core actor on a thread of its own and answers its queue's sender; the core ends when the
/// last sender is gone. "failed to spawn thread" when the system gives no thread. The product's is
/// kept_core_starter (core_threads.h).
using CoreStarter = std::function<Result<CoreCommandSender, std::string>(CoreThreadInput input)>;

}  // namespace velnor::desktop
